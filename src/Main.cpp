/*
 * Builds the game and its handler once this sprite is on the stage, then pauses and resumes them
 * with the application's foreground. Reaching the stage or a direct call leads to start(), whose
 * flag lets its body run once. From then on DEACTIVATE and ACTIVATE both end in setForeground(),
 * which switches the game, the engine and the two scene managers together.
 */
#include "Main.h"

#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/handler/PlatformHandler.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/app/Application.h"

// The game is built beside the shell; until it is in the tree the shell runs without one.
#include "game/Game.h"
#include "game/handler/MyHandler.h"
#include "game/scenes/SceneManager.h"

namespace {

using Listener = rt::EventDispatcher::Listener;

}  // namespace

Main::Main() { addEventListener(rt::Event::ADDED_TO_STAGE, Listener::bind(this, &Main::onAddedToStage)); }

// Which of the two listeners is registered depends on whether the application is in the
// foreground, so both are removed; they are bound to this object and must not outlast it.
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
    _game = std::make_shared<game::Game>();
    _handler = std::make_shared<game::MyHandler>(_game);
    if (_handler) platform::Platform::addHandler(_handler);
}

void Main::onDeactivate(rt::Event&) { setForeground(false); }

void Main::onActivate(rt::Event&) { setForeground(true); }

// Swaps the two listeners on each change, so that a second DEACTIVATE in a row finds no listener
// here and the game is not paused twice.
void Main::setForeground(bool active) {
    // Listens for the change back only.
    if (auto* app = rt::Application::current()) {
        const auto deactivate = Listener::bind(this, &Main::onDeactivate);
        const auto activate = Listener::bind(this, &Main::onActivate);
        if (active) {
            app->addEventListener(rt::Event::DEACTIVATE, deactivate);
            app->removeEventListener(rt::Event::ACTIVATE, activate);
        } else {
            app->removeEventListener(rt::Event::DEACTIVATE, deactivate);
            app->addEventListener(rt::Event::ACTIVATE, activate);
        }
    }
    if (_game) {
        if (active)
            _game->unpause();
        else
            _game->pause();
    }
    fw::Engine::setPause(!active);
    if (active)
        platform::SceneManager::resume();
    else
        platform::SceneManager::pause();
    if (active)
        game::SceneManager::resume();
    else
        game::SceneManager::pause();
}
