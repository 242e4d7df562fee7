/*
 * Builds and combines affine maps and does the box arithmetic on their results. Composed maps all
 * go through product(), so operand order decides which map acts first. Degenerate input yields
 * zero maps or empty boxes instead of errors.
 */
#include "runtime/geom/Matrix.h"

#include <algorithm>
#include <cmath>

namespace rt {

Matrix Matrix::rotationRadians(double r) {
    double c = std::cos(r), s = std::sin(r);
    return {c, s, -s, c, 0, 0};
}

Matrix Matrix::gradientBox(double width, double height, double rotation, double tx, double ty) {
    Matrix m = scaling(width / 1638.4, height / 1638.4);
    // Rotation is about the origin, so it must precede the move to the box's centre. With width
    // 200, tx 10 and no rotation, x = -819.2 scales to -100, then lands at 10.
    m.rotate(rotation);
    m.translate(tx + width / 2, ty + height / 2);
    return m;
}

Matrix Matrix::product(const Matrix& m, const Matrix& n) {
    return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,          m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d, m.tx * n.a + m.ty * n.c + n.tx, m.tx * n.b + m.ty * n.d + n.ty};
}

Matrix Matrix::inverted() const {
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return {0, 0, 0, 0, 0, 0};
    Matrix r{d / det, -b / det, -c / det, a / det, 0, 0};
    // Chosen so that (tx, ty) maps back to the origin; it needs the inverted linear part above.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

Rectangle Matrix::transformRect(const Rectangle& r) const {
    // All four corners are needed, since rotation or skew can make any of them extreme.
    Point p[4] = {transformPoint({r.x, r.y}), transformPoint({r.right(), r.y}), transformPoint({r.x, r.bottom()}),
                  transformPoint({r.right(), r.bottom()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Rectangle::intersects(const Rectangle& o) const { return !intersection(o).isEmpty(); }

Rectangle Rectangle::intersection(const Rectangle& o) const {
    double l = std::max(x, o.x), t = std::max(y, o.y);
    double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    // Boxes that only touch count as apart: 0..10 and 10..20 give l = r = 10.
    if (!(r > l) || !(b > t)) return {};
    return {l, t, r - l, b - t};
}

Rectangle Rectangle::unite(const Rectangle& o) const {
    if (o.isEmpty()) return *this;
    if (isEmpty()) return o;
    double l = std::min(x, o.x), t = std::min(y, o.y);
    double r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
    return {l, t, r - l, b - t};
}

}  // namespace rt
