#pragma once

#include <memory>

#include "runtime/display/MovieClip.h"

namespace game {

// The level's progress: a bar that fills step by step, a marker of the share the double
// mode adds, and the hourglass of the day's play time.
class ProgressBar : public rt::Sprite {
public:
    static constexpr double X = 800;
    static constexpr double Y = 15;

    ProgressBar();

    void init(double steps, double doubleSteps);
    // Out-of-range positions show an empty or a full bar.
    void update(double pos);
    // Its frames show the hourglass draining.
    const rt::MovieClipPtr& hourglass() const { return _hourglass; }
    void release();

    double steps() const { return _steps; }
    double position() const { return _position; }
    const rt::DisplayObjectPtr& bar() const { return _bar; }
    const rt::DisplayObjectPtr& doubleMarker() const { return _double; }

private:
    rt::MovieClipPtr _clip;
    rt::DisplayObjectPtr _bar;
    rt::DisplayObjectPtr _double;
    rt::MovieClipPtr _hourglass;
    double _steps = 1;
    double _stepSize = 1;
    double _doubleSteps = 1;
    double _position = 0;
};

using ProgressBarPtr = std::shared_ptr<ProgressBar>;

}  // namespace game
