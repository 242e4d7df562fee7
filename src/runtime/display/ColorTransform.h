#pragma once

#include <cstdint>

namespace rt {

// Per-channel multiply then add; offsets are in 0..255 units. Applied to straight
// (not premultiplied) colour.
struct ColorTransform {
    double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

    // A transform that paints everything in one colour (0xRRGGBB), keeping alpha.
    static ColorTransform tint(std::uint32_t rgb);

    bool isIdentity() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && alphaMultiplier == 1 &&
               redOffset == 0 && greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }
    // Only alpha is scaled: cheap to apply as a group alpha.
    bool isAlphaOnly() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && redOffset == 0 &&
               greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }

    // This transform applied after `inner` (the parent's transform is the outer one).
    static ColorTransform product(const ColorTransform& inner, const ColorTransform& outer);

    // Channel values and alpha in 0..1.
    void apply(double& r, double& g, double& b, double& a) const;
    // 0xAARRGGBB straight colour in and out.
    std::uint32_t applyArgb(std::uint32_t argb) const;
    // Rewrites premultiplied ARGB32 pixels in place (a cairo image surface's rows).
    void applyToPixels(unsigned char* data, int width, int height, int stride) const;

    friend bool operator==(const ColorTransform&, const ColorTransform&) = default;
};

}  // namespace rt
