#pragma once

namespace fw {

// The standard easing curves in (t, b, c, d) form: t elapsed, d duration (same unit),
// b begin value, c change. Defined here so that a tween's step, which knows the common
// ones by address, has them inline.
struct Easing {
    static constexpr double BACK_OVERSHOOT = 1.70158;

    static double linear(double t, double b, double c, double d) { return c * t / d + b; }
    static double quadIn(double t, double b, double c, double d) {
        t /= d;
        return c * t * t + b;
    }
    static double quadOut(double t, double b, double c, double d) {
        t /= d;
        return -c * t * (t - 2) + b;
    }
    static double quadInOut(double t, double b, double c, double d) {
        t /= d / 2;
        if (t < 1) return c / 2 * t * t + b;
        t -= 1;
        return -c / 2 * (t * (t - 2) - 1) + b;
    }
    // Overshoots the end by about 10 % before settling.
    static double backOut(double t, double b, double c, double d) { return backOutBy(t, b, c, d, BACK_OVERSHOOT); }
    static double backOutBy(double t, double b, double c, double d, double overshoot) {
        t = t / d - 1;
        return c * (t * t * ((overshoot + 1) * t + overshoot) + 1) + b;
    }
};

}  // namespace fw
