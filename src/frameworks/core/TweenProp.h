#pragma once

#include <string>

namespace fw {

// One moving property of a tween (the name is empty for a frame tween).
struct TweenProp {
    std::string name;
    double begin = 0;
    double end = 0;
    double change = 0;
};

}  // namespace fw
