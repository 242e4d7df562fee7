#pragma once

namespace game {

// Game-wide constants.
struct Const {
    // Animals are drawn at three quarters of their artwork's size.
    static constexpr double SCALE_FACTOR = 0.75;
    // A tower height in layer pixels is shown in metres as height * SCALE_FACTOR * this.
    static constexpr double METRES_PER_PIXEL = 0.016;
    // The tower world's size in units: bubbles, the answer check, the tower's base and the
    // scroll are measured in it on every window, so that a round plays the same on any
    // shape; only the frame around it grows with the window.
    static constexpr double WORLD_WIDTH = 1024;
    static constexpr double WORLD_HEIGHT = 768;
};

}  // namespace game
