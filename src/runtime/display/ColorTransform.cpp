/*
 * Combines colour transforms and applies them to single colours or whole surfaces. apply() does
 * the arithmetic on straight 0..1 channels and clamps; applyArgb() and applyToPixels() convert to
 * that form and back, the latter also undoing and redoing premultiplication.
 */
#include "runtime/display/ColorTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rt {

ColorTransform ColorTransform::tint(std::uint32_t rgb) {
    ColorTransform t;
    t.redMultiplier = t.greenMultiplier = t.blueMultiplier = 0;
    t.redOffset = (rgb >> 16) & 0xFF;
    t.greenOffset = (rgb >> 8) & 0xFF;
    t.blueOffset = rgb & 0xFF;
    return t;
}

// The outer multiplier scales the inner offset as well: inner *2 +10 under outer *0.5 +20 gives *1
// and 10 * 0.5 + 20 = 25. Nothing is clamped between the two steps, so the result can differ from
// two apply() calls when the inner one leaves 0..1.
ColorTransform ColorTransform::product(const ColorTransform& i, const ColorTransform& o) {
    ColorTransform r;
    r.redMultiplier = i.redMultiplier * o.redMultiplier;
    r.greenMultiplier = i.greenMultiplier * o.greenMultiplier;
    r.blueMultiplier = i.blueMultiplier * o.blueMultiplier;
    r.alphaMultiplier = i.alphaMultiplier * o.alphaMultiplier;
    r.redOffset = i.redOffset * o.redMultiplier + o.redOffset;
    r.greenOffset = i.greenOffset * o.greenMultiplier + o.greenOffset;
    r.blueOffset = i.blueOffset * o.blueMultiplier + o.blueOffset;
    r.alphaOffset = i.alphaOffset * o.alphaMultiplier + o.alphaOffset;
    return r;
}

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

void ColorTransform::apply(double& r, double& g, double& b, double& a) const {
    r = clamp01(r * redMultiplier + redOffset / 255.0);
    g = clamp01(g * greenMultiplier + greenOffset / 255.0);
    b = clamp01(b * blueMultiplier + blueOffset / 255.0);
    a = clamp01(a * alphaMultiplier + alphaOffset / 255.0);
}

std::uint32_t ColorTransform::applyArgb(std::uint32_t argb) const {
    double a = ((argb >> 24) & 0xFF) / 255.0, r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0,
           b = (argb & 0xFF) / 255.0;
    apply(r, g, b, a);
    auto q = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
    return q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
}

void ColorTransform::applyToPixels(unsigned char* data, int width, int height, int stride) const {
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            std::uint32_t a = p >> 24;
            // A clear pixel stays clear unless the alpha offset is positive; then it starts from
            // black.
            if (a == 0 && alphaOffset <= 0) continue;
            double fa = a / 255.0;
            double r = 0, g = 0, b = 0;
            if (a) {
                r = ((p >> 16) & 0xFF) / 255.0 / fa;
                g = ((p >> 8) & 0xFF) / 255.0 / fa;
                b = (p & 0xFF) / 255.0 / fa;
            }
            apply(r, g, b, fa);
            // Captures fa after apply() has changed it, so colours are premultiplied by the new
            // alpha: 0x80800000 with alpha multiplier 0.5 becomes 0x40400000.
            auto q = [fa](double v) { return static_cast<std::uint32_t>(std::lround(std::min(v, 1.0) * fa * 255)); };
            row[x] = static_cast<std::uint32_t>(std::lround(fa * 255)) << 24 | q(r) << 16 | q(g) << 8 | q(b);
        }
    }
}

}  // namespace rt
