#pragma once

#include <memory>

#include "platform/GameServices.h"

namespace game {

class Game;

// The game's side of the shell's handler: every call goes on to the game's root.
class MyHandler : public platform::PlatformHandler {
public:
    explicit MyHandler(std::shared_ptr<Game> game);

    void startGame() override;
    void endGame() override;
    void nextLevel() override;
    void pause() override;
    void unpause() override;
    void resize() override;
    void release();

private:
    std::shared_ptr<Game> _game;
};

}  // namespace game
