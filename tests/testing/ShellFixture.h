#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/ShellContext.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"
#include "testing/DataDirScope.h"

namespace tp::testing {

// A screen that writes what the screen manager does to it into a shared log.
class RecordingScene : public platform::BaseScene {
public:
    RecordingScene(std::string name, std::vector<std::string>& log) : _name(std::move(name)), _log(log) {
        _log.push_back("make " + _name);
    }
    void init() override { _log.push_back("init " + _name); }
    void resize() override { _log.push_back("resize " + _name); }
    void release() override { _log.push_back("release " + _name); }
    const std::string& label() const { return _name; }

private:
    std::string _name;
    std::vector<std::string>& _log;
};

// A handler that writes down the calls of the shell.
class RecordingHandler : public platform::PlatformHandler {
public:
    void startGame() override { calls.push_back("startGame"); }
    void endGame() override { calls.push_back("endGame"); }
    void pause() override { calls.push_back("pause"); }
    void unpause() override { calls.push_back("unpause"); }
    void nextLevel() override { calls.push_back("nextLevel"); }
    std::vector<std::string> calls;
};

inline const char* const SCENE_NAMES[] = {"userList", "activate", "headphone", "game"};

// A headless application with its own data directory, the shell started on it with recording
// screens, in a shell context of its own whose end lets everything go.
class ShellTest : public ::testing::Test {
protected:
    // Also called by tests that start the shell more than once: the next start gets a
    // fresh context.
    void TearDown() override {
        _context.reset();
        app.reset();
        _context = std::make_unique<platform::ShellContext>();
    }

    // The application alone (the shell not yet started).
    void makeApp(int width, int height, std::map<std::string, std::string> parameters = {}) {
        rt::Settings s = rt::Settings::current();
        s.headless = true;
        s.parameters = std::move(parameters);
        app = std::make_unique<rt::Application>(s, std::make_unique<rt::HeadlessBackend>(), width, height);
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    }

    // Recording factories for the four screens, then the shell as the preloader starts it.
    void startShell(int width = 1024, int height = 768, std::map<std::string, std::string> parameters = {},
                    bool testBuild = false, int orientation = platform::Platform::ORIENTATION_LANDSCAPE) {
        if (!app) makeApp(width, height, std::move(parameters));
        registerRecordingScenes();
        platform::Platform::init(app->stagePtr(), "towerPals", orientation, testBuild);
    }

    void registerRecordingScenes() {
        for (int i = 0; i < platform::SceneManager::SCENE_COUNT; ++i) {
            platform::SceneManager::registerScene(
                i, [this, i] { return std::make_shared<RecordingScene>(SCENE_NAMES[i], log); });
        }
    }

    // A stored player, as if an earlier run had signed one in.
    static void storePlayer(const std::string& code, std::int32_t level = 0) {
        platform::DataBaseManager::init("towerPals");
        auto u = std::make_shared<platform::UserData>();
        u->setCode(code);
        u->setLevel(level);
        platform::UserManager::instance().addUser(u);
        platform::UserManager::releaseInstance();
    }

    std::string currentSceneName() const {
        auto s = std::dynamic_pointer_cast<RecordingScene>(platform::SceneManager::currentScene());
        return s ? s->label() : "";
    }

    // A press and a release at the middle of the object as the stage shows it.
    void tap(const rt::DisplayObject& obj) {
        const auto b = obj.getBounds(nullptr);
        tapAt(b.x + b.width / 2, b.y + b.height / 2);
    }
    void tapAt(double x, double y) {
        app->pointerDown(x, y);
        app->pointerUp(x, y);
    }

private:
    // The shell's run, let go before the application and the data folder.
    std::unique_ptr<platform::ShellContext> _context = std::make_unique<platform::ShellContext>();

protected:
    tp::testing::DataDirScope dataDir;
    std::unique_ptr<rt::Application> app;
    std::vector<std::string> log;
};

}  // namespace tp::testing
