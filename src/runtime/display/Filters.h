#pragma once

#include <cairo.h>

#include <vector>

#include "runtime/display/BitmapFilter.h"

namespace rt {

// Applies bitmap filters to premultiplied ARGB32 image surfaces in place. The surface
// must already hold room around the picture for what the filter adds (see
// BitmapFilter::extent).
class Filters {
public:
    static void apply(cairo_surface_t* surface, const BitmapFilter& filter);
    static void apply(cairo_surface_t* surface, const std::vector<BitmapFilter>& filters);

    // Box blur of every channel: `passes` passes of a box `boxX` x `boxY` pixels wide.
    static void boxBlur(unsigned char* data, int width, int height, int stride, double boxX, double boxY, int passes);
    // The same on an 8-bit plane.
    static void boxBlurPlane(std::vector<float>& plane, int width, int height, double boxX, double boxY, int passes);
};

}  // namespace rt
