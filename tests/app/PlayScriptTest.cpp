// scripts/play on a machine where nothing has been set up for the player yet: a fresh home
// folder, no service running. The build is the one under test; the sound pack is stood in for.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "testing/HeadlessShell.h"
#include "testing/TempDir.h"

namespace {

// Tells whether anything accepts a TCP connection on the loopback address at this port. The tests
// ask after the script has exited, so false means no service was left behind.
bool listening(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

struct Result {
    // Stays -1 when the command could not be started or did not exit normally, so neither case can
    // pass for the success code 0.
    int status = -1;
    std::string out;
};

// Only standard output is collected, so a command that wants its errors in `out` has to add 2>&1.
// The pipe is read to its end before pclose, which waits for the command: a command blocked on a
// full pipe would never finish.
Result shell(const std::string& command) {
    Result r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int st = ::pclose(p);
    // pclose gives a wait status, not an exit code: on Linux an exit with 1 arrives as 256 and is
    // unpacked to 1 here.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The parameter is true for a real window under Xvfb and false for the offscreen driver with
// --headless.
class PlayScript : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(PlayScript, StartsTheServiceAddsADemoPlayerOpensTheGameAndStopsTheService) {
    const bool window = GetParam();
    if (window && std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb here";
    tp::testing::TempDir home;
    std::filesystem::create_directories(home.path() + "/sounds");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the script can look for it.
    std::ofstream(home.path() + "/sounds/manifest.tsv") << "stand-in\n";
    const int port = tp::testing::closedLoopbackPort();
    const std::string shot =
        std::string(TP_BINARY_DIR) + "/snapshots/play-script-" + (window ? "window" : "headless") + ".png";
    std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
    // The snapshot lies in the build folder, not in the temporary home, so one from an earlier run
    // would satisfy the existence check below.
    std::filesystem::remove(shot);
    // Settings inherited from the developer's shell are unset so that paths follow from the fresh
    // HOME. The trailing space matters, as the command is appended directly.
    const std::string env =
        "env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u TOWERPALS_DATA_DIR -u TOWERPALS_SERVICE_DB HOME=" + home.path() +
        " TOWERPALS_SOUNDS_DIR=" + home.path() + "/sounds TOWERPALS_PLAY_PORT=" + std::to_string(port) +
        " BUILD_DIR=" + TP_BINARY_DIR + " SDL_AUDIODRIVER=dummy ";
    const std::string game = std::string(TP_SOURCE_DIR) + "/scripts/play --frames=90 --snapshot=" + shot;
    // With -a, xvfb-run picks a free display number, so runs side by side do not collide.
    const Result r = window ? shell(env + "xvfb-run -a " + game + " 2>/dev/null")
                            : shell(env + "SDL_VIDEODRIVER=offscreen " + game + " --headless 2>/dev/null");
    EXPECT_EQ(r.status, 0) << r.out;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(r.out, m, std::regex("added a demo player; sign in with the code ([A-Z0-9]{8})")))
        << r.out;
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/.local/share/towerpals-service/service.sqlite"))
        << "the service's database is the service's own default";
    // The service's commands find the same players with no --db.
    const Result report = shell("env -u XDG_DATA_HOME -u TOWERPALS_SERVICE_DB HOME=" + home.path() + " " +
                                TP_BINARY_DIR + "/service/towerpals-service report " + m.str(1) + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.out;
    EXPECT_NE(report.out.find("Demo Player"), std::string::npos) << report.out;
    EXPECT_TRUE(std::filesystem::exists(shot)) << "the game drew its first screen";
    EXPECT_FALSE(listening(port)) << "the service it started is stopped";
}

INSTANTIATE_TEST_SUITE_P(HeadlessAndWindow, PlayScript, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Window" : "Headless"; });

TEST(PlayScriptAutoplay, WithoutACodeTheAutomaticChildPlaysWithTheDemoPlayer) {
    tp::testing::TempDir home;
    std::filesystem::create_directories(home.path() + "/sounds");
    std::ofstream(home.path() + "/sounds/manifest.tsv") << "stand-in\n";
    const int port = tp::testing::closedLoopbackPort();
    const std::string env = "env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u TOWERPALS_DATA_DIR HOME=" + home.path() +
                            " TOWERPALS_SOUNDS_DIR=" + home.path() +
                            "/sounds TOWERPALS_PLAY_PORT=" + std::to_string(port) + " BUILD_DIR=" + TP_BINARY_DIR +
                            " SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen ";
    const Result r = shell(env + TP_SOURCE_DIR + "/scripts/play --headless --autoplay 2>/dev/null");
    EXPECT_EQ(r.status, 0) << r.out;
    std::smatch added, played;
    // Both matches are asserted, because two failed searches would leave empty groups that compare
    // equal below.
    ASSERT_TRUE(std::regex_search(r.out, added, std::regex("added a demo player; sign in with the code ([A-Z0-9]{8})")))
        << r.out;
    ASSERT_TRUE(std::regex_search(r.out, played, std::regex("the automatic child plays with the code ([A-Z0-9]{8})")))
        << r.out;
    EXPECT_EQ(added[1], played[1]);
    // At least one round must have been played: rounds=12 matches and rounds=0 does not, while
    // levels=0 is accepted.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(autoplay: levels=\d+ rounds=[1-9]\d* .* uploads=ok\n$)")))
        << r.out;
    EXPECT_FALSE(listening(port));
}
