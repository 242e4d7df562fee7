#pragma once

#include <string>

namespace fw {

// One moving property of a tween (the name is empty for a frame tween).
struct TweenProp {
    std::string name;
    double begin = 0;
    double end = 0;
    double change = 0;
    int id = -1;  // the target's number for the property (TweenTarget::tweenPropertyId), or -1
};

}  // namespace fw
