#pragma once

#include <cstdint>
#include <memory>

#include "frameworks/core/Callbacks.h"
#include "frameworks/core/TweenProp.h"
#include "runtime/core/TweenTarget.h"

namespace fw {

// Plays a clip's numbered frames from a start frame to an end frame over a duration,
// optionally there and back (bounce), `loops` runs (0: endless). The clip is held as a
// Tween holds its target.
class FrameTween {
public:
    FrameTween() = default;
    // Frames from 1: a start frame below 1 becomes 1, an end frame below 1 the last frame,
    // both limited to the last frame. The clip goes to the start frame at once.
    FrameTween(std::shared_ptr<rt::FrameTarget> clip, std::int32_t startTime, std::int32_t duration, int startFrame,
               int endFrame, bool bounce, std::int32_t loops, Ease ease, ArgsCallback callback, rt::Value callbackArgs);

    // As Tween::step.
    bool step(std::int32_t now);
    // As Tween::watchTarget.
    void watchTarget(rt::TargetWatch watch) { _watch = std::move(watch); }

    rt::FrameTarget* clip() const { return _clip.get(); }
    bool finished() const { return _finished; }
    const TweenProp& prop() const { return _prop; }
    std::int32_t loopCount() const { return _loopCount; }
    bool bounceCurrent() const { return _bounceCurrent; }

private:
    void setSpan(double begin, double end);
    void show(double frame);

    std::shared_ptr<rt::FrameTarget> _clip;
    rt::TargetWatch _watch;
    std::int32_t _startTime = 0;
    std::int32_t _duration = 0;
    std::int32_t _time = 0;
    Ease _tween = nullptr;
    ArgsCallback _callback;
    rt::Value _callbackArgs;
    TweenProp _prop;
    bool _bounce = false;
    bool _bounceCurrent = false;
    std::int32_t _loops = 1;
    std::int32_t _loopCount = 0;
    bool _finished = false;
};

}  // namespace fw
