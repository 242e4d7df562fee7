/*
 * Filters the pixels of a cairo ARGB32 image surface in place. The public apply() checks the
 * surface and picks a routine by filter kind: a blur of all four channels, or a shadow, glow or
 * bevel built from a blurred copy of the picture's alpha and composed with the pixels one by one.
 * These routines share scratch planes kept per thread, so a routine must not use a plane that a
 * helper it calls also writes. In a list of filters, each works on the result of the one before.
 */
#include "runtime/display/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace rt {

namespace {

// A view of pixels owned elsewhere. The stride counts bytes while x counts whole pixels, so at()
// steps down in bytes before it indexes; the alpha sits in the top eight bits of a pixel.
struct Image {
    unsigned char* data;
    int w, h, stride;
    std::uint32_t& at(int x, int y) {
        return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
    }
};

// One pass of a box of radius r along rows (dx=1) or columns, zero outside.
void boxPass(const float* in, float* out, int w, int h, int r, bool rows) {
    int n = rows ? w : h, lines = rows ? h : w;
    // The divisor stays the full box width even at the borders, where part of the box lies
    // outside, so values fade there.
    float norm = 1.0f / static_cast<float>(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto idx = [&](int i) {
            return rows ? static_cast<std::size_t>(l) * w + i : static_cast<std::size_t>(i) * w + l;
        };
        // A running sum makes the cost independent of the radius. With r = 1 the row 0, 3, 6
        // starts at 0 + 3 and gives 1, then 9 / 3 = 3, then 3 + 6 with nothing beyond, again 3.
        // Dropped values are read back from the input, so in and out must be different buffers.
        float sum = 0;
        for (int i = 0; i <= std::min(r, n - 1); ++i) sum += in[idx(i)];
        for (int i = 0; i < n; ++i) {
            out[idx(i)] = sum * norm;
            int add = i + r + 1, drop = i - r;
            if (add < n) sum += in[idx(add)];
            if (drop >= 0) sum -= in[idx(drop)];
        }
    }
}

// The box built from radius r is 2r + 1 wide. The 0.01 keeps odd widths exact: 5 gives 2.49 and so
// r = 2, where 2.5 would round up to 3. A width of 1 or less gives 0, no blur.
int radiusOf(double box) { return std::max(0, static_cast<int>(std::lround(box / 2 - 0.01))); }

// Planes kept from call to call (per thread), so that a filtered picture drawn again
// allocates nothing once they are large enough.
struct Planes {
    std::vector<float> alpha, cover, tmp, channel[4];
};

Planes& planes() {
    // One set per thread, so filters running on different threads do not write into each other's
    // planes.
    thread_local Planes p;
    return p;
}

void alphaPlane(Image& im, std::vector<float>& a) {
    a.resize(static_cast<std::size_t>(im.w) * im.h);
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) a[static_cast<std::size_t>(y) * im.w + x] = (im.at(x, y) >> 24) / 255.0f;
}

float sample(const std::vector<float>& p, int w, int h, int x, int y, float outside) {
    if (x < 0 || y < 0 || x >= w || y >= h) return outside;
    return p[static_cast<std::size_t>(y) * w + x];
}

// Source-over of a premultiplied colour (r, g, b, a in 0..1) onto a pixel, or under it.
std::uint32_t over(std::uint32_t top, std::uint32_t bottom) {
    double ta = (top >> 24) / 255.0;
    auto ch = [&](int s) {
        // The top colour is already multiplied by its alpha, so only the bottom is weighted: alpha
        // 128 over 255 gives 128 + 127 = 255. The clamp below keeps a rounding excess from
        // spilling into the next channel.
        double v = ((top >> s) & 0xFF) + ((bottom >> s) & 0xFF) * (1 - ta);
        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << s;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

std::uint32_t premul(std::uint32_t rgb, double a) {
    // With the alpha held to 0..1 no colour channel can exceed the resulting alpha, as
    // premultiplied pixels require. 0xFF8000 at 0.5 becomes 0x80804000.
    a = std::clamp(a, 0.0, 1.0);
    auto c = [&](int s) { return static_cast<std::uint32_t>(std::lround(((rgb >> s) & 0xFF) * a)) << s; };
    return static_cast<std::uint32_t>(std::lround(a * 255)) << 24 | c(16) | c(8) | c(0);
}

std::uint32_t scale(std::uint32_t p, double k) {
    // Scaling alpha and colours by the same factor keeps the pixel premultiplied. Nothing is
    // clamped here, so k must lie in 0..1.
    auto c = [&](int s) { return static_cast<std::uint32_t>(std::lround(((p >> s) & 0xFF) * k)) << s; };
    return c(24) | c(16) | c(8) | c(0);
}

// Colour of a gradient at position t in 0..255 (colours with their alphas).
std::uint32_t gradientAt(const BitmapFilter& f, double t, double& alpha) {
    if (f.colors.empty()) {
        alpha = f.alpha;
        return f.color;
    }
    std::size_t n = f.colors.size();
    auto ratio = [&](std::size_t i) {
        // Missing ratios are spread evenly, so three colours stand at 0, 127.5 and 255. The max
        // avoids a division by zero for a single colour.
        return i < f.ratios.size() ? f.ratios[i] : 255.0 * i / std::max<std::size_t>(1, n - 1);
    };
    auto alph = [&](std::size_t i) { return i < f.alphas.size() ? f.alphas[i] : 1.0; };
    if (t <= ratio(0)) {
        alpha = alph(0);
        return f.colors[0];
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (t <= ratio(i)) {
            double span = ratio(i) - ratio(i - 1), u = span > 0 ? (t - ratio(i - 1)) / span : 1;
            auto mix = [&](int s) {
                // Colours are mixed before any multiplication by alpha; the alpha goes back
                // separately and the caller applies it.
                double v = ((f.colors[i - 1] >> s) & 0xFF) * (1 - u) + ((f.colors[i] >> s) & 0xFF) * u;
                return static_cast<std::uint32_t>(std::lround(v)) << s;
            };
            alpha = alph(i - 1) * (1 - u) + alph(i) * u;
            return mix(16) | mix(8) | mix(0);
        }
    }
    alpha = alph(n - 1);
    return f.colors[n - 1];
}

void shadowOrGlow(Image& im, const BitmapFilter& f, bool gradient) {
    std::vector<float>& a = planes().alpha;
    std::vector<float>& b = planes().cover;
    alphaPlane(im, a);
    // The blur works on a copy because the sharp alpha is still needed below, after pixels have
    // begun to change.
    b = a;
    bool inner = f.inner || (gradient && f.type == "inner");
    if (inner)
        for (auto& v : b) v = 1 - v;
    Filters::boxBlurPlane(b, im.w, im.h, f.blurX, f.blurY, f.quality);
    bool glow = f.kind == BitmapFilter::Kind::Glow;
    double rad = f.angle * std::numbers::pi / 180;
    // Only the plain glow ignores the distance; the gradient glow is shifted like a shadow. An
    // angle of 45 degrees and a distance of 4 give 2.83 both ways, rounded to 3 pixels.
    int dx = glow ? 0 : static_cast<int>(std::lround(std::cos(rad) * f.distance));
    int dy = glow ? 0 : static_cast<int>(std::lround(std::sin(rad) * f.distance));
    bool hide = f.hideObject && !inner;
    for (int y = 0; y < im.h; ++y) {
        for (int x = 0; x < im.w; ++x) {
            // Reading at x - dx moves the effect by +dx. Beyond the image an inner effect sees
            // full coverage, as inverted emptiness, and an outer one sees none.
            double cover = sample(b, im.w, im.h, x - dx, y - dy, inner ? 1.0f : 0.0f);
            double strength = std::clamp(cover * f.strength, 0.0, 1.0);
            double alpha = f.alpha;
            std::uint32_t rgb = f.color;
            if (gradient) {
                // The gradient maps the coverage to colour and alpha both.
                rgb = gradientAt(f, strength * 255, alpha);
                // The strength has already chosen the place in the gradient, and must not weaken
                // its alpha a second time.
                strength = 1;
            }
            double self = a[static_cast<std::size_t>(y) * im.w + x];
            std::uint32_t& px = im.at(x, y);
            if (inner) {
                // Multiplying by the picture's own alpha keeps the inner effect inside its
                // outline.
                std::uint32_t shade = premul(rgb, strength * alpha * self);
                px = f.knockout ? shade : over(shade, px);
            } else {
                std::uint32_t shade = premul(rgb, strength * alpha);
                // Outside, knockout is tried before hiding: it cuts the picture's shape out of the
                // shade, hiding leaves the whole shade, and otherwise the shade goes under the
                // picture.
                if (f.knockout)
                    px = scale(shade, 1 - self);
                else if (hide)
                    px = shade;
                else
                    px = over(px, shade);
            }
        }
    }
}

void bevel(Image& im, const BitmapFilter& f) {
    std::vector<float>& a = planes().alpha;
    std::vector<float>& b = planes().cover;
    alphaPlane(im, a);
    b = a;
    Filters::boxBlurPlane(b, im.w, im.h, f.blurX, f.blurY, f.quality);
    double rad = f.angle * std::numbers::pi / 180;
    // Half the distance is used on either side of the pixel, so the two samples in the loop lie
    // about the full distance apart.
    int dx = static_cast<int>(std::lround(std::cos(rad) * f.distance / 2));
    int dy = static_cast<int>(std::lround(std::sin(rad) * f.distance / 2));
    std::uint32_t hiColor = f.highlightColor, loColor = f.shadowColor;
    double hiAlpha = f.highlightAlpha, loAlpha = f.shadowAlpha;
    if (f.kind == BitmapFilter::Kind::GradientBevel && !f.colors.empty()) {
        // Only the two ends of the gradient are used here: the first colour for the shadow, the
        // last for the highlight.
        loColor = f.colors.front();
        hiColor = f.colors.back();
        loAlpha = f.alphas.empty() ? 1 : f.alphas.front();
        hiAlpha = f.alphas.empty() ? 1 : f.alphas.back();
    }
    for (int y = 0; y < im.h; ++y) {
        for (int x = 0; x < im.w; ++x) {
            // Light comes against the angle: edges facing it light up, the others darken.
            double d = sample(b, im.w, im.h, x + dx, y + dy, 0) - sample(b, im.w, im.h, x - dx, y - dy, 0);
            // At 45 degrees the upper left edge has the picture on its +dx side and emptiness on
            // the other, so d is positive and the edge lights up. In flat areas d is 0 and nothing
            // is added.
            double self = a[static_cast<std::size_t>(y) * im.w + x];
            // Limits the effect to the outside, to everywhere, or by default to the inside of the
            // picture.
            double where = f.type == "outer" ? 1 - self : f.type == "full" ? 1.0 : self;
            double hi = std::clamp(d * f.strength, 0.0, 1.0) * where;
            double lo = std::clamp(-d * f.strength, 0.0, 1.0) * where;
            std::uint32_t& px = im.at(x, y);
            std::uint32_t base = f.knockout ? 0u : px;
            base = over(premul(loColor, lo * loAlpha), base);
            px = over(premul(hiColor, hi * hiAlpha), base);
        }
    }
}

}  // namespace

void Filters::boxBlurPlane(std::vector<float>& plane, int w, int h, double boxX, double boxY, int passes) {
    if (w <= 0 || h <= 0) return;
    passes = std::clamp(passes, 1, 15);
    int rx = radiusOf(boxX), ry = radiusOf(boxY);
    // The plane passed in must hold w * h values and must not be this scratch plane itself.
    std::vector<float>& tmp = planes().tmp;
    tmp.resize(plane.size());
    for (int p = 0; p < passes; ++p) {
        if (rx > 0) {
            boxPass(plane.data(), tmp.data(), w, h, rx, true);
            // Swapping puts the result back into the caller's plane without a copy. A direction
            // with radius 0 is skipped, as its pass would change nothing.
            plane.swap(tmp);
        }
        if (ry > 0) {
            boxPass(plane.data(), tmp.data(), w, h, ry, false);
            plane.swap(tmp);
        }
    }
}

void Filters::boxBlur(unsigned char* data, int w, int h, int stride, double boxX, double boxY, int passes) {
    Image im{data, w, h, stride};
    // The channels are blurred while premultiplied, so transparent pixels add no colour of their
    // own.
    std::vector<float>* ch = planes().channel;
    for (int c = 0; c < 4; ++c) {
        ch[c].resize(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ch[c][static_cast<std::size_t>(y) * w + x] = (im.at(x, y) >> (8 * c)) & 0xFF;
        boxBlurPlane(ch[c], w, h, boxX, boxY, passes);
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * w + x;
            std::uint32_t a = static_cast<std::uint32_t>(std::clamp(std::lround(ch[3][i]), 0L, 255L));
            std::uint32_t p = a << 24;
            // Channels are rounded apart from each other, so a colour is capped at its alpha to
            // remain a valid premultiplied value.
            for (int c = 0; c < 3; ++c)
                p |= static_cast<std::uint32_t>(std::clamp(std::lround(ch[c][i]), 0L, static_cast<long>(a))) << (8 * c);
            im.at(x, y) = p;
        }
    }
}

void Filters::apply(cairo_surface_t* s, const BitmapFilter& f) {
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32)
        return;
    // Cairo needs the flush before its pixels are touched directly and the mark_dirty below
    // afterwards, or its drawing and ours could miss each other.
    cairo_surface_flush(s);
    Image im{cairo_image_surface_get_data(s), cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
             cairo_image_surface_get_stride(s)};
    if (!im.data || im.w <= 0 || im.h <= 0) return;
    switch (f.kind) {
        case BitmapFilter::Kind::Blur: boxBlur(im.data, im.w, im.h, im.stride, f.blurX, f.blurY, f.quality); break;
        case BitmapFilter::Kind::DropShadow:
        case BitmapFilter::Kind::Glow: shadowOrGlow(im, f, false); break;
        case BitmapFilter::Kind::GradientGlow: shadowOrGlow(im, f, true); break;
        case BitmapFilter::Kind::Bevel:
        case BitmapFilter::Kind::GradientBevel: bevel(im, f); break;
    }
    cairo_surface_mark_dirty(s);
}

void Filters::apply(cairo_surface_t* s, const std::vector<BitmapFilter>& filters) {
    for (auto& f : filters) apply(s, f);
}

}  // namespace rt
