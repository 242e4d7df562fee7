#pragma once

#include <memory>

#include "runtime/display/Sprite.h"
#include "runtime/events/Event.h"

namespace platform {
class PlatformHandler;
}
namespace game {
class Game;
}

// Starts the game once the shell is up: builds the game's root and its handler, registers
// the handler with the shell, and pauses and resumes the game with the application's
// foreground.
class Main : public rt::Sprite {
public:
    Main();
    ~Main() override;

    // Called once Main is on the stage (at once when it already is).
    void start();
    bool started() const { return _started; }

    const std::shared_ptr<game::Game>& gameRoot() const { return _game; }
    const std::shared_ptr<platform::PlatformHandler>& handler() const { return _handler; }

    // What the runtime calls.
    void onAddedToStage(rt::Event& e);
    void onDeactivate(rt::Event& e);
    void onActivate(rt::Event& e);

private:
    void setForeground(bool active);

    std::shared_ptr<game::Game> _game;
    std::shared_ptr<platform::PlatformHandler> _handler;
    bool _started = false;
};
