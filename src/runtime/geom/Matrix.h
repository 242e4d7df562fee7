#pragma once

#include "runtime/geom/Rectangle.h"

namespace rt {

// An affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix identity() { return {}; }
    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix rotationRadians(double radians);
    // The box a gradient spans: a unit gradient square (-819.2..819.2) mapped onto a
    // width x height box at (tx, ty), rotated about its centre.
    static Matrix gradientBox(double width, double height, double rotation = 0, double tx = 0, double ty = 0);

    // `inner` first, then `outer`.
    static Matrix product(const Matrix& inner, const Matrix& outer);
    // This map followed by `then`.
    void concat(const Matrix& then) { *this = product(*this, then); }
    void translate(double x, double y) {
        tx += x;
        ty += y;
    }
    void scale(double sx, double sy) { concat(scaling(sx, sy)); }
    void rotate(double radians) { concat(rotationRadians(radians)); }

    Matrix inverted() const;  // a singular map inverts to one that sends everything to 0
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }

    Point transformPoint(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Point deltaTransformPoint(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    // The axis-aligned box around the image of `r`.
    Rectangle transformRect(const Rectangle& r) const;

    friend bool operator==(const Matrix&, const Matrix&) = default;
};

}  // namespace rt
