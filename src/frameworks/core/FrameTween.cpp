/*
 * Turns elapsed clock time into a frame number and sends the clip there. The constructor settles
 * the frame range, setSpan() keeps it as begin and change, and step() eases between them and hands
 * the result to show(). When a leg ends, step() turns round, starts another run, or finishes and
 * calls the callback.
 */
#include "frameworks/core/FrameTween.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frameworks/core/Easing.h"
#include "frameworks/utils/ClassUtil.h"

namespace fw {

TP_REGISTER_CLASS(fw::FrameTween);

FrameTween::FrameTween(std::shared_ptr<rt::FrameTarget> clip, std::int32_t startTime, std::int32_t duration,
                       int startFrame, int endFrame, bool bounce, std::int32_t loops, Ease ease, ArgsCallback callback,
                       rt::Value callbackArgs)
    : _clip(std::move(clip)),
      _startTime(startTime),
      _duration(std::max<std::int32_t>(0, duration)),
      _tween(ease ? ease : &Easing::linear),
      _callback(std::move(callback)),
      _callbackArgs(std::move(callbackArgs)),
      _bounce(bounce),
      _loops(loops) {
    const int last = _clip ? std::max(1, _clip->totalFrames()) : 1;
    if (startFrame < 1) startFrame = 1;
    if (endFrame < 1) endFrame = last;
    startFrame = std::min(startFrame, last);
    endFrame = std::min(endFrame, last);
    setSpan(startFrame, endFrame);
    if (_clip) _clip->gotoAndStop(startFrame);
}

// A forward run is one frame wider, so that its last frame gets its share of the time too.
void FrameTween::setSpan(double begin, double end) {
    _prop.begin = begin;
    _prop.end = end;
    _prop.change = end - begin;
    // Frames 1 to 5 get a change of 5: a linear run of 100 ms shows frame 3 at 50 ms (3.5 cut
    // down) and frame 5 from 80 ms on.
    if (_prop.change > 0) _prop.change += 1;
}

void FrameTween::show(double frame) {
    if (!_clip || !std::isfinite(frame)) return;
    frame = std::clamp(frame, -2147483648.0, 2147483647.0);
    _clip->gotoAndStop(static_cast<int>(std::trunc(frame)));
}

bool FrameTween::step(std::int32_t now) {
    if (_finished) return true;
    if (_watch.gone()) {
        rt::Trace::write("FrameTween: its clip is gone; the tween ends without its callback");
        _finished = true;
        return true;
    }
    std::int32_t elapsed =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(_startTime));
    if (elapsed < 0) return false;
    _time = elapsed;
    if (elapsed < _duration) {
        show(_tween(elapsed, _prop.begin, _prop.change, _duration));
        return false;
    }

    // A leg has ended; the next one starts where this one's overshoot leaves it.
    show(_prop.end);
    // now - (elapsed - duration), in the clock's wrapping arithmetic.
    const std::int32_t nextStart =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(_startTime) + static_cast<std::uint32_t>(_duration));
    // Turning round does not count as a run: the loop count rises only after the way back, when
    // the second swap has restored the original span. Two bouncing loops take four legs.
    if (_bounce) {
        setSpan(_prop.end, _prop.begin);
        if (!_bounceCurrent) {
            _bounceCurrent = true;
            _startTime = nextStart;
            return false;
        }
        _bounceCurrent = false;
    }
    ++_loopCount;
    if (_loops == 0 || _loopCount < _loops) {
        // A step ends at most one leg: with a duration of 100 ms, start 0 and a step at 250, the
        // start becomes 100, and the next step ends another leg.
        _startTime = nextStart;
        return false;
    }

    _finished = true;
    // Taken out after _finished is set, so that a step made from within the callback returns at
    // once.
    ArgsCallback callback = std::move(_callback);
    rt::Value args = _callbackArgs.isNullish() ? rt::Value() : std::move(_callbackArgs);
    callGuarded("FrameTween::step", callback, args);
    return true;
}

}  // namespace fw
