/*
 * Changes display objects in place and builds new bitmaps from existing ones, holding no state of
 * its own. The display object helpers read a property, edit a local copy and set it back. The
 * bitmap helpers work out one uniform scale, so proportions are kept, and draw the source through
 * a matrix. Both cropping functions leave the placement to cropMatrix, while shrinking needs the
 * scale alone. Functions that return a bitmap leave the source untouched; cropTo and
 * copyAlphaChannel write into the caller's bitmap.
 */
#include "frameworks/utils/ClipEffectsUtil.h"

#include <algorithm>
#include <cmath>

#include "frameworks/utils/Base64Encoder.h"
#include "frameworks/utils/ClassUtil.h"
#include "frameworks/utils/Debug.h"
#include "runtime/core/Value.h"
#include "runtime/display/DisplayObjectContainer.h"

namespace fw {

TP_REGISTER_CLASS(fw::ClipEffectsUtil);

namespace {

// Where the scaled source goes so that the cut of dw × dh lies around the focus point,
// inside the scaled picture.
rt::Matrix cropMatrix(const rt::BitmapData& source, double dw, double dh, double s, std::optional<rt::Point> focus) {
    double sw = source.width() * s, sh = source.height() * s;
    rt::Point f = focus.value_or(rt::Point{source.width() / 2.0, source.height() / 2.0});
    auto place = [](double destSize, double scaledSize, double focusAt) {
        // This offset would put the focus point in the middle of the cut. Take a 200×100 source
        // cut to 50×50: s is 0.5, the scaled width 100, and a focus at x = 180 lands on 90, so t
        // is 25 - 90 = -65. The limits are -50 and 0, so the result is -50 and the cut ends at the
        // picture's right edge.
        double t = destSize / 2 - focusAt;
        // Taking the minimum and maximum with 0 keeps lo <= hi, which std::clamp requires, even
        // when the scaled picture is smaller than the cut.
        double lo = std::min(0.0, destSize - scaledSize), hi = std::max(0.0, destSize - scaledSize);
        return std::clamp(t, lo, hi);
    };
    rt::Matrix m = rt::Matrix::scaling(s, s);
    // The offsets are in destination pixels, so the focus point, given in source pixels, is scaled
    // first.
    m.translate(place(dw, sw, f.x * s), place(dh, sh, f.y * s));
    return m;
}

}  // namespace

void ClipEffectsUtil::setBrightness(rt::DisplayObject& clip, double brightness) {
    rt::ColorTransform ct = clip.colorTransform();
    // Only the three colour offsets are replaced. Multipliers and alpha survive, and a second call
    // overrides the first instead of adding to it; 0.2 gives offsets of 51.
    ct.redOffset = ct.greenOffset = ct.blueOffset = brightness * 255;
    clip.setColorTransform(ct);
}

void ClipEffectsUtil::setColor(rt::DisplayObject& clip, std::uint32_t color) {
    rt::ColorTransform ct = rt::ColorTransform::tint(color);
    // The tint is a fresh transform, so both alpha parts are carried over from the current one;
    // without this a faded object would lose its fade. Earlier colour changes, brightness
    // included, are dropped.
    ct.alphaMultiplier = clip.colorTransform().alphaMultiplier;
    ct.alphaOffset = clip.colorTransform().alphaOffset;
    clip.setColorTransform(ct);
}

void ClipEffectsUtil::rotateAbout(rt::DisplayObject& clip, rt::Point anchor, double rotation) {
    // The turn is relative to the present rotation, so it has to be worked out before setRotation.
    // Going from 0 to 90 degrees about (0, 0), an object at (10, 0) moves to (0, 10); asking for
    // the rotation it already has moves nothing.
    double turn = (rotation - clip.rotation()) * DEG_TO_RAD;
    double dx = clip.x() - anchor.x, dy = clip.y() - anchor.y;
    double c = std::cos(turn), s = std::sin(turn);
    clip.setPosition(anchor.x + dx * c - dy * s, anchor.y + dx * s + dy * c);
    clip.setRotation(rotation);
}

void ClipEffectsUtil::scaleFilters(rt::DisplayObject& clip, double scale, bool includeChildren) {
    if (!clip.filters().empty()) {
        std::vector<rt::BitmapFilter> filters = clip.filters();
        for (auto& f : filters) {
            f.blurX *= scale;
            f.blurY *= scale;
            // Blur and glow kinds keep their distance as it is; only shadows and bevels have
            // theirs scaled along with the blur.
            switch (f.kind) {
                case rt::BitmapFilter::Kind::DropShadow:
                case rt::BitmapFilter::Kind::Bevel:
                case rt::BitmapFilter::Kind::GradientBevel: f.distance *= scale; break;
                case rt::BitmapFilter::Kind::Blur:
                case rt::BitmapFilter::Kind::Glow:
                case rt::BitmapFilter::Kind::GradientGlow: break;
            }
        }
        clip.setFilters(std::move(filters));
    }
    if (!includeChildren) return;
    if (auto* container = clip.asContainer())
        for (const auto& child : container->children()) scaleFilters(*child, scale, true);
}

rt::Rectangle ClipEffectsUtil::getFilterBounds(const rt::DisplayObject& base, const rt::DisplayObject& clip,
                                               bool recurseChildren) {
    const rt::Rectangle own = clip.getBounds(&base);
    double left = own.left(), top = own.top(), right = own.right(), bottom = own.bottom();
    // Each filter's reach as the renderer measures it; the widest per side holds, the
    // reaches are not added up.
    for (const auto& f : clip.filters()) {
        double l, t, r, b;
        f.extent(l, t, r, b);
        // Each reach is measured from the object's own edge, not from the edge grown so far. With
        // a left edge at 10 and reaches of 4 and 6, the result is 4, not 0.
        left = std::min(left, own.left() - l);
        top = std::min(top, own.top() - t);
        right = std::max(right, own.right() + r);
        bottom = std::max(bottom, own.bottom() + b);
    }
    rt::Rectangle bounds{left, top, right - left, bottom - top};
    if (recurseChildren) {
        // Children are measured against the same base, so their rectangles can be united without
        // conversion.
        if (const auto* container = clip.asContainer())
            for (const auto& child : container->children()) bounds = bounds.unite(getFilterBounds(base, *child, true));
    }
    return bounds;
}

void ClipEffectsUtil::addDropShadow(rt::DisplayObject& clip, double distance, double size) {
    std::vector<rt::BitmapFilter> filters = clip.filters();
    filters.push_back(rt::BitmapFilter::dropShadow(distance, 45, 0x000000, 1, size, size, 1, HIGH_QUALITY));
    clip.setFilters(std::move(filters));
}

rt::BitmapDataPtr ClipEffectsUtil::cutShapeFromBitmapData(const rt::BitmapData& bitmapData, rt::DisplayObject& shape) {
    // The mask starts fully transparent, so whatever the shape does not cover ends with alpha 0.
    rt::BitmapData alpha(bitmapData.width(), bitmapData.height(), true, 0);
    alpha.draw(shape, shape.transformMatrix(), nullptr, nullptr, true);
    auto out = std::make_shared<rt::BitmapData>(bitmapData.width(), bitmapData.height(), true, 0);
    out->copyPixels(bitmapData, bitmapData.rect(), {0, 0});
    // This comes after copyPixels because the mask must replace the alpha that was copied along
    // with the colours.
    out->copyChannel(alpha, alpha.rect(), {0, 0}, rt::BitmapChannel::Alpha, rt::BitmapChannel::Alpha);
    return out;
}

void ClipEffectsUtil::copyAlphaChannel(const rt::BitmapData& source, rt::BitmapData& dest) {
    dest.copyChannel(source, source.rect(), {0, 0}, rt::BitmapChannel::Alpha, rt::BitmapChannel::Alpha);
}

rt::BitmapDataPtr ClipEffectsUtil::crop(const rt::BitmapData& bitmapData, int width, int height,
                                        std::optional<rt::Point> focusPoint) {
    const double sw = bitmapData.width(), sh = bitmapData.height();
    double s = 1;
    if (width > 0 && height > 0) {
        // The larger ratio makes the picture cover both sides: 400×200 cut to 100×100 takes
        // max(0.25, 0.5) = 0.5, giving 200×100, of which 100 pixels of width are cut away.
        s = std::max(width / sw, height / sh);
    } else if (width > 0) {
        s = width / sw;
        // The missing side follows the given one, rounded down: 300×200 at width 100 gives a
        // height of 66. Rounding down keeps the cut within the scaled picture, which is 66.67
        // high.
        height = static_cast<int>(sh * s);
    } else if (height > 0) {
        s = height / sh;
        width = static_cast<int>(sw * s);
    } else {
        width = bitmapData.width();
        height = bitmapData.height();
    }
    auto out = std::make_shared<rt::BitmapData>(width, height, bitmapData.transparent(), 0);
    out->draw(bitmapData, cropMatrix(bitmapData, width, height, s, focusPoint), nullptr, nullptr, true);
    return out;
}

void ClipEffectsUtil::cropTo(const rt::BitmapData& bitmapData, rt::BitmapData& dest,
                             std::optional<rt::Point> focusPoint) {
    // The casts avoid integer division, in which 50 / 200 would be 0.
    double s = std::max(static_cast<double>(dest.width()) / bitmapData.width(),
                        static_cast<double>(dest.height()) / bitmapData.height());
    dest.draw(bitmapData, cropMatrix(bitmapData, dest.width(), dest.height(), s, focusPoint), nullptr, nullptr, true);
}

rt::BitmapDataPtr ClipEffectsUtil::scale(const rt::BitmapData& bitmapData, int maxWidth, int maxHeight) {
    Debug::log("ClipEffectsUtil.scale");
    Debug::log("  About to calc scale");
    const double w = bitmapData.width(), h = bitmapData.height();
    // A side counts only when it has a limit and exceeds it, so the picture is never enlarged.
    const bool wider = maxWidth > 0 && w > maxWidth, higher = maxHeight > 0 && h > maxHeight;
    // The smaller ratio satisfies both limits: 800×600 within 400×150 takes min(0.5, 0.25) = 0.25
    // and becomes 200×150.
    double s;
    if (wider && higher)
        s = std::min(maxWidth / w, maxHeight / h);
    else if (wider)
        s = maxWidth / w;
    else if (higher)
        s = maxHeight / h;
    else
        return bitmapData.clone();
    const int nw = static_cast<int>(s * w), nh = static_cast<int>(s * h);
    Debug::log("  About to create dest at " + std::to_string(nw) + "x" + std::to_string(nh) + " (" +
               rt::Value(s).toText() + ")");
    auto out = std::make_shared<rt::BitmapData>(nw, nh, bitmapData.transparent(), 0);
    Debug::log("  About to draw");
    out->draw(bitmapData, rt::Matrix::scaling(s, s), nullptr, nullptr, true);
    return out;
}

std::string ClipEffectsUtil::bitmapDataToPNGBase64(const rt::BitmapData* bitmapData) {
    if (!bitmapData) return "";
    const std::vector<unsigned char> png = bitmapData->encodePng();
    Base64Encoder encoder;
    // The whole PNG goes in as one call, so padding can appear only at the very end of the text.
    encoder.encodeBytes(png);
    return encoder.flush();
}

}  // namespace fw
