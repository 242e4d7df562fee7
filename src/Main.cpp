#include "Main.h"

#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/handler/PlatformHandler.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/app/Application.h"

// The game is built beside the shell; until it is in the tree the shell runs without one.
#if __has_include("game/Game.h") && __has_include("game/handler/MyHandler.h")
#include "game/Game.h"
#include "game/handler/MyHandler.h"
#include "game/scenes/SceneManager.h"
#define TP_HAS_GAME 1
#endif

namespace {

using Listener = rt::EventDispatcher::Listener;

}  // namespace

Main::Main() {
    addEventListener(rt::Event::ADDED_TO_STAGE, Listener::bind(this, &Main::onAddedToStage));
}

Main::~Main() {
    if (auto* app = rt::Application::current()) {
        app->removeEventListener(rt::Event::DEACTIVATE, Listener::bind(this, &Main::onDeactivate));
        app->removeEventListener(rt::Event::ACTIVATE, Listener::bind(this, &Main::onActivate));
    }
}

void Main::onAddedToStage(rt::Event&) { start(); }

void Main::start() {
    if (_started) return;
    _started = true;
    removeEventListener(rt::Event::ADDED_TO_STAGE, Listener::bind(this, &Main::onAddedToStage));
    if (auto* s = stage()) {
        s->scaleMode = "noScale";
        s->align = "TL";
        s->quality = "high";
    }
    if (auto* app = rt::Application::current())
        app->addEventListener(rt::Event::DEACTIVATE, Listener::bind(this, &Main::onDeactivate));
    // The runtime's pointer is already one touch point at a time.
#ifdef TP_HAS_GAME
    _game = std::make_shared<game::Game>();
    _handler = std::make_shared<game::MyHandler>(_game);
#endif
    if (_handler) platform::Platform::addHandler(_handler);
}

void Main::onDeactivate(rt::Event&) {
    if (auto* app = rt::Application::current()) {
        app->removeEventListener(rt::Event::DEACTIVATE, Listener::bind(this, &Main::onDeactivate));
        app->addEventListener(rt::Event::ACTIVATE, Listener::bind(this, &Main::onActivate));
    }
#ifdef TP_HAS_GAME
    if (_game) _game->pause();
#endif
    fw::Engine::setPause(true);
    platform::SceneManager::pause();
#ifdef TP_HAS_GAME
    game::SceneManager::pause();
#endif
}

void Main::onActivate(rt::Event&) {
    if (auto* app = rt::Application::current()) {
        app->addEventListener(rt::Event::DEACTIVATE, Listener::bind(this, &Main::onDeactivate));
        app->removeEventListener(rt::Event::ACTIVATE, Listener::bind(this, &Main::onActivate));
    }
#ifdef TP_HAS_GAME
    if (_game) _game->unpause();
#endif
    fw::Engine::setPause(false);
    platform::SceneManager::resume();
#ifdef TP_HAS_GAME
    game::SceneManager::resume();
#endif
}
