#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt {

// Where the application finds its service, data and assets, and how it runs. Each setting
// comes from the command line, else the environment, else settings.json in the
// configuration directory, else its default. The options, their environment names and
// keys are the table of GameOptions.h; its start parameters (--code=ABCD1234 gives "code")
// land in `parameters`. Folders follow the XDG rules: relative XDG_* values are ignored, and
// without HOME the password database names the home folder.
struct Settings {
    static constexpr const char* DEFAULT_SERVICE_URL = "http://127.0.0.1:8765";

    std::string serviceUrl = DEFAULT_SERVICE_URL;
    // Trusted instead of the system's certificates for https (a private CA); empty: the system's.
    std::string caFile;
    std::string dataDir;
    std::string assetsDir;
    std::string soundsDir;
    std::string configDir;
    std::string stateDir;  // the log's folder
    bool fullScreen = false;
    // The window's size at start, and the stage's when headless.
    int windowWidth = 1024;
    int windowHeight = 768;
    bool testBuild = false;
    std::optional<std::uint64_t> randomSeed;
    bool headless = false;
    bool autoplay = false;
    std::map<std::string, std::string> parameters;
    // How long a local store waits for another program's lock on its file before it gives up
    // (not an option: tests shorten it).
    int storeLockWaitMs = 2000;
    // Problems met while reading (a broken settings.json, an unknown flag), for the trace.
    std::vector<std::string> warnings;
    // Where the settings came from, for the log's header ("settings.json in DIR", ...).
    std::string source;
    // Set when the command line asked for --help or --version, or was wrong: the program
    // prints `exitMessage` (to standard output when the status is 0) and exits.
    std::optional<int> exitStatus;
    std::string exitMessage;

    // `environment` is "NAME=value" entries (environ when null).
    static Settings load(int argc, const char* const* argv, const char* const* environment = nullptr);

    // The installation's assets: share/towerpals/assets beside the executable's folder.
    static std::string defaultAssetsDir();

    // "1280x800" as a width and a height; none for anything else or a side outside
    // MIN_WINDOW_SIDE to MAX_WINDOW_SIDE.
    static constexpr int MIN_WINDOW_SIDE = 64;
    static constexpr int MAX_WINDOW_SIDE = 16384;
    static std::optional<std::pair<int, int>> parseWindowSize(std::string_view text);

    // The settings in force for this run; set once at start.
    static const Settings& current();
    static void setCurrent(Settings s);
};

// The user's home folder: HOME when it is an absolute path, else the password database's
// entry for this account; never a shared folder such as /tmp. `environment` as for load.
std::string homeDirectory(const std::map<std::string, std::string>& environment);
// $XDG_DATA_HOME, or HOME/.local/share.
std::string xdgDataHome(const std::map<std::string, std::string>& environment);
// "NAME=value" entries (environ when null) as a map.
std::map<std::string, std::string> environmentMap(const char* const* environment = nullptr);

}  // namespace rt
