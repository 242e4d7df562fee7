#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rt {

// Where the application finds its service, data and assets, and how it runs. Each setting
// comes from the command line, else the environment, else settings.json in the
// configuration directory, else its default.
//
//   command line           environment                 settings.json
//   --service-url=URL      TOWERPALS_SERVICE_URL        "serviceUrl"
//   --data-dir=DIR         TOWERPALS_DATA_DIR           "dataDir"
//   --assets-dir=DIR       TOWERPALS_ASSETS_DIR         "assetsDir"
//   --sounds-dir=DIR       TOWERPALS_SOUNDS_DIR         "soundsDir"   (the built sound pack)
//   --fullscreen           TOWERPALS_FULLSCREEN=1       "fullScreen"
//   --test                 TOWERPALS_TEST=1             "testBuild"
//   --seed=N               TOWERPALS_SEED               "randomSeed"
//   --headless             TOWERPALS_HEADLESS=1         "headless"
//   --autoplay             TOWERPALS_AUTOPLAY=1         "autoplay"
//   --config-dir=DIR       TOWERPALS_CONFIG_DIR         (where settings.json is)
//
// Any other --name=value is a start parameter (--code=ABCD1234 gives "code").
struct Settings {
    static constexpr const char* DEFAULT_SERVICE_URL = "http://127.0.0.1:8765";

    std::string serviceUrl = DEFAULT_SERVICE_URL;
    std::string dataDir;
    std::string assetsDir;
    std::string soundsDir;
    std::string configDir;
    bool fullScreen = false;
    bool testBuild = false;
    std::optional<std::uint64_t> randomSeed;
    bool headless = false;
    bool autoplay = false;
    std::map<std::string, std::string> parameters;
    // Problems met while reading (a broken settings.json, an unknown flag), for the trace.
    std::vector<std::string> warnings;

    // `environment` is "NAME=value" entries (environ when null).
    static Settings load(int argc, const char* const* argv, const char* const* environment = nullptr);

    // The settings in force for this run; set once at start.
    static const Settings& current();
    static void setCurrent(Settings s);
};

}  // namespace rt
