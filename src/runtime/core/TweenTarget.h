#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace rt {

// Tells whether a target held by a plain pointer is gone (never, for one that gave no
// lifetime). Every target's destructor counts itself (targetEnded), so while no target
// has ended since the last question the answer is known without reading the lifetime's
// count, which lies in a cache line of its own: for ten thousand tweens a step a good share.
class TargetWatch {
public:
    TargetWatch() = default;
    // The count is read before the lifetime: a target that ends after this counts.
    explicit TargetWatch(std::weak_ptr<const void> life)
        : _life(std::move(life)), _seen(s_ended.load(std::memory_order_relaxed)), _watched(!_life.expired()) {}
    bool gone() const {
        if (!_watched) return false;
        const std::uint64_t ended = s_ended.load(std::memory_order_relaxed);
        if (ended == _seen) return false;
        if (_life.expired()) return true;
        _seen = ended;
        return false;
    }
    static void targetEnded() noexcept { s_ended.fetch_add(1, std::memory_order_relaxed); }

private:
    std::weak_ptr<const void> _life;
    mutable std::uint64_t _seen = 0;  // targets ended when _life was last seen alive
    bool _watched = false;
    inline static std::atomic<std::uint64_t> s_ended{0};
};

// Anything whose numeric properties a tween may move by name. Display objects offer x, y,
// scaleX, scaleY, rotation and alpha; other classes add their own.
class TweenTarget {
public:
    virtual ~TweenTarget() { TargetWatch::targetEnded(); }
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
    // that is not held by shared pointers gives an empty one. It must be the lifetime of
    // this target itself: its destructor is what tells the watches to look again.
    virtual std::weak_ptr<const void> lifetime() const { return {}; }
};

// A clip with numbered frames from 1, which a frame tween plays.
class FrameTarget {
public:
    virtual ~FrameTarget() { TargetWatch::targetEnded(); }
    virtual int totalFrames() const = 0;
    virtual int currentFrame() const = 0;
    virtual void gotoAndStop(int frame) = 0;
    // As TweenTarget::lifetime.
    virtual std::weak_ptr<const void> lifetime() const { return {}; }
};

}  // namespace rt
