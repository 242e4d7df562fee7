// The game's command line and folders: the XDG rules, help and version, refused options.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "runtime/core/Settings.h"
#include "runtime/core/Version.h"

namespace {

// The home folder listed for the current user, or an empty string when the user has no entry.
std::string passwordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? entry->pw_dir : "";
}

// Runs the loader on a made-up command line and environment. The program name goes in first, and
// the strings are all in place before pointers to them are taken, since a later insert could move
// them. The environment has no count, so a null must end it.
rt::Settings load(std::vector<std::string> args, const std::vector<std::string>& env) {
    args.insert(args.begin(), "towerpals");
    std::vector<const char*> argv, envp;
    for (const auto& a : args) argv.push_back(a.c_str());
    for (const auto& e : env) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    return rt::Settings::load(static_cast<int>(argv.size()), argv.data(), envp.data());
}

TEST(SettingsFolders, followTheXdgRules) {
    const std::string pw = passwordHome();
    // The expected paths below are built on this, so without a home the table would be wrong.
    ASSERT_FALSE(pw.empty());
    const struct {
        std::vector<std::string> env;
        std::string data, config, state, sounds;
    } cases[] = {
        {{"HOME=/home/kid"},
         "/home/kid/.local/share/towerpals",
         "/home/kid/.config/towerpals",
         "/home/kid/.local/state/towerpals",
         "/home/kid/.cache/towerpals/sounds"},
        {{"HOME=/home/kid", "XDG_DATA_HOME=/x/data", "XDG_CONFIG_HOME=/x/config", "XDG_STATE_HOME=/x/state",
          "XDG_CACHE_HOME=/x/cache"},
         "/x/data/towerpals",
         "/x/config/towerpals",
         "/x/state/towerpals",
         "/x/cache/towerpals/sounds"},
        // Relative values are not paths by the rules: ignored.
        {{"HOME=/home/kid", "XDG_DATA_HOME=data", "XDG_CONFIG_HOME=./config", "XDG_STATE_HOME=st",
          "XDG_CACHE_HOME=~/cache"},
         "/home/kid/.local/share/towerpals",
         "/home/kid/.config/towerpals",
         "/home/kid/.local/state/towerpals",
         "/home/kid/.cache/towerpals/sounds"},
        // No HOME, an empty or a relative one: the password database, never /tmp.
        {{},
         pw + "/.local/share/towerpals",
         pw + "/.config/towerpals",
         pw + "/.local/state/towerpals",
         pw + "/.cache/towerpals/sounds"},
        {{"HOME="},
         pw + "/.local/share/towerpals",
         pw + "/.config/towerpals",
         pw + "/.local/state/towerpals",
         pw + "/.cache/towerpals/sounds"},
        {{"HOME=kid", "XDG_STATE_HOME=/x/state"},
         pw + "/.local/share/towerpals",
         pw + "/.config/towerpals",
         "/x/state/towerpals",
         pw + "/.cache/towerpals/sounds"},
    };
    for (const auto& c : cases) {
        const auto s = load({}, c.env);
        // The last entry names the case when a check fails; back() may not be called on an empty
        // list.
        const std::string label = c.env.empty() ? "(none)" : c.env.back();
        EXPECT_EQ(s.dataDir, c.data) << label;
        EXPECT_EQ(s.configDir, c.config) << label;
        EXPECT_EQ(s.stateDir, c.state) << label;
        EXPECT_EQ(s.soundsDir, c.sounds) << label;
        EXPECT_FALSE(s.exitStatus);
    }
    // The options and the environment still beat the defaults.
    const auto s = load({"--state-dir=/cli/state"}, {"HOME=/home/kid", "TOWERPALS_SOUNDS_DIR=/env/sounds"});
    // A folder given outright is used as it stands, while an XDG base gets towerpals added to it.
    EXPECT_EQ(s.stateDir, "/cli/state");
    EXPECT_EQ(s.soundsDir, "/env/sounds");
}

TEST(SettingsCommandLine, helpVersionAndRefusedOptions) {
    const std::vector<std::string> env = {"HOME=/home/kid"};
    // Asking for help or the version ends with status 0 and a text in exitMessage; a refused
    // option ends with 2.
    const auto help = load({"--help"}, env);
    ASSERT_EQ(help.exitStatus, 0);
    // Help has to show a setting's option, its environment variable and its key in the file. The
    // default shown follows the HOME passed in, so it is worked out per run and is not fixed text.
    for (const char* word :
         {"--data-dir", "TOWERPALS_DATA_DIR", "\"dataDir\"", "Default: /home/kid/.local/share/towerpals", "--headless",
          "TOWERPALS_HEADLESS", "--code", "--frames", "--snapshot", "--version"})
        EXPECT_NE(help.exitMessage.find(word), std::string::npos) << word << "\n" << help.exitMessage;

    // The version is still given when another option comes before it.
    const auto version = load({"--data-dir=/x", "--version"}, env);
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.exitMessage, rt::versionText("towerpals") + "\n");
    // The first dot at index 1 means a major number of one digit: 1.4 passes, 10.0 does not.
    EXPECT_EQ(std::string(rt::versionNumber()).find('.'), 1u);

    // Two misspellings that should bring a suggestion, an option without its value, and a word
    // that is no option. The message has to contain the second column.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } refused[] = {
        {{"--fullscreeen"}, "did you mean --fullscreen?"},
        {{"--sound-dir=/x"}, "did you mean --sounds-dir?"},
        {{"--seed"}, "--seed"},
        {{"positional"}, "positional"},
    };
    for (const auto& r : refused) {
        const auto s = load(r.args, env);
        EXPECT_EQ(s.exitStatus, 2) << r.args[0];
        EXPECT_NE(s.exitMessage.find(r.named), std::string::npos) << s.exitMessage;
    }

    // Flags take an optional value; start parameters take either spelling.
    const auto flags = load({"--headless=0", "--fullscreen", "--test=yes", "--frames", "3", "--code=ABCD1234"},
                            {"HOME=/home/kid", "TOWERPALS_HEADLESS=1"});
    // The 0 on the command line beats the 1 in the environment, so an option can also switch a
    // flag off.
    EXPECT_FALSE(flags.headless);
    EXPECT_TRUE(flags.fullScreen);
    EXPECT_TRUE(flags.testBuild);
    // Start parameters stay text, whether the value follows a space or an equals sign.
    EXPECT_EQ(flags.parameters.at("frames"), "3");
    EXPECT_EQ(flags.parameters.at("code"), "ABCD1234");
}

// The window's size from the command line, the environment or settings.json; anything that is
// not two sides in range is refused with a warning and the design size is kept.
TEST(SettingsCommandLine, windowSizeIsTakenFromEverySourceAndRefusedWhenItIsNoSize) {
    // Each side may be 64 to 16384, both ends included, with a small or capital x between. One bad
    // side drops the pair: 63x800 gives 1024x768, not 1024x800. The last case is too large for a
    // 32-bit integer and has to be refused, not wrapped into range.
    const struct {
        std::vector<std::string> args, env;
        int width, height;
        bool warned;
    } cases[] = {
        {{}, {}, 1024, 768, false},
        {{"--window-size=1920x1080"}, {}, 1920, 1080, false},
        {{"--window-size", "768X1024"}, {}, 768, 1024, false},
        {{}, {"TOWERPALS_WINDOW_SIZE=1080x1920"}, 1080, 1920, false},
        {{"--window-size=2560x1080"}, {"TOWERPALS_WINDOW_SIZE=1080x1920"}, 2560, 1080, false},
        {{"--window-size=64x16384"}, {}, 64, 16384, false},
        {{"--window-size=63x800"}, {}, 1024, 768, true},
        {{"--window-size=800x16385"}, {}, 1024, 768, true},
        {{"--window-size=1280"}, {}, 1024, 768, true},
        {{"--window-size=1280x"}, {}, 1024, 768, true},
        {{"--window-size=x800"}, {}, 1024, 768, true},
        {{"--window-size=-1280x800"}, {}, 1024, 768, true},
        {{"--window-size=1280x800x2"}, {}, 1024, 768, true},
        {{"--window-size=1280 x 800"}, {}, 1024, 768, true},
        {{"--window-size=99999999999x800"}, {}, 1024, 768, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> env = c.env;
        // The default config folder hangs on HOME, so a home that does not exist keeps a real
        // settings.json from changing the sizes.
        env.push_back("HOME=/nonexistent-home");
        const auto s = load(c.args, env);
        // The last argument is the size itself even when option and value are separate words;
        // cases without arguments go by their environment entry.
        const std::string label = c.args.empty() ? (c.env.empty() ? "(none)" : c.env[0]) : c.args.back();
        // A bad size does not end the program as a misspelt option does; it only leaves a warning.
        EXPECT_FALSE(s.exitStatus) << label;
        EXPECT_EQ(s.windowWidth, c.width) << label;
        EXPECT_EQ(s.windowHeight, c.height) << label;
        bool warned = false;
        // Only warnings about the window size count, so one about something else cannot make a
        // case pass or fail.
        for (const auto& w : s.warnings) warned |= w.find("window size") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << label;
    }
}

}  // namespace
