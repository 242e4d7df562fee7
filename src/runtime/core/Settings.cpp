/*
 * Works out the run's settings by merging command line, environment, settings.json and defaults
 * into one Settings value. Settings::load first copies the environment into a map, derives the
 * default folders from it, then parses the command line, which may end the load early with an exit
 * status. The configuration folder is settled next, since it says which settings.json to read.
 * After that each row of the option table takes the first source that has a value, as text, and
 * the last part turns those texts into typed fields. Bad values in the file, window size or seed
 * become warnings and do not stop the load.
 */
#include "runtime/core/Settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runtime/core/CommandLine.h"
#include "runtime/core/GameOptions.h"

// Declared outside the namespace so that it names the C library's variable; inside rt it would be
// a different one.
extern char** environ;

namespace rt {

namespace {

// Splits at the first '=', so "A=b=c" gives A the value "b=c". An entry without '=' is dropped,
// and of two entries with one name the later wins.
std::map<std::string, std::string> readEnvironment(const char* const* env) {
    std::map<std::string, std::string> out;
    if (!env) env = environ;
    for (; env && *env; ++env) {
        std::string entry(*env);
        auto eq = entry.find('=');
        if (eq != std::string::npos) out[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return out;
}

// Exact, lower-case matches: "TRUE", "2" and an empty text all count as false.
bool truthy(const std::string& v) { return v == "1" || v == "true" || v == "yes" || v == "on"; }

// The whole text must be one unsigned decimal number that fits 64 bits: "42" is read, while "42x",
// "-1", " 42" and an empty text give none.
std::optional<std::uint64_t> parseSeed(const std::string& v) {
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return n;
}

// An XDG base folder: the variable when it holds an absolute path, else HOME/fallback.
std::string xdgBase(const std::map<std::string, std::string>& env, const char* var, const char* fallback) {
    // An empty or relative value falls through to the home folder, as if the variable were unset.
    if (auto it = env.find(var); it != env.end() && !it->second.empty() && it->second[0] == '/') return it->second;
    return homeDirectory(env) + "/" + fallback;
}

// With HOME=/home/u and XDG_DATA_HOME unset, ".local/share" gives /home/u/.local/share/towerpals.
std::string xdgDir(const std::map<std::string, std::string>& env, const char* var, const char* fallback) {
    return xdgBase(env, var, fallback) + "/towerpals";
}

// Follows Linux's link to the running program, so the result does not depend on the working
// directory; if the link cannot be read it falls back to ".", which does.
std::string executableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

std::string homeDirectory(const std::map<std::string, std::string>& env) {
    if (auto it = env.find("HOME"); it != env.end() && !it->second.empty() && it->second[0] == '/') return it->second;
    // No usable HOME (a service manager, a cron job): the account's own folder.
    std::vector<char> buffer(16384);
    // The strings of `entry` point into `buffer`, so pw_dir has to be copied into the returned
    // string before the buffer goes. The call also returns 0 when the account has no entry, which
    // is why `found` is tested as well.
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::string xdgDataHome(const std::map<std::string, std::string>& env) {
    return xdgBase(env, "XDG_DATA_HOME", ".local/share");
}

std::map<std::string, std::string> environmentMap(const char* const* environment) {
    return readEnvironment(environment);
}

// "1280x800" splits at the first x into "1280" and "800". In "1280x800x2" the second part is
// "800x2", where the number ends before the text does, so the whole is refused.
std::optional<std::pair<int, int>> Settings::parseWindowSize(std::string_view text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    auto side = [](std::string_view part) -> std::optional<int> {
        int n = 0;
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
        // The number must use up the whole part, which turns away trailing blanks and units such
        // as "800px".
        if (part.empty() || ec != std::errc() || p != part.data() + part.size()) return std::nullopt;
        if (n < MIN_WINDOW_SIDE || n > MAX_WINDOW_SIDE) return std::nullopt;
        return n;
    };
    const auto w = side(text.substr(0, x)), h = side(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return std::pair{*w, *h};
}

// From /opt/g/bin the first candidate normalises to /opt/g/share/towerpals/assets. When neither
// folder exists that same path is still returned, so a later failure to open assets names the
// installed place.
std::string Settings::defaultAssetsDir() {
    const std::string exe = executableDir();
    // An installation (PREFIX/bin), or the build folder, which has the same layout beside it.
    for (const std::string& dir : {exe + "/../share/towerpals/assets", exe + "/share/towerpals/assets"}) {
        // The error_code form makes an unreadable candidate count as absent rather than throw.
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) return std::filesystem::path(dir).lexically_normal().string();
    }
    return std::filesystem::path(exe + "/../share/towerpals/assets").lexically_normal().string();
}

// Returns early, with `exitStatus` set and the folders still empty, when the command line asks for
// help or is wrong, so callers check `exitStatus` before using anything else.
Settings Settings::load(int argc, const char* const* argv, const char* const* environment) {
    Settings s;
    const auto env = readEnvironment(environment);
    // Accepts a null name because rows of the option table may have no environment variable.
    auto envGet = [&](const char* name) -> std::optional<std::string> {
        if (!name) return std::nullopt;
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };

    // Keyed by option name, for both the help text and the final fallback. A name passed to pathOr
    // must have an entry here, or `at` throws.
    const std::map<std::string, std::string> defaults = {
        {"service-url", DEFAULT_SERVICE_URL},
        {"data-dir", xdgDir(env, "XDG_DATA_HOME", ".local/share")},
        {"config-dir", xdgDir(env, "XDG_CONFIG_HOME", ".config")},
        {"state-dir", xdgDir(env, "XDG_STATE_HOME", ".local/state")},
        {"assets-dir", defaultAssetsDir()},
        {"sounds-dir", xdgDir(env, "XDG_CACHE_HOME", ".cache") + "/sounds"},
    };

    // Command line first: it names the configuration directory too.
    CommandLine line("towerpals", "A listening game for children, played with headphones.");
    // The options belong to the parser in `line`; these pointers are good only while it lives,
    // which covers the lookups below.
    std::map<std::string, CLI::Option*> given;
    for (const GameOption& o : gameOptions()) {
        std::string help = o.help;
        if (auto d = defaults.find(o.name); d != defaults.end()) help += ". Default: " + d->second;
        if (o.environment) help += std::string(". Environment: ") + o.environment;
        if (o.key) help += std::string(", settings.json: \"") + o.key + "\"";
        CLI::Option* opt =
            o.valueName ? line.app().add_option(std::string("--") + o.name)->description(help)->type_name(o.valueName)
                        : line.app().add_flag(std::string("--") + o.name)->description(help);
        given[o.name] = opt;
    }
    std::ostringstream out, err;
    if (auto status = line.parse(argc, argv, out, err)) {
        s.exitStatus = status;
        s.exitMessage = *status == 0 ? out.str() : err.str();
        return s;
    }
    // Turns "true" and "false" into "1" and "0", the same form fileText gives JSON booleans. None
    // means the option was not given, so the next source is tried.
    auto cliGet = [&](const char* name) -> std::optional<std::string> {
        const CLI::Option* opt = given.at(name);
        if (opt->count() == 0) return std::nullopt;
        std::string v = opt->results().back();
        return v == "true" ? std::string("1") : v == "false" ? std::string("0") : v;
    };

    s.configDir = cliGet("config-dir").value_or(envGet("TOWERPALS_CONFIG_DIR").value_or(defaults.at("config-dir")));

    // Starts as an empty object, so with no file the lookups below simply find nothing.
    nlohmann::json file = nlohmann::json::object();
    s.source = "command line and environment; no " + s.configDir + "/settings.json";
    {
        std::ifstream in(s.configDir + "/settings.json");
        if (in) {
            s.source = "command line, environment and " + s.configDir + "/settings.json";
            try {
                file = nlohmann::json::parse(in);
                // Valid JSON such as an array at the top joins the syntax errors in the handler
                // below, which puts the empty object back.
                if (!file.is_object()) throw std::runtime_error("not an object");
            } catch (const std::exception& e) {
                s.warnings.push_back("Settings: ignored " + s.configDir + "/settings.json: " + e.what());
                file = nlohmann::json::object();
            }
        }
    }
    // Brings JSON values to the text form the other sources use. Fractions, null, arrays and
    // objects are ignored with a warning.
    auto fileText = [&](const char* key) -> std::optional<std::string> {
        if (!key) return std::nullopt;
        auto it = file.find(key);
        if (it == file.end()) return std::nullopt;
        if (it->is_string()) return it->get<std::string>();
        if (it->is_boolean()) return std::string(it->get<bool>() ? "1" : "0");
        // Tested before the signed case, which is true for unsigned numbers too: a seed of
        // 18446744073709551615 would not fit std::int64_t.
        if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
        if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
        s.warnings.push_back(std::string("Settings: ignored settings.json value of ") + key);
        return std::nullopt;
    };
    std::map<std::string, std::string> picked;
    for (const GameOption& o : gameOptions()) {
        // The order of these three lookups is the precedence. A variable that is set but empty
        // still counts as a value and hides settings.json, and a bad value in the file draws a
        // warning only if the lookup gets that far.
        std::optional<std::string> v = cliGet(o.name);
        if (!v && (o.environment || o.key)) v = envGet(o.environment);
        if (!v) v = fileText(o.key);
        if (!v) continue;
        if (o.environment || o.key)
            picked[o.name] = *v;
        else
            s.parameters[o.name] = *v;
    }
    auto pick = [&](const char* name) -> std::optional<std::string> {
        auto it = picked.find(name);
        return it == picked.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    auto pathOr = [&](const char* name) { return pick(name).value_or(defaults.at(name)); };

    // An empty address keeps the built-in default, whereas an empty ca-file is taken as it is and
    // means the system's certificates.
    if (auto v = pick("service-url"); v && !v->empty()) s.serviceUrl = *v;
    if (auto v = pick("ca-file")) s.caFile = *v;
    s.dataDir = pathOr("data-dir");
    s.stateDir = pathOr("state-dir");
    s.assetsDir = pathOr("assets-dir");
    s.soundsDir = pathOr("sounds-dir");
    if (auto v = pick("fullscreen")) s.fullScreen = truthy(*v);
    if (auto v = pick("window-size")) {
        // Both sides are set or neither, so a bad size leaves the default pair whole.
        if (auto size = parseWindowSize(*v)) {
            s.windowWidth = size->first;
            s.windowHeight = size->second;
        } else {
            s.warnings.push_back("Settings: ignored window size " + *v + " (WIDTHxHEIGHT, each side " +
                                 std::to_string(MIN_WINDOW_SIDE) + " to " + std::to_string(MAX_WINDOW_SIDE) + ")");
        }
    }
    // A value given for a flag replaces the default even when it means off: "0" in the environment
    // overrides true in settings.json.
    if (auto v = pick("test")) s.testBuild = truthy(*v);
    if (auto v = pick("headless")) s.headless = truthy(*v);
    if (auto v = pick("autoplay")) s.autoplay = truthy(*v);
    if (auto v = pick("seed")) {
        s.randomSeed = parseSeed(*v);
        // Tests for a missing number, not for zero: "0" is a valid seed and draws no warning.
        if (!s.randomSeed) s.warnings.push_back("Settings: ignored random seed " + *v);
    }
    return s;
}

namespace {
// Built on first use, so a read before setCurrent sees plain defaults with empty folders.
Settings& currentSettings() {
    static Settings s;
    return s;
}
}  // namespace

const Settings& Settings::current() { return currentSettings(); }

// Assigns into the one shared object, so references from current() stay valid but see the new
// values. Nothing locks it, so it must not run while another thread reads the settings.
void Settings::setCurrent(Settings s) { currentSettings() = std::move(s); }

}  // namespace rt
