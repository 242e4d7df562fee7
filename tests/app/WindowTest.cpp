/*
 * Tests the game's window against a real X server that each test starts for itself. SetUp launches
 * the server, points DISPLAY and SDL at it and switches to the real clock; TearDown ends the game
 * objects, then the server, then restores the environment. Two tests build the application in this
 * process and drive it with stepUntil, because a resize or a key press shows on the stage only
 * after further steps. The third runs the finished program as a child. Sizes are checked on the
 * stage and, through xwininfo, on the window the server holds.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "Preloader.h"
#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/ShellContext.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/app/Application.h"
#include "runtime/app/SdlBackend.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Clock.h"
#include "testing/DataDirScope.h"
#include "testing/ProcessArgs.h"
#include "testing/StageEdges.h"

// POSIX leaves it to the program to declare this. It is the environment passed on to the spawned
// server and window manager.
extern char** environ;

using platform::Platform;
using platform::SceneManager;

namespace {

// The first executable found wins; an empty result makes SetUp skip the test.
std::string findXvfb() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string p = std::string(dir) + "/Xvfb";
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

// An X server of our own, 1920 x 1080, stopped at the end. The server picks a free display
// number itself and writes it to a pipe once it accepts connections: choosing one here from
// the lock files races other tests doing the same, and the loser would talk to the winner's.
class XServer {
public:
    // Returns true only once the server has reported its display number. On failure no child is
    // left running and display stays as it was.
    bool start(const std::string& binary) {
        // The server inherits the write end and gets its number as the -displayfd argument. The
        // read end is closed on exec, as only this process needs it.
        int fds[2];
        if (::pipe(fds) != 0) return false;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        // The full screen tests count on this screen size of 1920 x 1080.
        std::vector<std::string> args{binary,      "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp"};
        auto argv = tp::testing::processArgs(args);
        // The write end is closed here straight after the spawn. Were it left open, a server that
        // died early would not show as end of file, and the read below would wait for its whole
        // timeout.
        const bool spawned = ::posix_spawn(&_pid, binary.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
        ::close(fds[1]);
        if (!spawned) {
            // After a failed spawn the pid has no dependable value, and stop() must not signal it.
            _pid = -1;
            ::close(fds[0]);
            return false;
        }
        // Read a byte at a time up to the newline. Each wait is limited to 10 seconds, and a
        // timeout, an end of file or an error ends the loop with whatever has arrived.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 10'000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        // Nothing but digits counts as a display number. An empty or odd answer means the server
        // is not usable, so it is stopped and reaped before giving up.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            stop();
            return false;
        }
        // The number 7 becomes the display name ":7".
        display = ":" + number;
        return true;
    }
    void stop() {
        // Makes a second call harmless, since TearDown stops the server and the destructor calls
        // this again. It also keeps kill away from -1, which would signal every process this one
        // may signal.
        if (_pid <= 0) return;
        ::kill(_pid, SIGTERM);
        // Waiting reaps the child, so no zombie is left and the server is really gone on return.
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
    }
    ~XServer() { stop(); }
    std::string display;

private:
    // Above zero only while there is a child to stop.
    pid_t _pid = -1;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = findXvfb();
        // A skip or a failed assertion here leaves out the test body, but TearDown still runs. It
        // then finds app empty and savedEnv without entries, and copes with both.
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
        ASSERT_TRUE(x.start(xvfb)) << "Xvfb did not start";
        for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER"}) {
            const char* v = std::getenv(name);
            // The value is copied before setenv below, which may invalidate the pointer getenv
            // returned. An unset variable is kept as nullopt, so that it is unset again later
            // rather than set to an empty string.
            savedEnv.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("DISPLAY", x.display.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        rt::Clock::useReal();
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    }
    void TearDown() override {
        // Reset by hand because the order matters: members are destroyed in reverse order of
        // declaration, which would end app and dataDir before shell.
        shell.reset();
        preloader.reset();
        app.reset();
        rt::Assets::clear();
        rt::Clock::useVirtual(0);
        // Only after app is gone, since its window lives on this server.
        x.stop();
        // Later tests in this process see the environment they were started with.
        for (const auto& [name, value] : savedEnv) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Frames until `done` holds, at most a few seconds of them.
    template <class Done>
    bool stepUntil(Done done) {
        // The condition is tested before each step, so one that already holds costs no step. It is
        // tested once more after the last of the 300.
        for (int i = 0; i < 300 && !done(); ++i) app->step();
        return done();
    }
    bool stageIs(int w, int h) { return app->stage().stageWidth() == w && app->stage().stageHeight() == h; }
    void snapshot(const std::string& name) {
        const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(app->saveSnapshot(dir + "/" + name + ".png"));
    }
    // The X window's own size as the server holds it ("1920x1080"), empty when it cannot be
    // read; the size SDL reports is only what SDL asked for.
    std::string xWindowSize() const {
        // Lists the windows on the test's own display; error output is dropped, so a failed query
        // simply finds no match.
        const std::string command = "xwininfo -display " + x.display + " -root -tree 2>/dev/null";
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return "";
        std::string out;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
        std::smatch m;
        // Matches the line with the window's title and takes the size in front of its position:
        // from "towerpals": (...) 800x600+0+0 it captures 800x600.
        static const std::regex line(R"re("towerpals": \([^)]*\)\s+(\d+x\d+)\+)re");
        return std::regex_search(out, m, line) ? m[1].str() : "";
    }
    // F11 as the keyboard sends it to the window.
    static void pressF11(SDL_Window* w) {
        // Pushing only queues the event, so its effect has to be awaited with further steps.
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_F11;
        key.key.keysym.scancode = SDL_SCANCODE_F11;
        key.key.windowID = SDL_GetWindowID(w);
        SDL_PushEvent(&key);
    }
    // SDL numbers windows upwards from 1 and does not start again for each test, so several ids
    // are tried. Null when none of 1 to 15 names a window.
    static SDL_Window* window() {
        for (Uint32 id = 1; id < 16; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
        return nullptr;
    }

    XServer x;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
    // The shell's run, let go before the application and the folders.
    std::unique_ptr<platform::ShellContext> shell = std::make_unique<platform::ShellContext>();
    tp::testing::DataDirScope dataDir;
    std::unique_ptr<rt::Application> app;
    std::shared_ptr<Preloader> preloader;
};

}  // namespace

TEST_F(WindowTest, TheShellLaysItsLayersOutAgainWhenTheWindowIsResizedOrMadeFullScreen) {
    rt::Settings s = rt::Settings::current();
    s.headless = false;
    // The window opens at the design size, 1024 x 768, where the scale is 1.
    app = std::make_unique<rt::Application>(s, std::make_unique<rt::SdlBackend>(), 1024, 768);
    ASSERT_FALSE(app->headless());
    preloader = std::make_shared<Preloader>(app->stagePtr());
    app->stage().addChild(preloader);
    ASSERT_TRUE(stepUntil([this] { return preloader->finished(); }));
    app->step();
    // The screen's height sets the scale: 1080 / 768 = 1.40625. The display width is then 1920 /
    // 1.40625, about 1365.33.
    EXPECT_EQ(app->stage().fullScreenWidth(), 1920);
    EXPECT_EQ(app->stage().fullScreenHeight(), 1080);
    // The first layout used the design width; later ones the screen's.
    EXPECT_DOUBLE_EQ(SceneManager::DISPLAY_WIDE, 1920.0 / (1080.0 / 768));
    snapshot("window-1024x768");

    SDL_Window* w = window();
    ASSERT_NE(w, nullptr);
    // Stage left uncovered shows in this colour, so a gap at an edge can be told from the
    // backdrop.
    app->stage().color = tp::testing::BARE_STAGE_COLOUR;
    // The design area is centred whole in the window; the display area is the window.
    struct Case {
        int width, height;
        // The scale is the smaller of width / 1024 and height / 768, and the position centres what
        // is left over. For 1920 x 1080 the design area is 1440 pixels wide, so x is (1920 - 1440)
        // / 2 = 240. The display size is the window's size divided by the scale, so one side
        // always keeps its design length.
        double scale, x, y, displayWidth, displayHeight;
    } cases[] = {
        {1920, 1080, 1080.0 / 768, 240, 0, 1920 / (1080.0 / 768), 768},
        {2560, 1080, 1080.0 / 768, 560, 0, 2560 / (1080.0 / 768), 768},
        {768, 1024, 0.75, 0, 224, 1024, 1024 / 0.75},
        {1080, 1920, 1080.0 / 1024, 0, 960 - 384 * (1080.0 / 1024), 1024, 1920 / (1080.0 / 1024)},
        {800, 600, 600.0 / 768, 0, 0, 1024, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SDL_SetWindowSize(w, c.width, c.height);
        // The stage takes the new size only when a step handles the resize, so the layout must not
        // be read before this holds.
        ASSERT_TRUE(stepUntil([&] { return stageIs(c.width, c.height); }));
        EXPECT_DOUBLE_EQ(Platform::displayScale, c.scale);
        EXPECT_DOUBLE_EQ(Platform::displayWidth, c.displayWidth);
        EXPECT_DOUBLE_EQ(Platform::displayHeight, c.displayHeight);
        const auto& content = SceneManager::contentLayer();
        EXPECT_NEAR(content->x(), c.x, 1e-9);
        EXPECT_NEAR(content->y(), c.y, 1e-9);
        EXPECT_DOUBLE_EQ(SceneManager::popupLayer()->scaleX(), c.scale);
        // The cover is measured in window pixels, unlike the display size: for 768 x 1024 it is
        // 768 x 1024, not 1024 x 1365.33.
        const auto cover = SceneManager::modalWindow()->getBounds(nullptr);
        EXPECT_DOUBLE_EQ(cover.width, c.width);
        EXPECT_DOUBLE_EQ(cover.height, c.height);
        app->step();
        // The backdrop reaches every edge of the window.
        EXPECT_EQ(tp::testing::bareEdges(app->renderFrame()), "");
        snapshot("window-" + std::to_string(c.width) + "x" + std::to_string(c.height));
    }

    // F11 fills the screen and gives the window back.
    pressF11(w);
    ASSERT_TRUE(stepUntil([this] { return stageIs(1920, 1080); }));
    EXPECT_TRUE(app->stage().fullScreen());
    EXPECT_DOUBLE_EQ(Platform::displayScale, 1080.0 / 768);
    // With no window manager to do it, the window itself covers the screen.
    const bool canLook = std::system("command -v xwininfo >/dev/null 2>&1") == 0;
    // Only the checks on the server's own figures need xwininfo; without it the stage checks still
    // run.
    if (canLook) {
        EXPECT_EQ(xWindowSize(), "1920x1080");
    }
    pressF11(w);
    // The flag and the size are awaited one after the other, as they need not change in the same
    // step. The size to come back is 800 x 600, the last of the cases above.
    ASSERT_TRUE(stepUntil([this] { return !app->stage().fullScreen(); }));
    // The window has its own size back, and takes a new one.
    ASSERT_TRUE(stepUntil([this] { return stageIs(800, 600); }));
    if (canLook) {
        EXPECT_EQ(xWindowSize(), "800x600");
    }
    SDL_SetWindowSize(w, 1024, 768);
    ASSERT_TRUE(stepUntil([this] { return stageIs(1024, 768); }));
    EXPECT_DOUBLE_EQ(Platform::displayScale, 1);
    EXPECT_DOUBLE_EQ(Platform::displayWidth, 1024);
    EXPECT_DOUBLE_EQ(Platform::displayHeight, 768);
}

// The program started full screen on a display with no window manager: the window itself
// covers the screen, and the picture is made for it.
TEST_F(WindowTest, StartedFullScreenTheWindowCoversTheScreenWithoutAWindowManager) {
    if (std::system("command -v xwininfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "xwininfo is not installed";
    const std::string shot = dataDir.path() + "/fullscreen.png";
    std::vector<std::string> args{TP_TOWERPALS_BINARY,
                                  "--fullscreen",
                                  "--frames=60",
                                  "--snapshot=" + shot,
                                  "--data-dir=" + dataDir.path() + "/data",
                                  "--state-dir=" + dataDir.path() + "/data",
                                  "--config-dir=" + dataDir.path() + "/config"};
    std::vector<std::string> env{"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    // The inherited DISPLAY and SDL_ entries are left out, so the child has just one value for
    // each name set above and no other SDL settings from outside.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("SDL_")) env.push_back(entry);
    }
    auto argv = tp::testing::processArgs(args);
    auto envp = tp::testing::processArgs(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Silences the child's standard error only.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string size;
    // Looks for up to 5 seconds, 100 times 50 ms. No window yet, or one still at 1024 x 768, means
    // keep looking; any other size ends the loop and is judged below. This comes before waitpid
    // because the window is gone once the program has ended.
    for (int i = 0; i < 100 && (size.empty() || size == "1024x768"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        size = xWindowSize();
    }
    // The snapshot is opened only after the program has exited, so it is not read half written.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(size, "1920x1080");
    // An exit status means something only after a normal exit, so that is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Cairo returns an error surface rather than null for a file it cannot read, so a missing
    // snapshot fails the size checks instead of crashing.
    cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(png), 1920);
    EXPECT_EQ(cairo_image_surface_get_height(png), 1080);
    cairo_surface_destroy(png);
}

// A window manager on the display: full screen is its to do, and leaving it gives the
// window the size it had.
TEST_F(WindowTest, WithAWindowManagerFullScreenAndBackGiveTheWindowItsOwnSizeAgain) {
    std::string wm;
    // The loop does not stop at the first hit, so /usr/local/bin wins when both directories have
    // it.
    for (const char* dir : {"/usr/bin", "/usr/local/bin"})
        if (::access((std::string(dir) + "/openbox").c_str(), X_OK) == 0) wm = std::string(dir) + "/openbox";
    if (wm.empty()) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    if (std::system("command -v xwininfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "xwininfo is not installed";
    std::vector<std::string> args{wm};
    // The pointers reach into args, which must stay alive and unchanged until the spawn.
    std::vector<char*> argv{args[0].data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t manager = -1;
    // The manager finds the right server through DISPLAY, which SetUp has put into environ.
    ASSERT_EQ(::posix_spawn(&manager, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Gives the manager time to take over the display before the window is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    rt::Settings s = rt::Settings::current();
    s.headless = false;
    app = std::make_unique<rt::Application>(s, std::make_unique<rt::SdlBackend>(), 1024, 768);
    preloader = std::make_shared<Preloader>(app->stagePtr());
    app->stage().addChild(preloader);
    EXPECT_TRUE(stepUntil([this] { return preloader->finished(); }));
    SDL_Window* w = window();
    ASSERT_NE(w, nullptr);
    // The manager resizes the window in its own time, so each round handles events with a step,
    // asks the server and then sleeps 20 ms. It gives up after 100 rounds, at least 2 seconds.
    const auto settled = [this](const std::string& size) {
        for (int i = 0; i < 100; ++i) {
            app->step();
            if (xWindowSize() == size) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    // Full screen must start from a settled window, or there would be no known size to come back
    // to.
    EXPECT_TRUE(settled("1024x768"));
    pressF11(w);
    EXPECT_TRUE(settled("1920x1080")) << xWindowSize();
    // The server's size can be right before the stage has followed, so the stage is awaited
    // separately.
    EXPECT_TRUE(stepUntil([this] { return stageIs(1920, 1080); }));
    pressF11(w);
    EXPECT_TRUE(settled("1024x768")) << xWindowSize();
    EXPECT_TRUE(stepUntil([this] { return stageIs(1024, 768); }));
    EXPECT_FALSE(app->stage().fullScreen());

    ::kill(manager, SIGTERM);
    int status = 0;
    ::waitpid(manager, &status, 0);
}
