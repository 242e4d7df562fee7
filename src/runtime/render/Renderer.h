#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "runtime/display/ColorTransform.h"
#include "runtime/geom/Matrix.h"
#include "runtime/render/ChangeTracker.h"
#include "runtime/render/DamageRegion.h"

namespace rt {

class DisplayObject;
class DisplayObjectContainer;
class RenderCache;
class Stage;

// Paints display trees with cairo: transforms, alpha by groups, masks, colour transforms,
// filters through off-screen surfaces, and cached bitmaps that are redrawn only when their
// subtree changed. A stage frame is drawn again only where it changed since the last one.
class Renderer {
public:
    // `tracksChanges`: this renderer shows the tree (the stage's), so what it draws counts
    // as seen; off-screen draws pass false and leave the change marks alone.
    explicit Renderer(bool tracksChanges = true);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the stage into the frame surface (the stage's size, filled with its colour):
    // only the boxes around what changed since the last call when they are a small part of
    // the frame, else all of it; nothing when nothing changed.
    cairo_surface_t* renderStage(Stage& stage);
    // The frame boxes the last renderStage drew (the whole frame, a few boxes, or none).
    const std::vector<Rectangle>& drawnBoxes() const { return _damage.boxes(); }
    // The next renderStage draws the whole frame.
    void redrawAll() { _tracker.forget(); }
    // Above this share of the frame, the boxes cost more than drawing everything.
    static constexpr double MAX_PARTIAL_SHARE = 0.55;
    // Whether the stage would look different from the frame last drawn: nothing in it
    // changed, nor its size or colour, since then.
    bool stageChanged(const Stage& stage) const;
    cairo_surface_t* frame() const { return _frame; }

    // Draws `obj` (its own transform included) into `cr`, whose current matrix stands for
    // `obj`'s parent space; `colour` is the parents' colour transform.
    void render(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour = {});
    // Draws `obj`'s picture and children in the context's current space, leaving out
    // its own transform, alpha, colour transform, filters and mask (BitmapData::draw).
    void renderContent(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour);

    // Cached bitmaps redrawn so far (for tests and benchmarks).
    long cacheRedraws() const { return _cacheRedraws; }

private:
    // The frame surface exists and has the stage's size.
    bool frameFits(const Stage& stage) const;
    void renderObject(cairo_t* cr, DisplayObject& obj, const Matrix& local, const ColorTransform& colour);
    void paintTree(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour);
    // Filters and cached bitmaps: the subtree drawn off screen, then painted with `alpha`.
    void paintCached(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour, double alpha);
    void paintMaskShape(cairo_t* cr, DisplayObject& mask);

    // Skips children that cannot paint into the boxes of `_cull`, when set.
    void paintChildren(cairo_t* cr, DisplayObjectContainer& box, const ColorTransform& colour);

    bool _tracksChanges;
    ChangeTracker _tracker;
    DamageRegion _damage;
    const std::vector<Rectangle>* _cull = nullptr;
    cairo_surface_t* _spare = nullptr;  // where partial frames are drawn
    cairo_surface_t* _frame = nullptr;
    std::uint32_t _frameColour = 0;
    long _cacheRedraws = 0;
    // The pictures of filtered objects that keep none, one set per depth of such objects
    // inside each other, kept from frame to frame so that drawing them allocates nothing.
    std::vector<std::unique_ptr<RenderCache>> _passing;
    std::size_t _passingDepth = 0;
};

}  // namespace rt
