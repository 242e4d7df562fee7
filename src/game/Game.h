#pragma once

#include "frameworks/core/Callbacks.h"
#include "platform/GameServices.h"

namespace game {

// The game's root: loads the level file and the sound catalogue at every game start, opens
// the level scene and steps it on the platform's game dispatcher.
class Game : public platform::IPlatformInterface {
public:
    Game();
    ~Game() override;

    void start();
    void stop();
    void nextLevel();
    void pause();
    void unpause();
    // The window changed size: the scene lays itself out again.
    void resize();

    bool initialised() const { return _initialised; }

    void release() override;
    void init() override {}
    void update(double elapsed) override;
    void onBack() override {}

private:
    void onLevelDataLoaded();
    void listen(bool on);

    bool _initialised = false;
    fw::FrameCallback _update;
};

}  // namespace game
