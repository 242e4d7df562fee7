/*
 * Shows a picture as a display object and paints picture surfaces onto a cairo context. Each
 * object registers as a viewer of the picture it holds, so that edits to the picture invalidate
 * the object. Painting goes through one shared routine, where a per-thread switch can overrule the
 * smoothing asked for.
 */
#include "runtime/display/Bitmap.h"

#include <utility>

namespace rt {

Bitmap::Bitmap(BitmapDataPtr data, bool smoothing) : _smoothing(smoothing) { setBitmapData(std::move(data)); }

Bitmap::~Bitmap() {
    if (_data) _data->removeViewer(this);
}

void Bitmap::setBitmapData(BitmapDataPtr data) {
    // The old picture keeps a bare pointer to this object, so it must be dropped there before
    // `_data` lets go. Setting the same picture again still leaves one registration.
    if (_data) _data->removeViewer(this);
    _data = std::move(data);
    if (_data) _data->addViewer(this);
    invalidate();
}

void Bitmap::setSmoothing(bool on) {
    if (on == _smoothing) return;
    _smoothing = on;
    invalidate();
}

Rectangle Bitmap::contentBounds() const { return _data ? _data->rect() : Rectangle{}; }

bool Bitmap::hitTestContent(double x, double y) const { return _data && _data->rect().contains(x, y); }

void Bitmap::drawContent(cairo_t* cr, const ColorTransform& colour) const {
    if (_data) paintSurface(cr, _data->surface(), colour, _smoothing);
}

namespace {
thread_local bool t_smoothingAllowed = true;
}  // namespace

bool Bitmap::allowSmoothing(bool allowed) { return std::exchange(t_smoothingAllowed, allowed); }

void Bitmap::paintSurface(cairo_t* cr, cairo_surface_t* surface, const ColorTransform& colour, bool smoothing) {
    cairo_surface_t* src = surface;
    // An alpha-only change is left to the paint call below; others work on a private copy, so the
    // shared picture keeps its pixels.
    if (!colour.isAlphaOnly()) {
        // Other colour changes need the pixels themselves.
        src = BitmapData::copySurface(surface);
        colour.applyToPixels(cairo_image_surface_get_data(src), cairo_image_surface_get_width(src),
                             cairo_image_surface_get_height(src), cairo_image_surface_get_stride(src));
        cairo_surface_mark_dirty(src);
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, src, 0, 0);
    const bool smooth = smoothing && t_smoothingAllowed;
    cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(src), cairo_image_surface_get_height(src));
    cairo_clip(cr);
    double alpha = colour.isAlphaOnly() ? colour.alphaMultiplier : 1;
    if (alpha < 1)
        cairo_paint_with_alpha(cr, std::max(0.0, alpha));
    else
        cairo_paint(cr);
    cairo_restore(cr);
    if (src != surface) cairo_surface_destroy(src);
}

}  // namespace rt
