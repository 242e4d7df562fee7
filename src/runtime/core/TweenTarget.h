#pragma once

#include <string_view>

namespace rt {

// Anything whose numeric properties a tween may move by name. Display objects offer x, y,
// scaleX, scaleY, rotation and alpha; other classes add their own.
class TweenTarget {
public:
    virtual ~TweenTarget() = default;
    // NaN for a property the target does not have.
    virtual double getTweenProperty(std::string_view name) const = 0;
    // Does nothing for a property the target does not have.
    virtual void setTweenProperty(std::string_view name, double value) = 0;
};

// A clip with numbered frames from 1, which a frame tween plays.
class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual int totalFrames() const = 0;
    virtual int currentFrame() const = 0;
    virtual void gotoAndStop(int frame) = 0;
};

}  // namespace rt
