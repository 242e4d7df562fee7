#pragma once

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace fw {

// Four edge values. As anchors, an edge that is not a number is free.
struct UIStyleRect {
    static constexpr double UNSET = std::numeric_limits<double>::quiet_NaN();

    double left = 0, right = 0, top = 0, bottom = 0;

    UIStyleRect() = default;
    // One value: all four edges; two or more: top, right, bottom, left, missing ones 0.
    UIStyleRect(std::initializer_list<double> values) { assign(values.begin(), values.size()); }
    explicit UIStyleRect(const std::vector<double>& values) { assign(values.data(), values.size()); }

    void update(double aTop = 0, double aRight = 0, double aBottom = 0, double aLeft = 0) {
        top = aTop;
        right = aRight;
        bottom = aBottom;
        left = aLeft;
    }
    void updateAll(double value = 0) { update(value, value, value, value); }
    void copyFrom(const UIStyleRect& other) { *this = other; }

    static bool isSet(double edge) { return !std::isnan(edge); }

private:
    void assign(const double* v, std::size_t n) {
        if (n == 1) {
            updateAll(v[0]);
            return;
        }
        update(n > 0 ? v[0] : 0, n > 1 ? v[1] : 0, n > 2 ? v[2] : 0, n > 3 ? v[3] : 0);
    }
};

}  // namespace fw
