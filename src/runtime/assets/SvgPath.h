#pragma once

#include <string_view>
#include <vector>

#include "runtime/geom/Matrix.h"

namespace rt {

// An outline in absolute coordinates: moves, lines, cubic curves and closes.
struct SvgPath {
    enum class Op { Move, Line, Cubic, Close };
    struct Cmd {
        Op op;
        Point p[3];  // Line/Move: p[0]; Cubic: two controls, then the end
    };
    std::vector<Cmd> cmds;

    void moveTo(Point p) { cmds.push_back({Op::Move, {p}}); }
    void lineTo(Point p) { cmds.push_back({Op::Line, {p}}); }
    void cubicTo(Point c1, Point c2, Point p) { cmds.push_back({Op::Cubic, {c1, c2, p}}); }
    void close() { cmds.push_back({Op::Close, {}}); }
    bool empty() const { return cmds.empty(); }

    // Path data ("M10 10 h5 a2 2 0 0 1 4 4 z"): every command of the format, arcs as
    // curves. Parsing stops at the first error, keeping what came before; `ok` says
    // whether all of it was read.
    static SvgPath parse(std::string_view data, bool* ok = nullptr);
    // rx, ry as the element gives them (0: square corners).
    static SvgPath rect(double x, double y, double w, double h, double rx, double ry);
    static SvgPath ellipse(double cx, double cy, double rx, double ry);
    // "x,y x,y ..." points; closed for a polygon.
    static SvgPath poly(std::string_view points, bool closed);

    void transform(const Matrix& m);
    // Bounds of the outline (curves by their control points' hull, tight enough for
    // bounding-box gradients).
    Rectangle bounds() const;
};

// A transform attribute ("translate(10) rotate(45 5 5) matrix(...)"); identity for what
// cannot be read, `ok` false then.
Matrix parseSvgTransform(std::string_view text, bool* ok = nullptr);

// Numbers separated by blanks and commas.
std::vector<double> parseSvgNumbers(std::string_view text);

}  // namespace rt
