/*
 * Holds the game's command-line options as plain data, which Settings::load walks twice: once to
 * register each row with the parser, once to look up its value. Null fields steer both passes: a
 * null value name registers a flag, and a null environment name or key leaves that source out of
 * the search. A new row is parsed and listed in the help with no more code, but a setting also
 * needs its own line in Settings::load to reach a field.
 */
#include "runtime/core/GameOptions.h"

namespace rt {

// Settings::load repeats these names as literals, so rename in both places: pick finds nothing
// under a stale name, and a stale "config-dir" makes its map lookup throw.
const std::vector<GameOption>& gameOptions() {
    // config-dir has no settings.json key because that folder must be known before the file can be
    // opened.
    static const std::vector<GameOption> options = {
        {"service-url", "URL", "TOWERPALS_SERVICE_URL", "serviceUrl", "The training service"},
        {"ca-file", "FILE", "TOWERPALS_CA_FILE", "caFile",
         "The certificates (PEM) the service's is checked against instead of the system's, for a private CA"},
        {"data-dir", "DIR", "TOWERPALS_DATA_DIR", "dataDir", "Players' codes and training logs"},
        {"config-dir", "DIR", "TOWERPALS_CONFIG_DIR", nullptr, "Where settings.json is"},
        {"state-dir", "DIR", "TOWERPALS_STATE_DIR", "stateDir", "Where the log file towerpals.log is"},
        {"assets-dir", "DIR", "TOWERPALS_ASSETS_DIR", "assetsDir", "Art, levels and texts"},
        {"sounds-dir", "DIR", "TOWERPALS_SOUNDS_DIR", "soundsDir", "The built sound pack"},
        {"fullscreen", nullptr, "TOWERPALS_FULLSCREEN", "fullScreen", "Fill the screen"},
        {"window-size", "WxH", "TOWERPALS_WINDOW_SIZE", "windowSize",
         "The window's size at start (and the picture's when headless). Default: 1024x768"},
        {"test", nullptr, "TOWERPALS_TEST", "testBuild", "A test build: trace on screen, frame counter"},
        {"seed", "N", "TOWERPALS_SEED", "randomSeed", "Seed the random numbers, for a repeatable run"},
        {"headless", nullptr, "TOWERPALS_HEADLESS", "headless", "No window and no sound card"},
        {"autoplay", nullptr, "TOWERPALS_AUTOPLAY", "autoplay", "An automatic child plays the day and stops"},
        {"autoplay-accuracy", "P", nullptr, nullptr,
         "The automatic child's share of right picks, 0 to 1. Default: 0.85"},
        {"audio-out", "FILE", nullptr, nullptr, "With --autoplay, also write what is heard to a WAV file"},
        {"autoplay-snapshots", "DIR", nullptr, nullptr, "With --autoplay, write a PNG of each screen to DIR"},
        {"autoplay-log", "FILE", nullptr, nullptr,
         "With --autoplay, write the stored form of the day's training log to FILE (JSON)"},
        {"code", "CODE", nullptr, nullptr, "Sign in with this player code"},
        {"frames", "N", nullptr, nullptr, "Run N frames, then stop"},
        {"snapshot", "FILE", nullptr, nullptr, "Write the last frame drawn as a PNG"},
    };
    return options;
}

}  // namespace rt
