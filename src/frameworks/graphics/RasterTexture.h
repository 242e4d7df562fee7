#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/display/BitmapData.h"

namespace fw {

// A bitmap made from a display object, with where its top-left corner lies relative to the
// object (offsetX, offsetY, in pixels of the scaled object) so that it can stand in for it.
class RasterTexture : public rt::BitmapData {
public:
    RasterTexture(int width, int height, bool transparent = true, std::uint32_t fillColor = 0xFFFFFFFF)
        : rt::BitmapData(width, height, transparent, fillColor) {}

    std::string name;
    // 0 for a single image, else the frame number (from 1) of a frame sequence.
    std::int32_t frame = 0;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
    // A plain Rasteriser::clear() keeps it.
    bool retain = false;
};

using RasterTexturePtr = std::shared_ptr<RasterTexture>;

}  // namespace fw
