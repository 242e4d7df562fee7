// The three programs' command lines, run for real: help, version, misspelt options, and the
// service's database in its own data folder.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "testing/ServiceHarness.h"

using tp::testing::runProgram;

namespace {

// One program, with a subcommand where it has one, and the words its help must contain. The test
// adds --help or --version itself.
struct HelpCase {
    std::vector<std::string> args;
    std::vector<std::string> mustShow;  // in the help: every option, environment names
};

TEST(ProgramsCommandLine, everyProgramAndCommandHasHelpAndVersion) {
    const std::string game = TP_TOWERPALS_BINARY, service = TP_SERVICE_BINARY, pack = TP_SOUNDPACK_BINARY;
    const HelpCase runs[] = {
        {{game},
         {"--service-url",
          "TOWERPALS_SERVICE_URL",
          "--data-dir",
          "TOWERPALS_DATA_DIR",
          "--config-dir",
          "--state-dir",
          "--assets-dir",
          "--sounds-dir",
          "--fullscreen",
          "--window-size",
          "TOWERPALS_WINDOW_SIZE",
          "--test",
          "--seed",
          "--headless",
          "--autoplay",
          "--autoplay-accuracy",
          "--audio-out",
          "--autoplay-snapshots",
          "--code",
          "--frames",
          "--snapshot",
          "Default: http://127.0.0.1:8765"}},
        {{service},
         {"serve", "add-player", "list-players", "report", "add-specialist", "reset-specialist",
          "TOWERPALS_SERVICE_DB"}},
        {{service, "serve"},
         {"--port", "--bind", "--api", "--db", "--log-file", "Default: 8765", "TOWERPALS_SERVICE_DB"}},
        {{service, "add-player"}, {"--name", "--dob", "--level", "--db"}},
        {{service, "list-players"}, {"--db"}},
        {{service, "report"}, {"code", "--db"}},
        {{service, "add-specialist"}, {"--name", "--db"}},
        {{service, "reset-specialist"}, {"--name", "--db", "TOWERPALS_SERVICE_DB"}},
        {{pack},
         {"--out", "--synth", "--only", "--quick", "--check", "--survey", "--media-root", "--texts", "--threads",
          "TOWERPALS_SOUNDS_DIR"}},
    };
    // The whole output must be one line: name, three-part version and an optional commit note, as
    // in "sound-pack 1.2.3 (commit 0a1b2c-dirty)" and a newline.
    const std::regex version(
        R"(^(towerpals|towerpals-service|sound-pack) \d+\.\d+\.\d+( \(commit [0-9a-f]+(-dirty)?\))?\n$)");
    for (const HelpCase& r : runs) {
        // A copy, because the last argument is swapped below while the table stays as it is.
        auto args = r.args;
        args.push_back("--help");
        const auto help = runProgram(args);
        // Help that was asked for is a success: exit code 0 and the text on standard output,
        // unlike the usage errors of the next test.
        EXPECT_EQ(help.exitCode, 0) << args[0] << " " << args.size() << help.err;
        EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
        for (const auto& word : r.mustShow)
            EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;

        // Replaces --help, so {service, serve, --help} becomes {service, serve, --version}: the
        // subcommands must answer it as well as the programs.
        args.back() = "--version";
        const auto v = runProgram(args);
        EXPECT_EQ(v.exitCode, 0) << v.err;
        EXPECT_TRUE(std::regex_match(v.out, version)) << v.out;
    }
}

TEST(ProgramsCommandLine, aMisspeltOptionOrCommandIsRefusedWithTheNearestOne) {
    const std::string game = TP_TOWERPALS_BINARY, service = TP_SERVICE_BINARY, pack = TP_SOUNDPACK_BINARY;
    // The slips cover a doubled, a dropped and a swapped letter, in options and in a command name,
    // with values given both after "=" and as a separate argument.
    const struct {
        std::vector<std::string> args;
        std::string suggestion;
    } cases[] = {
        {{game, "--fullscreeen"}, "--fullscreen"},
        {{game, "--headles", "--frames=3"}, "--headless"},
        {{game, "--data-dri=/tmp/x"}, "--data-dir"},
        {{service, "serve", "--prot", "0"}, "--port"},
        {{service, "list-players", "--dbb", "x.sqlite"}, "--db"},
        {{service, "add-player", "--nmae", "Ann", "--dob", "2018-03-01"}, "--name"},
        {{service, "list-player"}, "list-players"},
        {{pack, "--quik"}, "--quick"},
        {{pack, "--thread", "2"}, "--threads"},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(c.args);
        // Code 2 is for a command line that is not understood; a well-formed command that fails
        // gives 1 in the tests below. The valid --frames=3 next to --headles does not save that
        // run.
        EXPECT_EQ(r.exitCode, 2) << c.args[1] << r.err;
        // The question mark fixes the end of the suggestion. For --data-dri=/tmp/x the message
        // must name --data-dir alone, without the value that was typed.
        EXPECT_NE(r.err.find("did you mean " + c.suggestion + "?"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A value missing or of the wrong kind is a usage error too, and the game never starts.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{game, "--frames"}, {game, "stray"}, {pack, "--threads", "many"}, {service}}) {
        // The last case is the service with no command at all, which counts as a usage error too.
        const auto r = runProgram(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << r.out;
        EXPECT_FALSE(r.err.empty());
    }
}

// The picture a headless run draws has the size asked for, from the command line or from
// settings.json; a size that is none is named in the trace and the design size is drawn.
TEST(ProgramsCommandLine, theWindowSizeSetsTheSizeOfWhatTheGameDraws) {
    // Holds the settings file, the data folder and the pictures of every run. The settings are
    // meant to be found only by the cases that pass this folder as --config-dir.
    tp::testing::TempDir dir;
    { std::ofstream(dir.file("settings.json")) << R"({"windowSize": "768x1024"})"; }
    const struct {
        std::vector<std::string> args;
        int width, height;
        bool warned;
    } cases[] = {
        {{"--window-size=1280x800"}, 1280, 800, false},
        {{"--window-size", "1080x1920"}, 1080, 1920, false},
        {{"--config-dir=" + dir.path()}, 768, 1024, false},
        {{"--config-dir=" + dir.path(), "--window-size=2560x1080"}, 2560, 1080, false},
        {{"--window-size=wide"}, 1024, 768, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        // A new name for each run, so a run that writes no picture cannot pass on the one before
        // it.
        const std::string shot = dir.file("shot" + std::to_string(run++) + ".png");
        std::vector<std::string> args{TP_TOWERPALS_BINARY,
                                      "--headless",
                                      "--frames=2",
                                      "--snapshot=" + shot,
                                      "--data-dir=" + dir.file("data"),
                                      "--state-dir=" + dir.file("data")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The SDL drivers need neither a display nor a sound device. The configuration home names
        // a folder this test never makes, which keeps the user's own settings out of the result.
        const auto r = runProgram(
            args, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + dir.file("no-config")});
        EXPECT_EQ(r.exitCode, 0) << c.args.back() << r.err;
        // Compared with the flag both ways: the warning must be there for "wide" and must be
        // absent for every proper size.
        EXPECT_EQ(r.err.find("ignored window size") != std::string::npos, c.warned) << c.args.back() << r.err;
        // On failure cairo returns a surface in an error state, not null, so the status tells
        // whether the file could be read and the destroy below is right either way.
        cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
        EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << c.args.back();
        EXPECT_EQ(cairo_image_surface_get_width(png), c.width) << c.args.back();
        EXPECT_EQ(cairo_image_surface_get_height(png), c.height) << c.args.back();
        cairo_surface_destroy(png);
    }
}

TEST(ProgramsCommandLine, theServiceKeepsItsDatabaseInItsOwnDataFolder) {
    // The first folder stands in for the user's data home. The other two serve as current folders,
    // and the last also lends its path to databases that are never made.
    tp::testing::TempDir home, elsewhere, other;
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + home.path(), "TOWERPALS_SERVICE_DB"};
    // Where the database is expected when neither --db nor the environment names one.
    const std::string db = home.file("towerpals-service/service.sqlite");
    const std::string service = TP_SERVICE_BINARY;

    // Reading commands never make a database.
    for (const std::vector<std::string>& args : {std::vector<std::string>{service, "list-players"},
                                                 {service, "report", "ABCD2345"},
                                                 {service, "list-players", "--db", other.file("none.sqlite")}}) {
        const auto r = runProgram(args, env, elsewhere.path());
        // Code 1, not 2: the command line is right, but there is nothing to read.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("no database at"), std::string::npos) << r.err;
    }
    // Not even the folder may appear, and the current folder and the one named by --db must stay
    // empty as well.
    EXPECT_FALSE(std::filesystem::exists(home.file("towerpals-service")));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_TRUE(std::filesystem::is_empty(other.path()));

    // A player added in one folder is found from another: the database is not the current folder's.
    const auto added =
        runProgram({service, "add-player", "--name", "Ann", "--dob", "2018-03-01"}, env, elsewhere.path());
    // Fatal, because the next check takes the start of this output as the player to look for.
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const auto listed = runProgram({service, "list-players"}, env, other.path());
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // The first eight characters that add-player printed must turn up in the list.
    EXPECT_NE(listed.out.find(added.out.substr(0, 8)), std::string::npos) << listed.out;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // alone on the file, and 0700 on its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(home.file("towerpals-service").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The environment's database beats the default one.
    const auto fromEnv = runProgram({service, "list-players"},
                                    {"XDG_DATA_HOME=" + home.path(), "TOWERPALS_SERVICE_DB=" + other.file("e.sqlite")});
    // The default database exists by now and holds a player, so failing here shows that it was
    // passed over and not used as a fallback.
    EXPECT_EQ(fromEnv.exitCode, 1);
    EXPECT_NE(fromEnv.err.find(other.file("e.sqlite")), std::string::npos) << fromEnv.err;
}

TEST(ProgramsCommandLine, theServiceTraceIsTimestampedAndCanGoToAFile) {
    tp::testing::TempDir dir;
    // The logs folder does not exist yet, so the service has to make it before it can open the
    // file.
    const std::string db = dir.file("s.sqlite"), log = dir.file("logs/service.log");
    // The database has to exist before serve runs, so that the bind is the step that fails.
    tp::testing::addPlayer(db, "Ann", "2018-03-01");
    // serve with a port that cannot be bound: it starts, writes its header, and stops.
    const auto r = runProgram({TP_SERVICE_BINARY, "serve", "--bind", "203.0.113.1", "--public-host", "clinic.example",
                               "--port", "1", "--db", db, "--log-file", log});
    // The bind address belongs to a block reserved for documentation, which no machine should
    // carry, so the run ends by itself and needs no stopping.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The stamp has milliseconds and a numeric offset from UTC such as +02:00. The open parts
    // leave room for a commit note and for the folder in front of the database's name.
    const std::regex stamped(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d ---- towerpals-service \d+\.\d+\.\d+.* starts; database .*s\.sqlite\n)");
    // Searched for, not matched whole, because other lines may follow the header. The same line
    // must be on standard error and in the file: the log file is an addition, not a replacement.
    EXPECT_TRUE(std::regex_search(r.err, stamped)) << r.err;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(std::regex_search(text.str(), stamped)) << text.str();
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    // The log gets the same owner-only permissions as the database.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
