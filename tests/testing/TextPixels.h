/*
 * Draws on Cairo surfaces in memory and reads them back, so that a test can check where text
 * landed or whether two renderings match. The canvas owns its surface, while the reading functions
 * borrow theirs. The ink search and the comparison both go through one pixel reader, which takes
 * four bytes per pixel and does no bounds check.
 */
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>

// Pixel reading for text tests: a white ARGB32 canvas, and the dark ("ink") pixels in it.
namespace tp::testing {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

inline Surface whiteCanvas(int width, int height) {
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(s.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

inline std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    // Rows lie a stride apart, which may exceed width * 4, so the row is found in bytes first. The
    // mask drops alpha: 0xFFFFFFFF reads as 0xFFFFFF.
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
}

struct Ink {
    int count = 0;
    // The start values lie outside the canvas, so the first ink pixel sets all four. They mean
    // nothing while count is 0.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive bounds of ink
    bool any() const { return count > 0; }
};

// Pixels clearly darker than the white background, in [x0, x1) × [y0, y1) (whole canvas by
// default).
inline Ink ink(cairo_surface_t* s, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = cairo_image_surface_get_width(s);
    if (y1 < 0) y1 = cairo_image_surface_get_height(s);
    Ink result;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = pixel(s, x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The mean of the channels must be below 160: grey 159 sums to 477 and counts, grey
            // 160 sums to 480 and does not.
            if (r + g + b < 3 * 160) {
                ++result.count;
                if (x < result.left) result.left = x;
                if (x > result.right) result.right = x;
                if (y < result.top) result.top = y;
                if (y > result.bottom) result.bottom = y;
            }
        }
    return result;
}

inline bool samePixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixel(a, x, y) != pixel(b, x, y)) return false;
    return true;
}

}  // namespace tp::testing
