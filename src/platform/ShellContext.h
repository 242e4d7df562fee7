#pragma once

#include "frameworks/core/Context.h"

namespace platform {

// One run of the shell: what the facades (Platform, the screen and popup managers, the
// frame loop, the player list, the sign-in, the daily limit, the pools, the rasteriser's
// cache, the game's own managers) hold between frames. Main, the automatic player and each
// test make one; it is current while it lives, and its end leaves nothing of that run
// behind: screen released, layers and trace line off the stage, listeners removed.
class ShellContext {
public:
    ShellContext() = default;
    ~ShellContext();
    ShellContext(const ShellContext&) = delete;
    ShellContext& operator=(const ShellContext&) = delete;

    fw::Context& states() { return _states; }

private:
    fw::Context _states;
};

}  // namespace platform
