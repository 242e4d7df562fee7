#pragma once

#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

#include "runtime/display/BitmapData.h"
#include "runtime/display/DisplayObject.h"
#include "runtime/geom/Rectangle.h"

namespace fw {

// Colour and rotation changes of display objects, filter scaling and reach, drop shadows,
// channel copies, cropping and scaling of bitmaps, and PNG export as Base64 text.
class ClipEffectsUtil {
public:
    ClipEffectsUtil() = delete;

    static constexpr double RAD_TO_DEG = 180 / std::numbers::pi;
    static constexpr double DEG_TO_RAD = std::numbers::pi / 180;
    // Filter quality of the drop shadows made here: three blur passes.
    static constexpr int HIGH_QUALITY = 3;

    // Red, green and blue offsets of the colour transform become brightness × 255.
    static void setBrightness(rt::DisplayObject& clip, double brightness);
    // Tints the whole object with the RGB colour; its alpha stays.
    static void setColor(rt::DisplayObject& clip, std::uint32_t color);
    // Turns the object about `anchor` (parent coordinates) until its rotation is `rotation`
    // degrees, the anchor staying in place.
    static void rotateAbout(rt::DisplayObject& clip, rt::Point anchor, double rotation);

    // Multiplies the blurs (and distances of shadows and bevels) of the object's filters,
    // and with includeChildren those of every descendant.
    static void scaleFilters(rt::DisplayObject& clip, double scale, bool includeChildren = true);
    // The object's bounds in `base`'s coordinates grown to hold what its filters add (the
    // widest reach per side, not their sum), with recurseChildren its descendants' too.
    static rt::Rectangle getFilterBounds(const rt::DisplayObject& base, const rt::DisplayObject& clip,
                                         bool recurseChildren = false);
    // A black shadow at 45 degrees, after any filters the object already has.
    static void addDropShadow(rt::DisplayObject& clip, double distance, double size);

    // A transparent copy of the bitmap whose alpha is the shape (drawn with its own
    // transform, smoothed).
    static rt::BitmapDataPtr cutShapeFromBitmapData(const rt::BitmapData& bitmapData, rt::DisplayObject& shape);
    static void copyAlphaChannel(const rt::BitmapData& source, rt::BitmapData& dest);

    // The bitmap scaled to cover width × height (either may be 0: it then follows the
    // other), cut to that size around `focusPoint` (source pixels, the centre by default);
    // the cut never leaves the picture.
    static rt::BitmapDataPtr crop(const rt::BitmapData& bitmapData, int width = 0, int height = 0,
                                  std::optional<rt::Point> focusPoint = std::nullopt);
    // The same into an existing bitmap, over what it holds.
    static void cropTo(const rt::BitmapData& bitmapData, rt::BitmapData& destBitmapData,
                       std::optional<rt::Point> focusPoint = std::nullopt);
    // The bitmap shrunk to fit inside the limits; a limit of 0 or less leaves that side
    // free; a copy when it already fits.
    static rt::BitmapDataPtr scale(const rt::BitmapData& bitmapData, int maxWidth = 0, int maxHeight = 0);

    // PNG bytes as Base64 text with line breaks; "" for none.
    static std::string bitmapDataToPNGBase64(const rt::BitmapData* bitmapData);
};

}  // namespace fw
