#pragma once

#include "platform/scenes/BaseScene.h"

namespace platform {

// The screen that hosts the game: opening it ties the local store to the player, checks
// the day's play time and starts the game; releasing it ends the game.
class GameScene : public BaseScene {
public:
    GameScene();
    void release() override;
    // The back action pauses the game under the pause menu (Resume, Quit to the player list).
    void onBack() override;
    void resize() override;

private:
    bool _released = false;
};

}  // namespace platform
