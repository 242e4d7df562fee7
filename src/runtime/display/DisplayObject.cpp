/*
 * Keeps a display node's placement as plain numbers and derives from them its matrix, bounds, hit
 * tests and mask clipping. Setters store a value and call transformChanged, which stamps the
 * placement and lets the matrix be rebuilt on the next read; changes to the picture itself go
 * through invalidate, which raises the revision. Both send dirty flags up the parent chain and
 * across to objects masked by what changed. A masked object owns its mask, while the mask keeps
 * only plain pointers back in _maskedBy, so the two sides must be changed together.
 */
#include "runtime/display/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/display/Stage.h"

namespace rt {

namespace {
constexpr double DEG = std::numbers::pi / 180;

// Brings an angle into the range above -180 up to and including 180. fmod keeps the sign, so 270
// becomes -90 and -540 becomes -180, then 180. NaN and infinities give 0.
double normaliseDegrees(double d) {
    if (!std::isfinite(d)) return 0;
    d = std::fmod(d, 360);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}
}  // namespace

DisplayObject::DisplayObject() { _placement = _revision; }

// The mask is still alive here because _mask shares ownership of it, but its _maskedBy holds a
// plain pointer to this object that would dangle.
DisplayObject::~DisplayObject() {
    if (!_mask) return;
    std::erase(_mask->_maskedBy, this);
    _mask->maskedByChanged();
}

void DisplayObject::markDirty(DisplayObject* from) {
    // What a mask in this chain cuts may lie in another subtree (a cached one, say).
    for (DisplayObject* p = from; p; p = p->_parent) {
        p->_dirty = true;
        for (DisplayObject* owner : p->_maskedBy) {
            // The owner's picture is cut by the mask, so it needs a new revision though its own
            // content stayed the same. The walk above it only sets flags and follows no further
            // masks, so objects masking each other cannot loop.
            touch(owner);
            for (DisplayObject* q = owner; q; q = q->_parent) q->_dirty = true;
        }
    }
}

void DisplayObject::tellOwners() {
    for (DisplayObject* owner : _maskedBy) {
        touch(owner);
        markDirty(owner);
    }
    if (_parent) markDirty(_parent);
}

void DisplayObject::invalidate() {
    touch(this);
    markDirty(this);
}

void DisplayObject::setX(double v) {
    if (v == _x) return;
    _x = v;
    transformChanged();
}

void DisplayObject::setY(double v) {
    if (v == _y) return;
    _y = v;
    transformChanged();
}

void DisplayObject::setPosition(double x, double y) {
    setX(x);
    setY(y);
}

void DisplayObject::setScaleX(double v) {
    if (v == _scaleX) return;
    _scaleX = v;
    transformChanged();
}

void DisplayObject::setScaleY(double v) {
    if (v == _scaleY) return;
    _scaleY = v;
    transformChanged();
}

// Turns both skew angles by the same difference, so an existing skew survives: with _skewX at 10
// degrees and _skewY at 0, going from rotation 0 to 30 gives 40 and 30.
void DisplayObject::setRotation(double degrees) {
    double r = normaliseDegrees(degrees);
    if (r == _rotation) return;
    double delta = (r - _rotation) * DEG;
    _skewX += delta;
    _skewY += delta;
    _rotation = r;
    transformChanged();
}

void DisplayObject::setAlpha(double v) {
    // NaN is handled apart because clamp would pass it through, and it would then never equal the
    // stored value.
    v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
    if (v == _alpha) return;
    _alpha = v;
    transformChanged();
}

void DisplayObject::setVisible(bool v) {
    if (v == _visible) return;
    _visible = v;
    transformChanged();
}

// (a, b) is the x axis turned by _skewY and (c, d) the y axis turned by _skewX; with equal angles
// this is plain scale and rotation.
void DisplayObject::rebuildMatrix() const {
    _matrix.a = _scaleX * std::cos(_skewY);
    _matrix.b = _scaleX * std::sin(_skewY);
    _matrix.c = -_scaleY * std::sin(_skewX);
    _matrix.d = _scaleY * std::cos(_skewX);
    _matrix.tx = _x;
    _matrix.ty = _y;
    _matrixDirty = false;
}

const Matrix& DisplayObject::transformMatrix() const {
    if (_matrixDirty) rebuildMatrix();
    return _matrix;
}

void DisplayObject::setTransformMatrix(const Matrix& m) {
    _x = m.tx;
    _y = m.ty;
    _skewY = std::atan2(m.b, m.a);
    _skewX = std::atan2(-m.c, m.d);
    _scaleX = std::hypot(m.a, m.b);
    _scaleY = std::hypot(m.c, m.d);
    // A mirrored map keeps its mirror in scaleY.
    if (m.a * m.d - m.b * m.c < 0) {
        // Lengths from hypot are never negative, so the sign goes here and _skewX is taken again
        // from the negated axis. A horizontal flip (a = -1, d = 1) thus reads as rotation 180 with
        // scaleY -1.
        _scaleY = -_scaleY;
        _skewX = std::atan2(m.c, -m.d);
    }
    _rotation = normaliseDegrees(_skewY / DEG);
    transformChanged();
    // Must follow transformChanged, which sets _matrixDirty. Storing the given matrix keeps it
    // exact instead of rebuilding it with rounding.
    _matrix = m;
    _matrixDirty = false;
}

Matrix DisplayObject::concatenatedMatrix() const {
    Matrix m = transformMatrix();
    for (const DisplayObject* p = _parent; p; p = p->_parent) m.concat(p->transformMatrix());
    return m;
}

void DisplayObject::setColorTransform(const ColorTransform& ct) {
    if (ct == _colorTransform) return;
    _colorTransform = ct;
    // Like alpha: how the picture is shown changes, not the picture.
    transformChanged();
}

ColorTransform DisplayObject::concatenatedColorTransform() const {
    ColorTransform c = _colorTransform;
    for (const DisplayObject* p = _parent; p; p = p->_parent) c = ColorTransform::product(c, p->_colorTransform);
    return c;
}

void DisplayObject::setMask(std::shared_ptr<DisplayObject> mask) {
    if (mask.get() == this) return;
    if (_mask) {
        // Unlinking comes before the assignment below, which may destroy the old mask. Passing the
        // current mask again removes and re-adds the link, so it is never listed twice.
        std::erase(_mask->_maskedBy, this);
        _mask->maskedByChanged();
        _mask->invalidate();  // a mask let go of may show again
    }
    _mask = std::move(mask);
    if (_mask) {
        _mask->_maskedBy.push_back(this);
        _mask->maskedByChanged();
    }
    transformChanged();
    invalidate();
    if (_mask) _mask->invalidate();
}

void DisplayObject::setFilters(std::vector<BitmapFilter> filters) {
    _filters = std::move(filters);
    // Equal filters are not detected, so each call raises the revision.
    invalidate();
}

void DisplayObject::setCacheAsBitmap(bool v) {
    if (v == _cacheAsBitmap) return;
    _cacheAsBitmap = v;
    if (!v) _renderCache.reset();  // the picture is not needed any more
    invalidate();
}

Stage* DisplayObject::stage() const {
    const DisplayObject* top = this;
    while (top->_parent) top = top->_parent;
    // The cast gives null when the topmost object is no Stage, as in a detached tree.
    return const_cast<Stage*>(dynamic_cast<const Stage*>(top));
}

DisplayObject* DisplayObject::root() {
    DisplayObject* top = this;
    while (top->_parent) top = top->_parent;
    return top;
}

void DisplayObject::removeFromParent() {
    if (_parent) _parent->removeChild(this);
}

EventDispatcher* DisplayObject::bubbleParent() const { return _parent; }

bool DisplayObject::hitTestContent(double, double) const { return false; }

void DisplayObject::drawContent(cairo_t*, const ColorTransform&) const {}

double DisplayObject::width() const { return getBounds(_parent).width; }
double DisplayObject::height() const { return getBounds(_parent).height; }

void DisplayObject::setWidth(double w) {
    Rectangle local = boundsThrough(Matrix{});
    // Empty bounds would mean dividing by zero, so the scale stays as it was. Otherwise the
    // present scale plays no part: local width 50 and w 100 give scaleX 2.
    if (local.width <= 0 || !std::isfinite(w)) return;
    setScaleX(w / local.width);
}

void DisplayObject::setHeight(double h) {
    Rectangle local = boundsThrough(Matrix{});
    if (local.height <= 0 || !std::isfinite(h)) return;
    setScaleY(h / local.height);
}

Rectangle DisplayObject::boundsThrough(const Matrix& m, bool painted) const {
    Rectangle c = contentBounds();
    // Returns before the overshoot is added, so an object without content does not gain a box from
    // it.
    if (c.isEmpty()) return {};
    if (painted) {
        double over = contentOvershoot();
        c.inflate(over, over);
    }
    return m.transformRect(c);
}

Rectangle DisplayObject::getBounds(const DisplayObject* target) const {
    Matrix toTarget = concatenatedMatrix();
    if (target) toTarget.concat(target->concatenatedMatrix().inverted());
    Rectangle r = boundsThrough(toTarget);
    if (_mask && !r.isEmpty()) {
        // Null only when neither the mask nor this object has a parent; the mask's own matrix is
        // then enough.
        const DisplayObject* maskSpace = _mask->_parent ? static_cast<const DisplayObject*>(_mask->_parent) : _parent;
        Matrix mm = _mask->transformMatrix();
        if (maskSpace) mm.concat(maskSpace->concatenatedMatrix());
        if (target) mm.concat(target->concatenatedMatrix().inverted());
        r = r.intersection(_mask->boundsThrough(mm));
    }
    // Also reached when the mask cuts everything away. The result keeps the object's origin in the
    // target space with zero size.
    if (r.isEmpty()) {
        Point p = toTarget.transformPoint({0, 0});
        return {p.x, p.y, 0, 0};
    }
    return r;
}

Point DisplayObject::localToGlobal(Point local) const { return concatenatedMatrix().transformPoint(local); }

Point DisplayObject::globalToLocal(Point global) const {
    return concatenatedMatrix().inverted().transformPoint(global);
}

bool DisplayObject::hitTestLocal(Point local, const Matrix&) const { return hitTestContent(local.x, local.y); }

bool DisplayObject::hitTestPoint(double x, double y, bool shapeFlag) const {
    if (!shapeFlag) {
        Rectangle b = getBounds(nullptr);
        // Edges count as inside. The last test rejects the zero-sized box getBounds returns for an
        // empty object, which would otherwise hit at its origin.
        return x >= b.x && x <= b.right() && y >= b.y && y <= b.bottom() && !(b.width == 0 && b.height == 0);
    }
    if (!maskCovers({x, y})) return false;
    Matrix concat = concatenatedMatrix();
    return hitTestLocal(concat.inverted().transformPoint({x, y}), concat);
}

bool DisplayObject::maskCovers(Point global) const {
    if (!_mask) return true;
    Point p = global;
    // A parentless mask's matrices stop at its own, so the point is first taken into this object's
    // parent's space. With that parent at x 100, a global x of 130 is tested as 30.
    if (!_mask->_parent && _parent) p = _parent->concatenatedMatrix().inverted().transformPoint(global);
    return _mask->hitTestPoint(p.x, p.y, true);
}

// Compares upright boxes in root space, so rotated or hollow shapes can meet here without their
// painted parts touching.
bool DisplayObject::hitTestObject(const DisplayObject& other) const {
    return getBounds(nullptr).intersects(other.getBounds(nullptr));
}

double DisplayObject::getTweenProperty(std::string_view n) const {
    if (n == "x") return _x;
    if (n == "y") return _y;
    if (n == "scaleX") return _scaleX;
    if (n == "scaleY") return _scaleY;
    if (n == "rotation") return _rotation;
    if (n == "alpha") return _alpha;
    if (n == "width") return width();
    if (n == "height") return height();
    return std::numeric_limits<double>::quiet_NaN();
}

namespace {

// The order is the numbering used by the switches in setTweenPropertyById and tweenPropertySlot,
// so index 4 must stay rotation.
constexpr std::string_view TWEEN_PROPERTIES[] = {"x", "y", "scaleX", "scaleY", "rotation", "alpha", "width", "height"};

}  // namespace

int DisplayObject::tweenPropertyId(std::string_view n) const {
    for (int i = 0; i < static_cast<int>(std::size(TWEEN_PROPERTIES)); ++i)
        if (TWEEN_PROPERTIES[i] == n) return i;
    // Matches no case in setTweenPropertyById, so setting an unknown name does nothing.
    return -1;
}

void DisplayObject::setTweenPropertyById(int id, double v) {
    switch (id) {
        case 0: setX(v); break;
        case 1: setY(v); break;
        case 2: setScaleX(v); break;
        case 3: setScaleY(v); break;
        case 4: setRotation(v); break;
        case 5: setAlpha(v); break;
        case 6: setWidth(v); break;
        case 7: setHeight(v); break;
        default: break;
    }
}

// Writing through the pointer bypasses the setter; transformMatrix keeps its old result until
// tweenSlotsWritten is called.
double* DisplayObject::tweenPropertySlot(int id) {
    // Position and scale are plain numbers; rotation, alpha and size have rules of their own.
    switch (id) {
        case 0: return &_x;
        case 1: return &_y;
        case 2: return &_scaleX;
        case 3: return &_scaleY;
        default: return nullptr;
    }
}

void DisplayObject::setTweenProperty(std::string_view n, double v) {
    // By the base's own numbering: a subclass's tweenPropertyId must not send a name here
    // to another property.
    DisplayObject::setTweenPropertyById(DisplayObject::tweenPropertyId(n), v);
}

}  // namespace rt
