/*
 * Records drawing calls as one growing list of path operations and replays them through cairo to
 * paint or to test a point. Fills and strokes are primitives that refer to index ranges of that
 * list, so the same operations can serve both. One fill and one line style can be open at a time;
 * strokes finished while a fill is open wait in _pendingLines, so that they come after it. Bounds
 * grow as calls arrive, and each change raises the version and invalidates the owner.
 */
#include "runtime/display/Graphics.h"

#include <algorithm>
#include <cmath>

#include "runtime/display/DisplayObject.h"

namespace rt {

namespace {

constexpr double KAPPA = 0.5522847498307936;  // cubic handle length for a quarter circle

// Used only for geometry questions, which do not depend on the surface size, so one pixel is
// enough. All callers share the context and must set the matrix, path and line settings they rely
// on.
cairo_t* scratchContext() {
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return cr;
}

// Extremes of one coordinate of a cubic over t in (0, 1).
template <class F>
void cubicExtrema(double p0, double p1, double p2, double p3, F&& at) {
    // Coefficients of the derivative divided by 3. For 0, 1, 1, 0 they are a = 0, b = -2, c = 1,
    // which takes the linear branch below and gives t = 0.5.
    double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
    auto consider = [&](double t) {
        if (t > 0 && t < 1) at(t);
    };
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) consider(-c / b);
        return;
    }
    double disc = b * b - 4 * a * c;
    // With no real root the coordinate runs one way only, and the end points are its extremes.
    if (disc < 0) return;
    double r = std::sqrt(disc);
    consider((-b + r) / (2 * a));
    consider((-b - r) / (2 * a));
}

}  // namespace

void Graphics::changed() {
    ++_version;
    if (_owner) _owner->invalidate();
}

void Graphics::push(Op op, std::initializer_list<double> v) {
    PathOp p{op, {}};
    // The values must fit the fixed array in PathOp; a cubic brings the most, six.
    std::copy(v.begin(), v.end(), p.v);
    _ops.push_back(p);
    changed();
}

void Graphics::extend(double x, double y) {
    _x0 = std::min(_x0, x);
    _y0 = std::min(_y0, y);
    _x1 = std::max(_x1, x);
    _y1 = std::max(_y1, y);
    _sx0 = std::min(_sx0, x - _halfWidth);
    _sy0 = std::min(_sy0, y - _halfWidth);
    _sx1 = std::max(_sx1, x + _halfWidth);
    _sy1 = std::max(_sy1, y + _halfWidth);
}

void Graphics::extendCubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
    extend(x0, y0);
    extend(x3, y3);
    auto point = [&](double t) {
        double u = 1 - t;
        double bx = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
        double by = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
        extend(bx, by);
    };
    // Only points on the curve count, since control points may lie well outside it: coordinates 0,
    // 1, 1, 0 peak at 0.75, not at 1.
    cubicExtrema(x0, x1, x2, x3, point);
    cubicExtrema(y0, y1, y2, y3, point);
}

bool Graphics::openLine(Primitive& p) const {
    if (_line < 0) return false;
    // The start point is kept beside the range because the range may begin in the middle of a
    // path, without a move of its own.
    p = Primitive{-1, _line, _lineBegin, _ops.size(), _lineStartX, _lineStartY};
    // A range of nothing but moves draws no stroke and is not worth a primitive.
    for (std::size_t i = _lineBegin; i < _ops.size(); ++i)
        if (_ops[i].op != Op::Move) return true;
    return false;
}

void Graphics::restartLine() {
    _lineBegin = _ops.size();
    _lineStartX = _penX;
    _lineStartY = _penY;
}

void Graphics::flushLine() {
    Primitive p;
    // While a fill is open its stroke has to wait, or it would be painted before the fill and be
    // covered by it.
    if (openLine(p)) (_fill >= 0 ? _pendingLines : _prims).push_back(p);
    restartLine();
}

void Graphics::flushFill() {
    // Without an open fill the running stroke is left alone and goes on growing.
    if (_fill < 0) return;
    if (_ops.size() > _fillBegin) _prims.push_back(Primitive{_fill, -1, _fillBegin, _ops.size(), 0, 0});
    // Must be reset before flushLine() below, which would otherwise put the last stroke back among
    // the pending ones. The final order is the fill, the waiting strokes, then the stroke still
    // running.
    _fill = -1;
    // Strokes drawn with this fill go over it.
    for (auto& p : _pendingLines) _prims.push_back(p);
    _pendingLines.clear();
    flushLine();
}

void Graphics::lineStyle(double thickness, std::uint32_t color, double alpha, LineCaps caps, LineJoints joints,
                         double miterLimit) {
    // Ends the current stroke while _line still names the old style.
    flushLine();
    changed();
    // Written this way round so that NaN, like a negative thickness, turns the line off. Zero
    // remains a line, drawn as a hairline by setLine().
    if (!(thickness >= 0)) {
        _line = -1;
        _halfWidth = 0;
        return;
    }
    _lines.push_back(Line{std::min(thickness, 255.0), color & 0xFFFFFF, std::clamp(alpha, 0.0, 1.0), caps, joints,
                          miterLimit, nullptr});
    _line = static_cast<int>(_lines.size()) - 1;
    restartLine();
    _halfWidth = _lines.back().thickness / 2;
    // A mitred corner can reach the half width times the limit from its vertex. For a thickness of
    // 10 and a limit of 3 that is 15, of which 10 lie beyond the half width and are noted here.
    if (joints == LineJoints::Miter)
        _overshoot = std::max(_overshoot, _halfWidth * (std::clamp(_lines.back().miterLimit, 1.0, 100.0) - 1));
}

void Graphics::lineGradientStyle(const GradientStyle& gradient) {
    if (_line < 0) return;
    // Finished strokes refer to their style by index, so the gradient goes into a new entry;
    // changing the old one would recolour them. The copy also survives the vector growing.
    Line l = _lines[_line];
    flushLine();
    l.gradient = std::make_shared<GradientStyle>(gradient);
    _lines.push_back(l);
    _line = static_cast<int>(_lines.size()) - 1;
    restartLine();
    changed();
}

void Graphics::beginFill(std::uint32_t color, double alpha) {
    // Starting a fill ends the one before it.
    flushFill();
    _fills.push_back(Fill{color & 0xFFFFFF, std::clamp(alpha, 0.0, 1.0), nullptr, _evenOdd});
    _fill = static_cast<int>(_fills.size()) - 1;
    _fillBegin = _ops.size();
    // The fill's range opens with a move to the pen, so a lineTo() that follows directly has a
    // starting point.
    push(Op::Move, {_penX, _penY});
}

void Graphics::beginGradientFill(GradientType type, std::vector<std::uint32_t> colors, std::vector<double> alphas,
                                 std::vector<double> ratios, const Matrix& matrix, SpreadMethod spread,
                                 double focalPointRatio) {
    GradientStyle g{type, std::move(colors), std::move(alphas), std::move(ratios), matrix, spread, focalPointRatio};
    beginGradientFill(g);
}

void Graphics::beginGradientFill(const GradientStyle& gradient) {
    flushFill();
    // The plain colour is only a fallback: a gradient without colours is painted opaque black,
    // subject to the colour transform.
    _fills.push_back(Fill{0, 1, std::make_shared<GradientStyle>(gradient), _evenOdd});
    _fill = static_cast<int>(_fills.size()) - 1;
    _fillBegin = _ops.size();
    push(Op::Move, {_penX, _penY});
}

void Graphics::endFill() {
    flushFill();
    changed();
}

void Graphics::moveTo(double x, double y) {
    // A move alone does not touch the bounds; the drawing calls add the pen position themselves.
    push(Op::Move, {x, y});
    _penX = _startX = x;
    _penY = _startY = y;
}

void Graphics::lineTo(double x, double y) {
    extend(_penX, _penY);
    extend(x, y);
    push(Op::Line, {x, y});
    _penX = x;
    _penY = y;
}

void Graphics::curveTo(double cx, double cy, double ax, double ay) {
    // As a cubic with the same curve.
    double c1x = _penX + 2.0 / 3 * (cx - _penX), c1y = _penY + 2.0 / 3 * (cy - _penY);
    // Each cubic handle lies two thirds of the way from its end to the single control point: from
    // (0, 0) by (3, 3) to (6, 0) they are (2, 2) and (4, 2).
    double c2x = ax + 2.0 / 3 * (cx - ax), c2y = ay + 2.0 / 3 * (cy - ay);
    cubicCurveTo(c1x, c1y, c2x, c2y, ax, ay);
}

void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double ax, double ay) {
    extendCubic(_penX, _penY, c1x, c1y, c2x, c2y, ax, ay);
    push(Op::Cubic, {c1x, c1y, c2x, c2y, ax, ay});
    _penX = ax;
    _penY = ay;
}

void Graphics::closePath() {
    extend(_penX, _penY);
    push(Op::Close, {});
    // Closing returns the pen to where the subpath began, and the next segment starts from there.
    _penX = _startX;
    _penY = _startY;
}

void Graphics::drawRect(double x, double y, double w, double h) {
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    closePath();
}

void Graphics::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
    // NaN stands for a height that was not given: the corners then use the width for both.
    if (std::isnan(eh)) eh = ew;
    // The corner sizes are full diameters and are capped so that opposite corners at most meet: a
    // corner of 40 on a side of 10 gets radius 5, not 20.
    double rx = std::clamp(ew / 2, 0.0, std::abs(w) / 2), ry = std::clamp(eh / 2, 0.0, std::abs(h) / 2);
    if (rx <= 0 || ry <= 0) {
        drawRect(x, y, w, h);
        return;
    }
    double kx = rx * KAPPA, ky = ry * KAPPA, r = x + w, b = y + h;
    moveTo(x + rx, y);
    lineTo(r - rx, y);
    cubicCurveTo(r - rx + kx, y, r, y + ry - ky, r, y + ry);
    lineTo(r, b - ry);
    cubicCurveTo(r, b - ry + ky, r - rx + kx, b, r - rx, b);
    lineTo(x + rx, b);
    cubicCurveTo(x + rx - kx, b, x, b - ry + ky, x, b - ry);
    lineTo(x, y + ry);
    cubicCurveTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
    closePath();
}

void Graphics::drawEllipse(double x, double y, double w, double h) {
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry, kx = rx * KAPPA, ky = ry * KAPPA;
    // Starts at the rightmost point and goes round in four quarter curves, each ending where the
    // next begins.
    moveTo(cx + rx, cy);
    cubicCurveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubicCurveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubicCurveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubicCurveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    closePath();
}

void Graphics::drawCircle(double x, double y, double radius) {
    drawEllipse(x - radius, y - radius, 2 * radius, 2 * radius);
}

void Graphics::clear() {
    _ops.clear();
    _prims.clear();
    _fills.clear();
    _lines.clear();
    _pendingLines.clear();
    _fill = _line = -1;
    _fillBegin = _lineBegin = 0;
    _lineStartX = _lineStartY = 0;
    _penX = _penY = _startX = _startY = 0;
    _halfWidth = 0;
    _overshoot = 0;
    // The boxes are left inside out, so the first point replaces both ends and bounds() can tell
    // that nothing was drawn. The fill rule setting is not reset.
    _x0 = _y0 = _sx0 = _sy0 = INFINITY;
    _x1 = _y1 = _sx1 = _sy1 = -INFINITY;
    changed();
}

void Graphics::copyFrom(const Graphics& o) {
    // The owner stays this object's own, or changes made here would invalidate the other display
    // object. The version is likewise not copied but raised.
    DisplayObject* owner = _owner;
    _ops = o._ops;
    _prims = o._prims;
    _fills = o._fills;
    _lines = o._lines;
    _pendingLines = o._pendingLines;
    _fill = o._fill;
    _line = o._line;
    _fillBegin = o._fillBegin;
    _lineBegin = o._lineBegin;
    _lineStartX = o._lineStartX;
    _lineStartY = o._lineStartY;
    _penX = o._penX;
    _penY = o._penY;
    _startX = o._startX;
    _startY = o._startY;
    _evenOdd = o._evenOdd;
    _halfWidth = o._halfWidth;
    _overshoot = o._overshoot;
    _x0 = o._x0;
    _y0 = o._y0;
    _x1 = o._x1;
    _y1 = o._y1;
    _sx0 = o._sx0;
    _sy0 = o._sy0;
    _sx1 = o._sx1;
    _sy1 = o._sy1;
    _owner = owner;
    changed();
}

Rectangle Graphics::bounds() const {
    // True for the inside-out box of an empty drawing, which gives an empty rectangle rather than
    // infinite sizes.
    if (!(_sx1 >= _sx0)) return {};
    return {_sx0, _sy0, _sx1 - _sx0, _sy1 - _sy0};
}

Rectangle Graphics::edgeBounds() const {
    if (!(_x1 >= _x0)) return {};
    return {_x0, _y0, _x1 - _x0, _y1 - _y0};
}

void Graphics::emitPath(cairo_t* cr, const Primitive& p) const {
    cairo_new_path(cr);
    // After a style change in mid path the range begins with a line or a curve. With lines to (10,
    // 0) and, after the change, to (10, 10), the second stroke must begin at (10, 0).
    if (p.begin < p.end && _ops[p.begin].op != Op::Move) cairo_move_to(cr, p.startX, p.startY);
    for (std::size_t i = p.begin; i < p.end; ++i) {
        const PathOp& o = _ops[i];
        switch (o.op) {
            case Op::Move: cairo_move_to(cr, o.v[0], o.v[1]); break;
            case Op::Line: cairo_line_to(cr, o.v[0], o.v[1]); break;
            case Op::Cubic: cairo_curve_to(cr, o.v[0], o.v[1], o.v[2], o.v[3], o.v[4], o.v[5]); break;
            case Op::Close: cairo_close_path(cr); break;
        }
    }
}

void Graphics::setSource(cairo_t* cr, std::uint32_t color, double alpha, const GradientStyle* g,
                         const ColorTransform& ct) const {
    auto rgba = [&](std::uint32_t c, double a, double out[4]) {
        out[0] = ((c >> 16) & 0xFF) / 255.0;
        out[1] = ((c >> 8) & 0xFF) / 255.0;
        out[2] = (c & 0xFF) / 255.0;
        out[3] = a;
        ct.apply(out[0], out[1], out[2], out[3]);
    };
    if (!g || g->colors.empty()) {
        double c[4];
        rgba(g && !g->colors.empty() ? g->colors[0] : color, alpha, c);
        cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
        return;
    }
    cairo_pattern_t* pat;
    if (g->type == GradientType::Linear) {
        // The gradient is laid out in its own space, from -819.2 to 819.2, and its matrix carries
        // it into the drawing.
        pat = cairo_pattern_create_linear(-819.2, 0, 819.2, 0);
    } else {
        // The first colour sits at the focal point, a circle of radius 0 that the ratio moves
        // along the x axis as far as the edge of the outer circle.
        double f = std::clamp(g->focalPointRatio, -1.0, 1.0) * 819.2;
        pat = cairo_pattern_create_radial(f, 0, 0, 0, 0, 819.2);
    }
    for (std::size_t i = 0; i < g->colors.size(); ++i) {
        double a = i < g->alphas.size() ? g->alphas[i] : 1;
        double ratio =
            i < g->ratios.size() ? g->ratios[i] : (g->colors.size() > 1 ? 255.0 * i / (g->colors.size() - 1) : 0);
        double c[4];
        rgba(g->colors[i], a, c);
        cairo_pattern_add_color_stop_rgba(pat, std::clamp(ratio, 0.0, 255.0) / 255.0, c[0], c[1], c[2], c[3]);
    }
    cairo_pattern_set_extend(pat, g->spread == SpreadMethod::Reflect  ? CAIRO_EXTEND_REFLECT
                                  : g->spread == SpreadMethod::Repeat ? CAIRO_EXTEND_REPEAT
                                                                      : CAIRO_EXTEND_PAD);
    // Cairo's pattern matrix leads from the drawing to the pattern, the opposite of the stored
    // one. Cairo cannot use a matrix that has no inverse, so one with determinant 0 is not set.
    Matrix inv = g->matrix.inverted();
    cairo_matrix_t m{inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty};
    if (inv.a * inv.d - inv.b * inv.c != 0) cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    // The context holds its own reference, so this gives up only the one from creation.
    cairo_pattern_destroy(pat);
}

void Graphics::setLine(cairo_t* cr, const Line& l) const {
    double w = l.thickness;
    if (w <= 0) {
        // Cairo would draw nothing at width 0, so the width becomes one device pixel in user
        // units: at a scale of 2 that is 0.5.
        double dx = 1, dy = 0;
        cairo_device_to_user_distance(cr, &dx, &dy);
        w = std::hypot(dx, dy);
    }
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, l.caps == LineCaps::None     ? CAIRO_LINE_CAP_BUTT
                           : l.caps == LineCaps::Square ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, l.joints == LineJoints::Bevel   ? CAIRO_LINE_JOIN_BEVEL
                            : l.joints == LineJoints::Miter ? CAIRO_LINE_JOIN_MITER
                                                            : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, std::max(1.0, l.miterLimit));
}

void Graphics::draw(cairo_t* cr, const ColorTransform& colour) const {
    // What is still open is painted as if it were ended now.
    auto paint = [&](const Primitive& p) {
        emitPath(cr, p);
        if (p.fill >= 0) {
            const Fill& f = _fills[p.fill];
            setSource(cr, f.color, f.alpha, f.gradient.get(), colour);
            cairo_set_fill_rule(cr, f.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        } else {
            const Line& l = _lines[p.line];
            setSource(cr, l.color, l.alpha, l.gradient.get(), colour);
            setLine(cr, l);
            cairo_stroke(cr);
        }
    };
    for (auto& p : _prims) paint(p);
    // Same order as flushFill() would leave, but nothing is stored: the fill and the stroke stay
    // open and later calls can extend them.
    if (_fill >= 0 && _ops.size() > _fillBegin) paint(Primitive{_fill, -1, _fillBegin, _ops.size(), 0, 0});
    for (auto& p : _pendingLines) paint(p);
    Primitive open;
    if (openLine(open)) paint(open);
}

bool Graphics::hitTest(double x, double y) const {
    Rectangle b = bounds();
    // A cheap rejection before any path is built; NaN coordinates fail the comparisons and count
    // as a miss.
    if (!(b.x <= x && x <= b.right() && b.y <= y && y <= b.bottom())) return false;
    cairo_t* cr = scratchContext();
    // The point and the path are both in this drawing's own coordinates, so no transform may be
    // left on the shared context. A hairline is therefore one unit wide here.
    cairo_identity_matrix(cr);
    auto test = [&](const Primitive& p) {
        emitPath(cr, p);
        bool in;
        // Only geometry decides: a fill or line with alpha 0 is hit like a visible one.
        if (p.fill >= 0) {
            cairo_set_fill_rule(cr, _fills[p.fill].evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            in = cairo_in_fill(cr, x, y);
        } else {
            setLine(cr, _lines[p.line]);
            in = cairo_in_stroke(cr, x, y);
        }
        cairo_new_path(cr);
        return in;
    };
    for (auto& p : _prims)
        if (test(p)) return true;
    // What is still open counts as well, as it does in draw().
    if (_fill >= 0 && _ops.size() > _fillBegin && test(Primitive{_fill, -1, _fillBegin, _ops.size(), 0, 0}))
        return true;
    for (auto& p : _pendingLines)
        if (test(p)) return true;
    Primitive open;
    return openLine(open) && test(open);
}

}  // namespace rt
