#include "runtime/core/Settings.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

extern char** environ;

namespace rt {

namespace {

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

bool truthy(const std::string& v) { return v == "1" || v == "true" || v == "yes" || v == "on"; }

std::optional<std::uint64_t> parseSeed(const std::string& v) {
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return n;
}

std::string homeDir(const std::map<std::string, std::string>& env) {
    auto it = env.find("HOME");
    return it != env.end() && !it->second.empty() ? it->second : std::string("/tmp");
}

std::string xdgDir(const std::map<std::string, std::string>& env, const char* var, const char* fallback) {
    auto it = env.find(var);
    if (it != env.end() && !it->second.empty()) return it->second + "/towerpals";
    return homeDir(env) + "/" + fallback + "/towerpals";
}

}  // namespace

Settings Settings::load(int argc, const char* const* argv, const char* const* environment) {
    Settings s;
    const auto env = readEnvironment(environment);
    auto envGet = [&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };

    // Command line first: it names the configuration directory too.
    std::map<std::string, std::string> cli;
    for (int i = 1; i < argc; ++i) {
        std::string arg(argv[i]);
        if (arg.rfind("--", 0) != 0) {
            s.warnings.push_back("Settings: ignored argument " + arg);
            continue;
        }
        arg = arg.substr(2);
        auto eq = arg.find('=');
        if (eq == std::string::npos)
            cli[arg] = "1";
        else
            cli[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    auto cliGet = [&](const char* name) -> std::optional<std::string> {
        auto it = cli.find(name);
        if (it == cli.end()) return std::nullopt;
        return it->second;
    };

    s.configDir = cliGet("config-dir").value_or(envGet("TOWERPALS_CONFIG_DIR").value_or(xdgDir(env, "XDG_CONFIG_HOME", ".config")));

    nlohmann::json file = nlohmann::json::object();
    {
        std::ifstream in(s.configDir + "/settings.json");
        if (in) {
            try {
                file = nlohmann::json::parse(in);
                if (!file.is_object()) throw std::runtime_error("not an object");
            } catch (const std::exception& e) {
                s.warnings.push_back("Settings: ignored " + s.configDir + "/settings.json: " + e.what());
                file = nlohmann::json::object();
            }
        }
    }
    auto fileText = [&](const char* key) -> std::optional<std::string> {
        auto it = file.find(key);
        if (it == file.end()) return std::nullopt;
        if (it->is_string()) return it->get<std::string>();
        if (it->is_boolean()) return std::string(it->get<bool>() ? "1" : "0");
        if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
        if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
        s.warnings.push_back(std::string("Settings: ignored settings.json value of ") + key);
        return std::nullopt;
    };
    auto pick = [&](const char* flag, const char* var, const char* key) -> std::optional<std::string> {
        if (auto v = cliGet(flag)) return v;
        if (auto v = envGet(var)) return v;
        return fileText(key);
    };

    if (auto v = pick("service-url", "TOWERPALS_SERVICE_URL", "serviceUrl"); v && !v->empty()) s.serviceUrl = *v;
    s.dataDir = pick("data-dir", "TOWERPALS_DATA_DIR", "dataDir").value_or(xdgDir(env, "XDG_DATA_HOME", ".local/share"));
#ifdef TP_DEFAULT_ASSETS_DIR
    s.assetsDir = pick("assets-dir", "TOWERPALS_ASSETS_DIR", "assetsDir").value_or(TP_DEFAULT_ASSETS_DIR);
#else
    s.assetsDir = pick("assets-dir", "TOWERPALS_ASSETS_DIR", "assetsDir").value_or(TP_SOURCE_DIR "/assets");
#endif
    s.soundsDir = pick("sounds-dir", "TOWERPALS_SOUNDS_DIR", "soundsDir").value_or(xdgDir(env, "XDG_CACHE_HOME", ".cache") + "/sounds");
    if (auto v = pick("fullscreen", "TOWERPALS_FULLSCREEN", "fullScreen")) s.fullScreen = truthy(*v);
    if (auto v = pick("test", "TOWERPALS_TEST", "testBuild")) s.testBuild = truthy(*v);
    if (auto v = pick("headless", "TOWERPALS_HEADLESS", "headless")) s.headless = truthy(*v);
    if (auto v = pick("autoplay", "TOWERPALS_AUTOPLAY", "autoplay")) s.autoplay = truthy(*v);
    if (auto v = pick("seed", "TOWERPALS_SEED", "randomSeed")) {
        s.randomSeed = parseSeed(*v);
        if (!s.randomSeed) s.warnings.push_back("Settings: ignored random seed " + *v);
    }

    static const char* known[] = {"service-url", "data-dir", "assets-dir", "fullscreen", "test",
                                  "headless",    "autoplay", "seed",       "config-dir", "sounds-dir"};
    for (const auto& [k, v] : cli) {
        bool isKnown = false;
        for (const char* name : known) isKnown = isKnown || k == name;
        if (!isKnown) s.parameters[k] = v;
    }
    return s;
}

namespace {
Settings& currentSettings() {
    static Settings s;
    return s;
}
}  // namespace

const Settings& Settings::current() { return currentSettings(); }

void Settings::setCurrent(Settings s) { currentSettings() = std::move(s); }

}  // namespace rt
