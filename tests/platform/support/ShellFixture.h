#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/Engine.h"
#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Random.h"
#include "runtime/sound/HeadlessAudio.h"
#include "runtime/sound/Mixer.h"
#include "runtime/sound/Sound.h"
#include "support/DataDirScope.h"

namespace tp::test {

// A headless application of the given size on a virtual clock whose stage drives the frame
// loop, with the source tree's assets, storage in a fresh directory and sound mixed into
// memory.
class ShellFixture {
public:
    explicit ShellFixture(int width = 1024, int height = 768) {
        rt::Clock::useVirtual(1000);
        rt::Random::global().seed(7);
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
        rt::Settings settings = rt::Settings::current();
        settings.headless = true;
        app = std::make_unique<rt::Application>(settings, std::make_unique<rt::HeadlessBackend>(), width, height);
        fw::Engine::init(app->stagePtr());
        // The global dispatcher may have been made before the clock turned virtual.
        fw::Engine::setPause(true);
        fw::Engine::setPause(false);
        app->openAudio();
    }
    ~ShellFixture() {
        fw::Engine::instance().destroy();
        rt::Mixer::current().stopAll();
        app.reset();
        rt::Assets::setDirectory("");
        rt::Clock::useReal();
    }
    ShellFixture(const ShellFixture&) = delete;
    ShellFixture& operator=(const ShellFixture&) = delete;

    // Runs frames until `ms` of virtual time have passed.
    void runMs(std::int64_t ms) {
        const std::int64_t end = rt::Clock::millisSinceStart() + ms;
        while (rt::Clock::millisSinceStart() < end) app->step();
    }
    void tap(double x, double y) {
        app->pointerDown(x, y);
        app->pointerUp(x, y);
        app->pointerGone();
    }

    // A recording of `ms` milliseconds at a constant level on both sides.
    static rt::Sound tone(double ms, float level = 0.5f) {
        return rt::Sound::fromMono(std::vector<float>(rt::Mixer::framesForMs(ms), level));
    }

    DataDirScope data;
    std::unique_ptr<rt::Application> app;
};

}  // namespace tp::test
