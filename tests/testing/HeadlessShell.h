#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/ShellContext.h"
#include "platform/data/LevelDataManager.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Random.h"
#include "runtime/core/Settings.h"
#include "runtime/sound/HeadlessAudio.h"
#include "runtime/sound/Mixer.h"
#include "runtime/sound/Sound.h"
#include "runtime/sound/WavWriter.h"
#include "testing/DataDirScope.h"
#include "testing/ShellFixture.h"
#include "testing/TempDir.h"

namespace tp::testing {

// A headless application of the given size on a virtual clock whose stage drives the frame
// loop, with the source tree's assets, storage in a fresh directory and sound mixed into
// memory, in a shell context of its own. startShell() starts the platform on it as the
// preloader does; the context's end lets everything go, so that the next test starts afresh.
class HeadlessShell {
public:
    explicit HeadlessShell(int width = 1024, int height = 768, std::map<std::string, std::string> parameters = {}) {
        rt::Clock::useVirtual(1000);
        rt::Random::global().seed(7);
        rt::Assets::clear();
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
        rt::Settings settings = rt::Settings::current();
        settings.headless = true;
        settings.parameters = std::move(parameters);
        app = std::make_unique<rt::Application>(settings, std::make_unique<rt::HeadlessBackend>(), width, height);
        fw::Engine::init(app->stagePtr());
        // The global dispatcher may have been made before the clock turned virtual.
        fw::Engine::setPause(true);
        fw::Engine::setPause(false);
        app->openAudio();
    }
    ~HeadlessShell() {
        _context.reset();
        rt::Mixer::current().stopAll();
        app.reset();
        rt::Assets::setSoundsDirectory("");
        rt::Assets::setDirectory("");
        rt::Assets::clear();
        rt::Clock::useReal();
    }
    HeadlessShell(const HeadlessShell&) = delete;
    HeadlessShell& operator=(const HeadlessShell&) = delete;

    void startShell() {
        platform::Platform::init(app->stagePtr(), "towerPals", platform::Platform::ORIENTATION_PORTRAIT, false);
    }

    // A stored player, as if an earlier run had signed one in.
    static std::shared_ptr<platform::UserData> storePlayer(const std::string& code, const std::string& name,
                                                           bool saveCode) {
        platform::DataBaseManager::init("towerPals");
        auto u = std::make_shared<platform::UserData>();
        u->setCode(code);
        u->setName(name);
        u->setSaveCode(saveCode);
        platform::UserManager::instance().addUser(u);
        return u;
    }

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
    // A press and a release at the middle of the object as the stage shows it.
    void tap(const rt::DisplayObject& obj) {
        const auto b = obj.getBounds(nullptr);
        tap(b.x + b.width / 2, b.y + b.height / 2);
    }

    // A recording of `ms` milliseconds at a constant level on both sides.
    static rt::Sound tone(double ms, float level = 0.5f) {
        return rt::Sound::fromMono(std::vector<float>(rt::Mixer::framesForMs(ms), level));
    }
    // Writes a sound pack of constant-level recordings and makes it the one the assets use.
    void writeSounds(const std::map<std::string, std::pair<double, float>>& sounds) {
        for (const auto& [symbol, shape] : sounds) {
            std::vector<float> frames(rt::Mixer::framesForMs(shape.first) * 2, shape.second);
            rt::WavWriter::save(_sounds.path() + "/" + symbol + ".wav", frames.data(), frames.size() / 2);
        }
        rt::Assets::setSoundsDirectory(_sounds.path());
    }

private:
    // First made and first let go: the shell's run ends before its application and folders.
    std::unique_ptr<platform::ShellContext> _context = std::make_unique<platform::ShellContext>();

public:
    DataDirScope data;
    std::unique_ptr<rt::Application> app;

private:
    TempDir _sounds;
};

using RecordingHandler = tp::testing::RecordingHandler;

// A text of the strings catalogue.
inline std::string catalogueText(const char* group, const char* id) {
    return platform::LevelDataManager::sharedManager().getString(group, id);
}

// A loopback port nobody listens on: a request sent there fails at once.
inline int closedLoopbackPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 would be "any": a test must not go on with it.
    const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    if (s >= 0) ::close(s);
    if (!bound) throw std::runtime_error("closedLoopbackPort: cannot bind a loopback socket");
    return ntohs(a.sin_port);
}

// Points the service at a closed loopback port, so that every request to it fails at once;
// returns the settings as they were, for a test that puts them back.
inline rt::Settings useClosedService() {
    const rt::Settings before = rt::Settings::current();
    rt::Settings s = before;
    s.serviceUrl = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
    rt::Settings::setCurrent(s);
    return before;
}

// While alive, the service is a closed loopback port; the address in force before comes back
// afterwards, and only it, so that scopes of settings may end in either order.
class ClosedServiceScope {
public:
    ClosedServiceScope() : _savedUrl(useClosedService().serviceUrl) {}
    ~ClosedServiceScope() {
        rt::Settings s = rt::Settings::current();
        s.serviceUrl = _savedUrl;
        rt::Settings::setCurrent(s);
    }
    ClosedServiceScope(const ClosedServiceScope&) = delete;
    ClosedServiceScope& operator=(const ClosedServiceScope&) = delete;

private:
    std::string _savedUrl;
};

}  // namespace tp::testing
