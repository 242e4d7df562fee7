// The towerpals executable: settings, trace, window (or headless run), sound and the frame
// loop. Start parameters beyond the settings: --frames=N runs N frames and stops,
// --snapshot=FILE.png writes the last frame drawn.

#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <csignal>
#include <string>

#include "frameworks/core/Engine.h"
#include "runtime/app/Application.h"
#include "runtime/core/Random.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/storage/DataDirectory.h"
#include "runtime/storage/InstanceLock.h"

namespace {

// requestStop does nothing but set this flag, because a signal may arrive in the middle of any
// work; the frame-start hook in main reads it and quits from ordinary code.
std::atomic<bool> g_stopRequested{false};

void requestStop(int) { g_stopRequested = true; }

void openLog(const std::string& dir) {
    if (!rt::Trace::openLogFile(dir + "/towerpals.log"))
        rt::Trace::write("main: cannot open the log file in " + dir);
}

// Returns 0 for whatever is not a whole number above 0. The conversion must succeed and use up the
// whole text, so "120" gives 120, while "12x", "-3", an empty text and a number too large for int
// give 0.
int frameCount(const std::string& text) {
    int n = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && p == text.data() + text.size() && n > 0 ? n : 0;
}

}  // namespace

int main(int argc, char** argv) {
    rt::Settings settings = rt::Settings::load(argc, argv);
    std::string error;
    std::unique_ptr<rt::InstanceLock> instance;
    if (!rt::prepareDataDirectory(settings.dataDir, error)) {
        rt::Trace::write("main: the data folder cannot be used: " + error);
    } else {
        bool running = false;
        instance = rt::InstanceLock::acquire(settings.dataDir, error, &running);
        // Only a lock held by another run ends the program; when the lock fails for another
        // reason, the cause is traced and the run goes on without it.
        if (running) {
            std::fprintf(stderr, "towerpals is already running with the data folder %s\n", settings.dataDir.c_str());
            return 1;
        }
        if (!instance) rt::Trace::write("main: " + error);
        openLog(settings.dataDir);
    }
    // Written only after openLog, so that the warnings can reach the log file as well.
    for (const auto& w : settings.warnings) rt::Trace::write(w);
    if (settings.randomSeed) rt::Random::global().seed(*settings.randomSeed);
    rt::Settings::setCurrent(settings);

    rt::Application app(settings);
    app.openAudio();
    fw::Engine::init(app.stagePtr());

    // Ctrl-C and a polite kill end the loop between frames, so storage is written.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    app.addFrameStartHook([&app] {
        if (g_stopRequested) app.quit(0);
    });

    const std::string snapshot = app.parameter("snapshot");
    int exitCode = 0;
    if (int frames = frameCount(app.parameter("frames"))) {
        app.runFrames(frames);
    } else if (!app.parameter("frames").empty()) {
        rt::Trace::write("main: --frames wants a whole number above 0");
        exitCode = 2;
    } else {
        exitCode = app.run();
    }
    // A snapshot that fails replaces the exit code with 1, even the 2 of a bad --frames.
    if (!snapshot.empty() && !app.saveSnapshot(snapshot)) exitCode = 1;
    fw::Engine::instance().destroy();
    return exitCode;
}
