/*
 * Turns SVG path data, basic shapes and transform lists into move, line, cubic and close commands
 * and matrices. Text goes through one cursor-based Scanner, shared by SvgPath::parse() and
 * parseSvgNumbers(), which in turn serves poly() and parseSvgTransform(). Quadratic curves and
 * elliptical arcs are rewritten as cubics while parsing, so code that works on a finished path,
 * such as transform() and bounds(), needs no case for them. On bad input parse() keeps the
 * commands read so far, whereas parseSvgTransform() falls back to the identity; both report it
 * through `ok`.
 */
#include "runtime/assets/SvgPath.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace rt {

namespace {

// Reads numbers and flags from path data.
class Scanner {
public:
    explicit Scanner(std::string_view s) : _s(s) {}

    void skipSeparators() {
        while (_i < _s.size() && (std::isspace(static_cast<unsigned char>(_s[_i])) || _s[_i] == ',')) ++_i;
    }
    bool atEnd() {
        skipSeparators();
        return _i >= _s.size();
    }
    // Only looks at the first character, so a lone '-' passes here and is then turned down by
    // number().
    bool atNumber() {
        skipSeparators();
        if (_i >= _s.size()) return false;
        char c = _s[_i];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    char peek() {
        skipSeparators();
        return _i < _s.size() ? _s[_i] : '\0';
    }
    // Has no bounds check: call it only after atEnd() or peek() has shown that a character is
    // left.
    char take() { return _s[_i++]; }

    // Reads the longest number at the cursor, with no separator needed after it: "10-5" gives 10
    // and -5, and "1.5.5" gives 1.5 and .5, because a second dot ends the number. Without any
    // digit the cursor goes back to where the number began. A value too large for a double, such
    // as 1e999, counts as a failure too.
    bool number(double& out) {
        skipSeparators();
        std::size_t start = _i;
        if (_i < _s.size() && (_s[_i] == '+' || _s[_i] == '-')) ++_i;
        bool digits = false, dot = false;
        while (_i < _s.size()) {
            char c = _s[_i];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                digits = true;
            } else if (c == '.' && !dot) {
                dot = true;
            } else {
                break;
            }
            ++_i;
        }
        if (!digits) {
            _i = start;
            return false;
        }
        if (_i < _s.size() && (_s[_i] == 'e' || _s[_i] == 'E')) {
            // An 'e' belongs to the number only if digits follow, perhaps after a sign. Otherwise
            // the cursor returns to it: "2em" reads as 2 and leaves "em".
            std::size_t save = _i++;
            if (_i < _s.size() && (_s[_i] == '+' || _s[_i] == '-')) ++_i;
            if (_i < _s.size() && std::isdigit(static_cast<unsigned char>(_s[_i]))) {
                while (_i < _s.size() && std::isdigit(static_cast<unsigned char>(_s[_i]))) ++_i;
            } else {
                _i = save;
            }
        }
        // Copied because strtod needs a terminating zero, which a string_view does not promise.
        std::string text(_s.substr(start, _i - start));
        out = std::strtod(text.c_str(), nullptr);
        return std::isfinite(out);
    }
    // An arc flag: a single 0 or 1, which may stand right against the next number.
    bool flag(bool& out) {
        // Takes exactly one character, where number() would take the whole run: "0110" after the
        // rotation is flag 0, flag 1, then x = 10.
        skipSeparators();
        if (_i >= _s.size() || (_s[_i] != '0' && _s[_i] != '1')) return false;
        out = _s[_i++] == '1';
        return true;
    }

private:
    std::string_view _s;
    std::size_t _i = 0;
};

// An elliptical arc from `p0` as cubic curves (the endpoint form turned to centre form).
void arcTo(SvgPath& path, Point p0, double rx, double ry, double angleDeg, bool large, bool sweep, Point p) {
    // Coinciding ends leave the ellipse undetermined, so nothing is drawn. A zero radius gives a
    // straight line.
    if (p0 == p) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(p);
        return;
    }
    double phi = angleDeg * std::numbers::pi / 180, cs = std::cos(phi), sn = std::sin(phi);
    double dx = (p0.x - p.x) / 2, dy = (p0.y - p.y) / 2;
    // Half the vector between the ends, turned into the ellipse's own axes, where the rotation
    // drops out of the equations.
    double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to span both ends are enlarged in proportion until they just do. From (0,0)
    // to (10,0) with radius 1, lambda is 25, so both radii become 5 and the centre falls at (5,0).
    if (lambda > 1) {
        double k = std::sqrt(lambda);
        rx *= k;
        ry *= k;
    }
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // When the radii only just fit, rounding can push the quotient slightly below zero; the max
    // keeps the square root from giving NaN.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses of this size pass through both ends, with centres on opposite sides of the
    // chord. The sign picks the one that suits the two flags.
    if (large == sweep) coef = -coef;
    double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
    double cx = cs * cx1 - sn * cy1 + (p0.x + p.x) / 2, cy = sn * cx1 + cs * cy1 + (p0.y + p.y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    double t1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    // The signed angle from start to end as seen from the centre, at first the shorter way round.
    // The lines below add or take a full turn when its direction disagrees with `sweep`: 90
    // degrees without sweep becomes -270, drawn in three segments.
    double dt = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
    if (sweep && dt < 0) dt += 2 * std::numbers::pi;
    // One cubic covers at most a quarter turn, which keeps the error small. The 1e-9 absorbs
    // rounding, so that a half circle gets two segments and not three.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(dt) / (std::numbers::pi / 2) - 1e-9)));
    double step = dt / segments, k = 4.0 / 3 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        double a = t1 + i * step, b = a + step;
        // Controls: the tangent at each end, scaled by k.
        double ax = rx * std::cos(a), ay = ry * std::sin(a), bx = rx * std::cos(b), by = ry * std::sin(b);
        double tax = -rx * std::sin(a), tay = ry * std::cos(a), tbx = -rx * std::sin(b), tby = ry * std::cos(b);
        auto map = [&](double ex, double ey) { return Point{cs * ex - sn * ey + cx, sn * ex + cs * ey + cy}; };
        Point q1 = map(ax + k * tax, ay + k * tay);
        Point q2 = map(bx - k * tbx, by - k * tby);
        // The last segment ends on the given point itself rather than the computed one, so that
        // the next command joins without a gap.
        Point end = i == segments - 1 ? p : map(bx, by);
        path.cubicTo(q1, q2, end);
    }
}

}  // namespace

// Each turn of the loop runs one command with one set of operands. `cmd` survives the turn, so
// operands without a new letter repeat it: "L 1 2 3 4" draws two lines. Parsing stops at the first
// error, and the path then holds the commands completed before it. Empty data is a valid, empty
// path.
SvgPath SvgPath::parse(std::string_view data, bool* ok) {
    SvgPath path;
    Scanner sc(data);
    Point cur{0, 0}, start{0, 0}, lastCtrl{0, 0};
    char lastCmd = 0;
    bool good = true;
    char cmd = 0;
    while (!sc.atEnd()) {
        char c = sc.peek();
        if (std::isalpha(static_cast<unsigned char>(c))) {
            // A letter replaces the command even if it is unknown; the switch then rejects it.
            cmd = sc.take();
        } else if (!cmd || !sc.atNumber()) {
            good = false;
            break;
        }
        // After a move, further pairs are lines.
        bool rel = std::islower(static_cast<unsigned char>(cmd));
        char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
        auto rd = [&](double& v) { return sc.number(v); };
        // Relative operands are added to `cur`, which must therefore change only after all points
        // of a command are converted. At the start `cur` is (0,0), so a leading 'm' acts like 'M'.
        auto abs = [&](double x, double y) { return rel ? Point{cur.x + x, cur.y + y} : Point{x, y}; };
        bool read = true;
        switch (up) {
            case 'Z':
                path.close();
                // Drawing goes on from the start of the closed subpath. Clearing `cmd` makes bare
                // numbers after a close an error, since a close takes no operands to repeat.
                cur = start;
                cmd = 0;
                break;
            case 'M': {
                double x, y;
                if (!(rd(x) && rd(y))) {
                    read = false;
                    break;
                }
                cur = start = abs(x, y);
                path.moveTo(cur);
                cmd = rel ? 'l' : 'L';
                break;
            }
            case 'L': {
                double x, y;
                if (!(rd(x) && rd(y))) {
                    read = false;
                    break;
                }
                cur = abs(x, y);
                path.lineTo(cur);
                break;
            }
            case 'H': {
                double x;
                if (!rd(x)) {
                    read = false;
                    break;
                }
                cur = {rel ? cur.x + x : x, cur.y};
                path.lineTo(cur);
                break;
            }
            case 'V': {
                double y;
                if (!rd(y)) {
                    read = false;
                    break;
                }
                cur = {cur.x, rel ? cur.y + y : y};
                path.lineTo(cur);
                break;
            }
            case 'C': {
                double v[6];
                for (double& d : v)
                    if (!rd(d)) {
                        read = false;
                        break;
                    }
                // The break inside the loop leaves only the loop, so the failure is tested again
                // to leave the case before unread values are used.
                if (!read) break;
                Point c1 = abs(v[0], v[1]), c2 = abs(v[2], v[3]), p = abs(v[4], v[5]);
                path.cubicTo(c1, c2, p);
                lastCtrl = c2;
                cur = p;
                break;
            }
            case 'S': {
                double v[4];
                for (double& d : v)
                    if (!rd(d)) {
                        read = false;
                        break;
                    }
                if (!read) break;
                char lc = static_cast<char>(std::toupper(static_cast<unsigned char>(lastCmd)));
                // The first control mirrors the previous curve's second one about the current
                // point, for a smooth join: with `cur` (10,10) and `lastCtrl` (8,6) it is (12,14).
                // After anything but a cubic, `lastCtrl` is stale and the current point is used.
                Point c1 = (lc == 'C' || lc == 'S') ? Point{2 * cur.x - lastCtrl.x, 2 * cur.y - lastCtrl.y} : cur;
                Point c2 = abs(v[0], v[1]), p = abs(v[2], v[3]);
                path.cubicTo(c1, c2, p);
                lastCtrl = c2;
                cur = p;
                break;
            }
            case 'Q':
            case 'T': {
                Point q;
                double v[4];
                if (up == 'Q') {
                    for (int i = 0; i < 4; ++i)
                        if (!rd(v[i])) {
                            read = false;
                            break;
                        }
                    if (!read) break;
                    q = abs(v[0], v[1]);
                    // The end point moves to the front, where the 'T' branch also reads it, so
                    // that both share the code below.
                    v[0] = v[2];
                    v[1] = v[3];
                } else {
                    if (!(rd(v[0]) && rd(v[1]))) {
                        read = false;
                        break;
                    }
                    char lc = static_cast<char>(std::toupper(static_cast<unsigned char>(lastCmd)));
                    q = (lc == 'Q' || lc == 'T') ? Point{2 * cur.x - lastCtrl.x, 2 * cur.y - lastCtrl.y} : cur;
                }
                Point p = abs(v[0], v[1]);
                // The exact cubic for a quadratic has its controls two thirds of the way from each
                // end to `q`. From (0,0) to (6,0) with q = (3,3) they are (2,2) and (4,2).
                path.cubicTo({cur.x + 2.0 / 3 * (q.x - cur.x), cur.y + 2.0 / 3 * (q.y - cur.y)},
                             {p.x + 2.0 / 3 * (q.x - p.x), p.y + 2.0 / 3 * (q.y - p.y)}, p);
                // Keeps the quadratic control and not a cubic one, because that is the point a
                // following 'T' mirrors.
                lastCtrl = q;
                cur = p;
                break;
            }
            case 'A': {
                double rx, ry, rot, x, y;
                bool large, sweep;
                if (!(rd(rx) && rd(ry) && rd(rot) && sc.flag(large) && sc.flag(sweep) && rd(x) && rd(y))) {
                    read = false;
                    break;
                }
                Point p = abs(x, y);
                arcTo(path, cur, rx, ry, rot, large, sweep, p);
                cur = p;
                break;
            }
            default: read = false; break;
        }
        if (!read) {
            good = false;
            break;
        }
        lastCmd = up == 'M' ? 'M' : up;
    }
    if (ok) *ok = good;
    return path;
}

SvgPath SvgPath::rect(double x, double y, double w, double h, double rx, double ry) {
    SvgPath p;
    // Written as a negated comparison so that NaN, as well as zero and negative sizes, gives an
    // empty path.
    if (!(w > 0) || !(h > 0)) return p;
    // A radius can take at most half a side: for w = 10, rx = 8 becomes 5 and the two corners meet
    // in the middle. If either radius is 0, all corners are square.
    rx = std::clamp(rx, 0.0, w / 2);
    ry = std::clamp(ry, 0.0, h / 2);
    if (rx == 0 || ry == 0) {
        p.moveTo({x, y});
        p.lineTo({x + w, y});
        p.lineTo({x + w, y + h});
        p.lineTo({x, y + h});
        p.close();
        return p;
    }
    // Equals 4/3 * tan(pi/8), the control length for a quarter circle of radius 1, and the same
    // value arcTo() computes for a quarter turn.
    constexpr double K = 0.5522847498307936;
    double kx = rx * K, ky = ry * K, r = x + w, b = y + h;
    p.moveTo({x + rx, y});
    p.lineTo({r - rx, y});
    p.cubicTo({r - rx + kx, y}, {r, y + ry - ky}, {r, y + ry});
    p.lineTo({r, b - ry});
    p.cubicTo({r, b - ry + ky}, {r - rx + kx, b}, {r - rx, b});
    p.lineTo({x + rx, b});
    p.cubicTo({x + rx - kx, b}, {x, b - ry + ky}, {x, b - ry});
    p.lineTo({x, y + ry});
    p.cubicTo({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y});
    p.close();
    return p;
}

// Four quarter curves starting and ending at the rightmost point. A radius that is zero, negative
// or NaN gives an empty path.
SvgPath SvgPath::ellipse(double cx, double cy, double rx, double ry) {
    SvgPath p;
    if (!(rx > 0) || !(ry > 0)) return p;
    constexpr double K = 0.5522847498307936;
    double kx = rx * K, ky = ry * K;
    p.moveTo({cx + rx, cy});
    p.cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    p.cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    p.cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    p.cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    p.close();
    return p;
}

SvgPath SvgPath::poly(std::string_view points, bool closed) {
    SvgPath p;
    std::vector<double> v = parseSvgNumbers(points);
    // Testing i + 1 drops an unpaired last number, so "0,0 10,0 5" makes two points, and also
    // copes with an empty list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        if (i == 0)
            p.moveTo({v[0], v[1]});
        else
            p.lineTo({v[i], v[i + 1]});
    }
    if (closed && !p.empty()) p.close();
    return p;
}

// Moving the control points is enough, since an affine map of a cubic's controls gives the mapped
// curve.
void SvgPath::transform(const Matrix& m) {
    if (m.isIdentity()) return;
    for (auto& c : cmds)
        for (auto& p : c.p) p = m.transformPoint(p);
}

// The box around all end and control points. It contains the path but can be larger: a cubic from
// (0,0) to (10,0) with controls (0,10) and (10,10) gives height 10, though the curve reaches only
// 7.5.
Rectangle SvgPath::bounds() const {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& c : cmds) {
        // Only the points an operation uses are counted; the unused entries of a command would
        // pull the box towards places the path never visits.
        int n = c.op == Op::Cubic ? 3 : c.op == Op::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, c.p[i].x);
            y0 = std::min(y0, c.p[i].y);
            x1 = std::max(x1, c.p[i].x);
            y1 = std::max(y1, c.p[i].y);
        }
    }
    // With no points the limits are still infinite and reversed, which gives an empty rectangle. A
    // single point gives one of zero size at that point.
    if (!(x1 >= x0)) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Reads up to the first thing that is not a number and reports no error for the rest: "1,2 x 3"
// gives 1 and 2.
std::vector<double> parseSvgNumbers(std::string_view text) {
    std::vector<double> out;
    Scanner sc(text);
    double v;
    while (sc.number(v)) out.push_back(v);
    return out;
}

Matrix parseSvgTransform(std::string_view text, bool* ok) {
    Matrix total;
    bool good = true;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ',')) ++i;
        if (i >= text.size()) break;
        std::size_t open = text.find('(', i), close = text.find(')', i);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
            good = false;
            break;
        }
        std::string name(text.substr(i, open - i));
        // Allows blanks between a name and its bracket, as in "rotate (45)".
        name.erase(std::remove_if(name.begin(), name.end(),
                                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   name.end());
        std::vector<double> a = parseSvgNumbers(text.substr(open + 1, close - open - 1));
        Matrix m;
        constexpr double DEG = std::numbers::pi / 180;
        if (name == "matrix" && a.size() == 6) {
            m = {a[0], a[1], a[2], a[3], a[4], a[5]};
        } else if (name == "translate" && !a.empty()) {
            m = Matrix::translation(a[0], a.size() > 1 ? a[1] : 0);
        } else if (name == "scale" && !a.empty()) {
            // A single factor scales both axes alike, while a single translate value above leaves
            // y at 0.
            m = Matrix::scaling(a[0], a.size() > 1 ? a[1] : a[0]);
        } else if (name == "rotate" && !a.empty()) {
            m = Matrix::rotationRadians(a[0] * DEG);
            if (a.size() == 3) {
                // Moves the given centre to the origin, turns, and moves it back; product()
                // applies its first argument first. For "rotate(90,5,5)" the point (5,5) stays
                // where it is.
                m = Matrix::product(Matrix::product(Matrix::translation(-a[1], -a[2]), m),
                                    Matrix::translation(a[1], a[2]));
            }
        } else if (name == "skewX" && a.size() == 1) {
            m = {1, 0, std::tan(a[0] * DEG), 1, 0, 0};
        } else if (name == "skewY" && a.size() == 1) {
            m = {1, std::tan(a[0] * DEG), 0, 1, 0, 0};
        } else {
            // Scanning goes on, but one unknown name or wrong operand count discards the whole
            // list in the end.
            good = false;
        }
        // Listed left to right, the leftmost is applied last.
        total = Matrix::product(m, total);
        i = close + 1;
    }
    if (ok) *ok = good;
    return good ? total : Matrix{};
}

}  // namespace rt
