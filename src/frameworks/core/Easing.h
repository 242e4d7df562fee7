#pragma once

namespace fw {

// The standard easing curves in (t, b, c, d) form: t elapsed, d duration (same unit),
// b begin value, c change.
struct Easing {
    static constexpr double BACK_OVERSHOOT = 1.70158;

    static double linear(double t, double b, double c, double d);
    static double quadIn(double t, double b, double c, double d);
    static double quadOut(double t, double b, double c, double d);
    static double quadInOut(double t, double b, double c, double d);
    // Overshoots the end by about 10 % before settling.
    static double backOut(double t, double b, double c, double d);
    static double backOutBy(double t, double b, double c, double d, double overshoot);
};

}  // namespace fw
