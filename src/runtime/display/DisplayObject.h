#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/TweenTarget.h"
#include "runtime/display/BitmapFilter.h"
#include "runtime/display/ColorTransform.h"
#include "runtime/events/EventDispatcher.h"
#include "runtime/geom/Matrix.h"

namespace rt {

class DisplayObjectContainer;
class Stage;

// What renderers keep per object between frames (a cached bitmap, ...).
class RenderCache {
public:
    virtual ~RenderCache() = default;
};

// A node of the display tree. Held by std::shared_ptr (a container holds its children; an
// owner may hold the same object); the parent link is plain and cleared on removal.
// The local transform is rebuilt only after a property that shapes it changed.
class DisplayObject : public EventDispatcher, public TweenTarget, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    ~DisplayObject() override;

    double x() const { return _x; }
    double y() const { return _y; }
    double scaleX() const { return _scaleX; }
    double scaleY() const { return _scaleY; }
    double rotation() const { return _rotation; }  // degrees, -180..180
    double alpha() const { return _alpha; }
    bool visible() const { return _visible; }
    const std::string& name() const { return _name; }
    void setX(double v);
    void setY(double v);
    void setScaleX(double v);
    void setScaleY(double v);
    void setRotation(double degrees);
    void setAlpha(double v);  // kept in 0..1
    void setVisible(bool v);
    void setName(std::string_view name) { _name = std::string(name); }
    void setPosition(double x, double y);

    // Extent in the parent's space (bounds as the parent sees them); setting one scales
    // the object to reach it.
    double width() const;
    double height() const;
    void setWidth(double w);
    void setHeight(double h);

    // The local transform (into the parent's space); set for skews the properties can't say.
    const Matrix& transformMatrix() const;
    void setTransformMatrix(const Matrix& m);
    // From this object's space to the space of the tree's root (the stage when on it).
    Matrix concatenatedMatrix() const;

    const ColorTransform& colorTransform() const { return _colorTransform; }
    void setColorTransform(const ColorTransform& ct);
    ColorTransform concatenatedColorTransform() const;

    // Shows this object only where the mask object covers (the mask itself is not drawn
    // and takes no pointer input). The mask is measured in its own parent's space, or in
    // this object's parent's space when it has no parent.
    const std::shared_ptr<DisplayObject>& mask() const { return _mask; }
    void setMask(std::shared_ptr<DisplayObject> mask);
    bool isMask() const { return !_maskedBy.empty(); }
    // Whether a root-space point is inside the mask (true without one). A mask that has
    // no parent stands in this object's parent's space.
    bool maskCovers(Point global) const;

    const std::vector<BitmapFilter>& filters() const { return _filters; }
    void setFilters(std::vector<BitmapFilter> filters);

    bool cacheAsBitmap() const { return _cacheAsBitmap; }
    void setCacheAsBitmap(bool v);

    // Whether pointer input may target this object (containers: itself, not its children).
    bool mouseEnabled() const { return _mouseEnabled; }
    void setMouseEnabled(bool v) { _mouseEnabled = v; }

    DisplayObjectContainer* parent() const { return _parent; }
    // The stage this object is shown on, or null.
    Stage* stage() const;
    // The top of this object's tree.
    DisplayObject* root();
    void removeFromParent();

    // Bounds in `targetSpace`'s coordinates (null: the root's); strokes and children
    // included, clipped by the mask.
    Rectangle getBounds(const DisplayObject* targetSpace) const;
    Point localToGlobal(Point local) const;
    Point globalToLocal(Point global) const;
    Point stageToLocal(Point stage) const override { return globalToLocal(stage); }
    // A point in root (stage) coordinates: inside the bounds, or with `shapeFlag` on a
    // painted part of this object or a visible child.
    bool hitTestPoint(double x, double y, bool shapeFlag = false) const;
    bool hitTestObject(const DisplayObject& other) const;

    // TweenTarget: x, y, scaleX, scaleY, rotation, alpha, width, height.
    double getTweenProperty(std::string_view name) const override;
    void setTweenProperty(std::string_view name, double value) override;
    int tweenPropertyId(std::string_view name) const override;
    void setTweenPropertyById(int id, double value) override;
    double* tweenPropertySlot(int id) override;
    // Inline and final, so that a tween that knows its target for a display object marks
    // it without a call.
    void tweenSlotsWritten() final { transformChanged(); }
    std::weak_ptr<const void> lifetime() const override { return weak_from_this(); }

    // --- for subclasses and renderers ---

    // The object's own painting (not its children's) in local coordinates. Renderers call
    // drawContent only when contentBounds is not empty and meets what is being drawn.
    virtual Rectangle contentBounds() const { return {}; }
    // How far the own painting may reach beyond contentBounds (mitred stroke corners).
    virtual double contentOvershoot() const { return 0; }
    virtual bool hitTestContent(double localX, double localY) const;
    virtual void drawContent(cairo_t* cr, const ColorTransform& colour) const;
    // Containers, text fields and other objects that can be pointer targets themselves;
    // a hit on a shape or bitmap targets its container.
    virtual bool isInteractive() const { return false; }
    virtual DisplayObjectContainer* asContainer() { return nullptr; }
    virtual const DisplayObjectContainer* asContainer() const { return nullptr; }

    // Bounds of this subtree mapped through `m` (from local space), strokes included.
    // With `painted`, also what mitred stroke corners cover beyond the bounds.
    Rectangle boundsIn(const Matrix& m, bool painted = false) const { return boundsThrough(m, painted); }

    // Tells renderers that this object's painting changed (marks it and its ancestors).
    void invalidate();
    bool dirty() const { return _dirty; }
    // Rise when this object's own painting, filters or mask change (revision) and when its
    // transform, alpha, colours or visibility do (placement); neither moves when children
    // come, go or change order. A picture drawn at latestRevision() still shows the object
    // while both stay at or below it.
    std::uint64_t revision() const { return _revision; }
    std::uint64_t placement() const { return _placement; }
    static std::uint64_t latestRevision() { return s_revision; }
    void clearDirty() { _dirty = false; }
    // Renderer-owned state.
    std::unique_ptr<RenderCache>& renderCache() { return _renderCache; }

protected:
    // The children changed (came, went or moved in order): the picture must be composed
    // again, but each child's own revision still holds.
    void rearranged() { markDirty(this); }
    EventDispatcher* bubbleParent() const override;
    std::shared_ptr<const void> holdDuringDelivery() override { return weak_from_this().lock(); }
    // Bounds of this subtree through `m` (local to target).
    virtual Rectangle boundsThrough(const Matrix& m, bool painted = false) const;
    // Shape test in local coordinates, children included.
    virtual bool hitTestLocal(Point local, const Matrix& concat) const;

private:
    friend class DisplayObjectContainer;
    void transformChanged() {
        _matrixDirty = true;
        // Our own picture is unchanged; what contains us (or what we mask) must be redrawn.
        _placement = ++s_revision;
        if (_parent || _masking) tellOwners();
    }
    void tellOwners();
    void maskedByChanged() { _masking = !_maskedBy.empty(); }
    static void markDirty(DisplayObject* from);
    static void touch(DisplayObject* o) { o->_revision = ++s_revision; }
    void rebuildMatrix() const;

    // What a move touches comes first, in as few cache lines as can be: a tween of x and y
    // reads and writes the first 40 bytes, its mark included; one of scale the 40 after x and y.
    double _x = 0, _y = 0;
    mutable bool _matrixDirty = false;
    bool _dirty = true;
    bool _visible = true;
    bool _cacheAsBitmap = false;
    bool _mouseEnabled = true;
    bool _masking = false;  // _maskedBy is not empty
    DisplayObjectContainer* _parent = nullptr;
    std::uint64_t _placement = 0;  // set to _revision when made
    double _scaleX = 1, _scaleY = 1;
    inline static std::uint64_t s_revision = 0;
    std::uint64_t _revision = ++s_revision;  // newer than every picture drawn before it
    std::vector<DisplayObject*> _maskedBy;   // the objects this one masks
    double _rotation = 0, _alpha = 1;
    double _skewX = 0, _skewY = 0;  // radians; kept apart so a skew survives later changes
    mutable Matrix _matrix;
    ColorTransform _colorTransform;
    std::string _name;
    std::shared_ptr<DisplayObject> _mask;
    std::vector<BitmapFilter> _filters;
    std::unique_ptr<RenderCache> _renderCache;
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

}  // namespace rt
