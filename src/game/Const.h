#pragma once

namespace game {

// Game-wide constants.
struct Const {
    // Animals are drawn at three quarters of their artwork's size.
    static constexpr double SCALE_FACTOR = 0.75;
    // A tower height in layer pixels is shown in metres as height * SCALE_FACTOR * this.
    static constexpr double METRES_PER_PIXEL = 0.016;
};

}  // namespace game
