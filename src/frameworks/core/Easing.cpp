/*
 * Each curve takes t = 0 to b and t = d to b + c; d must not be 0, since it is divided by, and t
 * is not limited to that range.
 */
#include "frameworks/core/Easing.h"

namespace fw {

double Easing::linear(double t, double b, double c, double d) { return c * t / d + b; }

double Easing::quadIn(double t, double b, double c, double d) {
    t /= d;
    return c * t * t + b;
}

double Easing::quadOut(double t, double b, double c, double d) {
    t /= d;
    return -c * t * (t - 2) + b;
}

double Easing::quadInOut(double t, double b, double c, double d) {
    // With d = 10, t = 5 becomes 1, where both halves meet at b + c / 2.
    t /= d / 2;
    if (t < 1) return c / 2 * t * t + b;
    t -= 1;
    return -c / 2 * (t * (t - 2) - 1) + b;
}

double Easing::backOut(double t, double b, double c, double d) { return backOutBy(t, b, c, d, BACK_OVERSHOOT); }

double Easing::backOutBy(double t, double b, double c, double d, double s) {
    t = t / d - 1;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}

}  // namespace fw
