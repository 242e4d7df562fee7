#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frameworks/core/Callbacks.h"
#include "frameworks/core/Easing.h"
#include "frameworks/core/TweenProp.h"
#include "runtime/core/TweenTarget.h"
#include "runtime/display/DisplayObject.h"

namespace fw {

// A property tween: moves numeric properties of its target from their values when it
// starts to the end values of its record, on its dispatcher's clock (whole ms).
//
// The target is held by a shared pointer. One made from a plain pointer (see
// Dispatcher::addTween) owns nothing: a target that says when it is gone (a display
// object held by shared pointers) ends the tween, without its callback, once it is gone;
// for any other its owner must remove the tween before the target goes. One made from a
// shared pointer keeps the target alive until it ends.
class Tween {
public:
    Tween() = default;
    // `args`: a record of end values (anything else gives a tween of no properties).
    Tween(std::shared_ptr<rt::TweenTarget> clip, std::int32_t startTime, std::int32_t duration, const rt::Value& args,
          Ease ease, const ArgsCallback& callback, const rt::Value& callbackArgs);

    // Advances to clock value `now`. Returns true once the tween has ended: its callback has
    // then run, and the tween must be taken out of its list. After the callback has run the
    // tween touches nothing of itself, so the callback may even end the dispatcher.
    bool step(std::int32_t now) {
        // The frames between the first and the last, for properties written in place: the
        // steady work of a busy scene, kept inline.
        if (_laneCount >= 0 && !_watch.gone()) {
            const std::int32_t elapsed = elapsedAt(now);
            // 0 <= elapsed < duration in one comparison (the duration is never negative).
            if (static_cast<std::uint32_t>(elapsed) < static_cast<std::uint32_t>(_duration)) {
                _time = elapsed;
                writeLanes(curveAt(elapsed));
                return false;
            }
        }
        return stepFully(now);
    }

    rt::TweenTarget* clip() const { return _clip.get(); }
    bool finished() const { return _finished; }
    bool started() const { return _started; }
    const std::vector<TweenProp>& props() const { return _props; }

    // Makes this a fresh tween, as the constructor does, reusing its buffers.
    void reset(std::shared_ptr<rt::TweenTarget> clip, std::int32_t startTime, std::int32_t duration,
               const rt::Value& args, Ease ease, const ArgsCallback& callback, const rt::Value& callbackArgs);
    // Lets go of the target and the callback, keeping the buffers for reset().
    void recycle();
    // Member by member: a dispatcher's list swaps its entries each time it closes gaps.
    friend void swap(Tween& a, Tween& b) noexcept { a.swapWith(b); }

    // Sets every property that `args` names with a value other than undefined or null to
    // that value at once and stops moving it. Returns true when no property is left.
    bool removeProps(const rt::Value& args);
    // Ends the tween, unseen, once `watch` tells that the target is gone.
    void watchTarget(rt::TargetWatch watch) { _watch = std::move(watch); }

private:
    // Properties that are plain numbers of the target, written in place beside what each
    // step reads; a tween of more, or of any other kind, walks its props instead.
    static constexpr int kLanes = 4;
    void refreshLanes();
    bool stepFully(std::int32_t now);
    void swapWith(Tween& other) noexcept;
    std::int32_t elapsedAt(std::int32_t now) const {
        // The clock wraps: the difference is taken modulo 2^32.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(_startTime));
    }
    // The ease's curve from 0 to 1; the game's usual eases inline, any other through its pointer.
    double curveAt(std::int32_t elapsed) const {
        const double t = elapsed, d = _duration;
        if (_tween == &Easing::quadOut) return Easing::quadOut(t, 0, 1, d);
        if (_tween == &Easing::quadInOut) return Easing::quadInOut(t, 0, 1, d);
        if (_tween == &Easing::linear) return Easing::linear(t, 0, 1, d);
        return _tween(t, 0, 1, d);
    }
    void writeLanes(double curve) {
        bool written = false;
        const int n = _laneCount;
#pragma GCC unroll 4
        for (int i = 0; i < n; ++i) {
            const Lane& lane = _lanes[i];
            const double v = lane.begin + lane.change * curve;
            double* slot = lane.slot;
            if (*slot == v) continue;
            *slot = v;
            written = true;
        }
        if (!written) return;
        // A display object's mark is inline: a call per target per step was a fifth of the walk.
        if (_displayTarget)
            static_cast<rt::DisplayObject*>(_clip.get())->tweenSlotsWritten();
        else
            _clip->tweenSlotsWritten();
    }

    // What each step reads first, together in the entry's first cache line; its lanes in
    // the next; the rest after.
    std::int32_t _startTime = 0;
    std::int32_t _duration = 0;
    std::int32_t _time = 0;
    bool _started = false;
    bool _finished = false;
    std::int8_t _laneCount = -1;  // -1: not started, ended, or walk _props
    bool _displayTarget = false;  // with lanes: the target is a display object
    Ease _tween = nullptr;
    std::shared_ptr<rt::TweenTarget> _clip;
    rt::TargetWatch _watch;
    // Each lane's three together: a two-property tween reads 48 bytes of them, not three arrays.
    struct Lane {
        double* slot = nullptr;
        double begin = 0;
        double change = 0;
    };
    Lane _lanes[kLanes];
    std::vector<TweenProp> _props;
    ArgsCallback _callback;
    rt::Value _callbackArgs;
};

}  // namespace fw
