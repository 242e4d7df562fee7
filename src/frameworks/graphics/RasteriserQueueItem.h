#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/display/DisplayObject.h"
#include "runtime/geom/Rectangle.h"

namespace fw {

// One piece of queued ripping: a single image or a range of a clip's frames.
struct RasteriserQueueItem {
    static constexpr std::int32_t TYPE_SINGLEFRAME = 1;
    static constexpr std::int32_t TYPE_FRAMES = 2;

    std::int32_t ripType = 0;
    rt::DisplayObjectPtr clip;
    std::string name;
    std::int32_t fromFrame = 1;
    std::int32_t toFrame = 0;
    bool transparent = true;
    std::int32_t processFilters = 2;
    bool retain = false;
    std::optional<rt::Rectangle> clipRect;
    // The rasteriser's scale when the item was queued; the item is ripped at it.
    double scale = 1;
};

}  // namespace fw
