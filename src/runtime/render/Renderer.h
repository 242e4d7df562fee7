#pragma once

#include <cairo.h>

#include "runtime/display/ColorTransform.h"
#include "runtime/geom/Matrix.h"

namespace rt {

class DisplayObject;
class Stage;

// Paints display trees with cairo: transforms, alpha by groups, masks, colour transforms,
// filters through off-screen surfaces, and cached bitmaps that are redrawn only when their
// subtree changed.
class Renderer {
public:
    // `tracksChanges`: this renderer shows the tree (the stage's), so what it draws counts
    // as seen; off-screen draws pass false and leave the change marks alone.
    explicit Renderer(bool tracksChanges = true);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the stage into the frame surface (the stage's size, filled with its colour).
    cairo_surface_t* renderStage(Stage& stage);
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
    void renderObject(cairo_t* cr, DisplayObject& obj, const Matrix& local, const ColorTransform& colour);
    void paintTree(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour);
    // Filters and cached bitmaps: the subtree drawn off screen, then painted with `alpha`.
    void paintCached(cairo_t* cr, DisplayObject& obj, const ColorTransform& colour, double alpha);
    void paintMaskShape(cairo_t* cr, DisplayObject& mask);

    bool _tracksChanges;
    cairo_surface_t* _frame = nullptr;
    std::uint32_t _frameColour = 0;
    long _cacheRedraws = 0;
};

}  // namespace rt
