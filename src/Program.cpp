// The towerpals executable: settings, trace, window (or headless run), sound, the preloader
// that brings up the shell, and the frame loop. Its options are the table of
// runtime/core/GameOptions.cpp; --frames=N runs N frames and stops, --snapshot=FILE.png
// writes the last frame drawn. With --autoplay an automatic child plays the day
// (--code=..., --autoplay-accuracy=P, --audio-out=FILE.wav, --autoplay-log=FILE.json) and one
// summary line goes to
// standard output.

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "AutoPlayer.h"
#include "Preloader.h"
#include "RunRecorder.h"
#include "frameworks/core/Engine.h"
#include "platform/ShellContext.h"
#include "runtime/app/Application.h"
#include "runtime/core/Random.h"
#include "runtime/core/RunLog.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/storage/DataDirectory.h"
#include "runtime/storage/InstanceLock.h"

namespace {

std::atomic<bool> g_stopRequested{false};

void requestStop(int) { g_stopRequested = true; }

int frameCount(const std::string& text) {
    int n = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && p == text.data() + text.size() && n > 0 ? n : 0;
}

// The automatic child's share of right picks: 0 to 1, 0.85 unless given.
double accuracyOf(const std::string& text) {
    if (text.empty()) return 0.85;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(v >= 0 && v <= 1)) {
        rt::Trace::write("main: --autoplay-accuracy wants a number from 0 to 1; 0.85 is used");
        return 0.85;
    }
    return v;
}

int autoplay(rt::Application& app, const rt::Settings& settings) {
    // What was heard and logged is written once the player is done with it.
    RunRecorder recorder(app, app.parameter("audio-out"), app.parameter("autoplay-log"));
    AutoPlayer player(app, accuracyOf(app.parameter("autoplay-accuracy")), settings.randomSeed.value_or(1),
                      app.parameter("autoplay-snapshots"));
    while (!app.quitting() && !player.finished()) {
        app.step();
        recorder.afterFrame();
        player.afterFrame();
    }
    if (player.signInFailed()) std::cout << "autoplay: " << player.signInFailure() << std::endl;
    std::cout << player.summary() << std::endl;
    return player.finished() && !player.stuck() && !player.signInFailed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    rt::Settings settings = rt::Settings::load(argc, argv);
    if (settings.exitStatus) {
        std::fputs(settings.exitMessage.c_str(), *settings.exitStatus == 0 ? stdout : stderr);
        return *settings.exitStatus;
    }
    std::string error;
    std::unique_ptr<rt::InstanceLock> instance;
    const bool dataUsable = rt::prepareDataDirectory(settings.dataDir, error);
    if (dataUsable) {
        bool running = false;
        instance = rt::InstanceLock::acquire(settings.dataDir, error, &running);
        if (running) {
            std::fprintf(stderr, "towerpals is already running with the data folder %s\n", settings.dataDir.c_str());
            return 1;
        }
    }
    rt::RunLog::open(settings.stateDir + "/towerpals.log", "towerpals",
                     "settings from " + settings.source + "; data folder " + settings.dataDir);
    if (!dataUsable)
        rt::Trace::write("main: the data folder cannot be used: " + error);
    else if (!instance)
        rt::Trace::write("main: " + error);
    for (const auto& w : settings.warnings) rt::Trace::write(w);
    if (settings.randomSeed) rt::Random::global().seed(*settings.randomSeed);
    rt::Settings::setCurrent(settings);

    rt::Application app(settings, nullptr, settings.windowWidth, settings.windowHeight);
    app.openAudio();
    // The run of the shell: its end, before the application's, lets go of all it holds.
    auto shell = std::make_unique<platform::ShellContext>();
    fw::Engine::init(app.stagePtr());

    auto preloader = std::make_shared<Preloader>(app.stagePtr());
    app.stage().addChild(preloader);

    // Ctrl-C and a polite kill end the loop between frames, so storage is written.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    app.addFrameStartHook([&app] {
        if (g_stopRequested) app.quit(0);
    });

    const std::string snapshot = app.parameter("snapshot");
    int exitCode = 0;
    if (settings.autoplay) {
        exitCode = autoplay(app, settings);
    } else if (int frames = frameCount(app.parameter("frames"))) {
        app.runFrames(frames);
    } else if (!app.parameter("frames").empty()) {
        rt::Trace::write("main: --frames wants a whole number above 0");
        exitCode = 2;
    } else {
        exitCode = app.run();
    }
    if (!snapshot.empty() && !app.saveSnapshot(snapshot)) exitCode = 1;
    // The preloader keeps the stage it stands on, and the stage keeps it as a child: part the
    // two once the shell is gone, or neither is ever freed.
    shell.reset();
    app.stage().removeChildren();
    return exitCode;
}
