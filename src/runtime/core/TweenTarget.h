#pragma once

#include <memory>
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
    // A number for a property, found once so that a tween sets it each frame without
    // comparing names; -1 (the default) where names are to be used.
    virtual int tweenPropertyId(std::string_view) const { return -1; }
    // Sets the property of an id from tweenPropertyId.
    virtual void setTweenPropertyById(int, double) {}
    // Where a property that is a plain number lives, for a tween to write it directly and
    // then call tweenSlotsWritten() once for all it wrote; null for one with rules of its own.
    // The address holds as long as the target does.
    virtual double* tweenPropertySlot(int) { return nullptr; }
    virtual void tweenSlotsWritten() {}
    // Expires when the target is gone, for those that hold it by a plain pointer; a target
    // that is not held by shared pointers gives an empty one.
    virtual std::weak_ptr<const void> lifetime() const { return {}; }
};

// A clip with numbered frames from 1, which a frame tween plays.
class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual int totalFrames() const = 0;
    virtual int currentFrame() const = 0;
    virtual void gotoAndStop(int frame) = 0;
    // As TweenTarget::lifetime.
    virtual std::weak_ptr<const void> lifetime() const { return {}; }
};

// Tells whether a target held by a plain pointer is gone (never, for one that gave no
// lifetime); costs one read per question.
class TargetWatch {
public:
    TargetWatch() = default;
    explicit TargetWatch(std::weak_ptr<const void> life) : _life(std::move(life)), _watched(!_life.expired()) {}
    bool gone() const { return _watched && _life.expired(); }

private:
    std::weak_ptr<const void> _life;
    bool _watched = false;
};

}  // namespace rt
