#pragma once

namespace platform {

// The only way in which the shell drives the game. The game derives its handler from this
// class; every operation of the base does nothing.
class PlatformHandler {
public:
    virtual ~PlatformHandler() = default;
    // The game-frame screen has opened (after the daily-limit check).
    virtual void startGame() {}
    // The game-frame screen is being released.
    virtual void endGame() {}
    // Before the pause menu shows.
    virtual void pause() {}
    // After the global dispatcher has been resumed and the pause menu hidden.
    virtual void unpause() {}
    // After a successful progress upload and the memory-collection cycle that follows it.
    virtual void nextLevel() {}
    // After the shell has laid its layers out for a new window size, while the game frame is open.
    virtual void resize() {}
};

}  // namespace platform
