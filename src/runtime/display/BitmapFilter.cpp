/*
 * Builds the parameter sets of the bitmap filters and works out how much room their results need.
 * The other factories start from blur(), directly or through one another, and overwrite the fields
 * their kind uses, so the rest keep the struct's defaults. extent() turns one set into margins per
 * side, extentOf() adds these up over a list, and reachOf() takes the largest.
 * BitmapData::applyFilter sizes its working surface from extent().
 */
#include "runtime/display/BitmapFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rt {

BitmapFilter BitmapFilter::blur(double blurX, double blurY, int quality) {
    BitmapFilter f;
    f.kind = Kind::Blur;
    f.blurX = blurX;
    f.blurY = blurY;
    f.quality = quality;
    return f;
}

BitmapFilter BitmapFilter::dropShadow(double distance, double angle, std::uint32_t color, double alpha, double blurX,
                                      double blurY, double strength, int quality, bool inner, bool knockout,
                                      bool hideObject) {
    BitmapFilter f = blur(blurX, blurY, quality);
    f.kind = Kind::DropShadow;
    f.distance = distance;
    f.angle = angle;
    f.color = color;
    f.alpha = alpha;
    f.strength = strength;
    f.inner = inner;
    f.knockout = knockout;
    f.hideObject = hideObject;
    return f;
}

// Goes through dropShadow with distance and angle 0, then changes the kind; hideObject stays at
// its false default.
BitmapFilter BitmapFilter::glow(std::uint32_t color, double alpha, double blurX, double blurY, double strength,
                                int quality, bool inner, bool knockout) {
    BitmapFilter f = dropShadow(0, 0, color, alpha, blurX, blurY, strength, quality, inner, knockout);
    f.kind = Kind::Glow;
    return f;
}

BitmapFilter BitmapFilter::bevel(double distance, double angle, std::uint32_t highlightColor, double highlightAlpha,
                                 std::uint32_t shadowColor, double shadowAlpha, double blurX, double blurY,
                                 double strength, int quality, const std::string& type, bool knockout) {
    BitmapFilter f = blur(blurX, blurY, quality);
    f.kind = Kind::Bevel;
    f.distance = distance;
    f.angle = angle;
    f.highlightColor = highlightColor;
    f.highlightAlpha = highlightAlpha;
    f.shadowColor = shadowColor;
    f.shadowAlpha = shadowAlpha;
    f.strength = strength;
    f.type = type;
    f.knockout = knockout;
    return f;
}

namespace {
// Shared by both gradient kinds, which set the same fields. The lists are taken by value and moved
// along, so a caller that hands over temporaries pays for no copies of the elements.
BitmapFilter gradientKind(BitmapFilter::Kind kind, double distance, double angle, std::vector<std::uint32_t> colors,
                          std::vector<double> alphas, std::vector<double> ratios, double blurX, double blurY,
                          double strength, int quality, const std::string& type, bool knockout) {
    BitmapFilter f = BitmapFilter::blur(blurX, blurY, quality);
    f.kind = kind;
    f.distance = distance;
    f.angle = angle;
    f.colors = std::move(colors);
    f.alphas = std::move(alphas);
    f.ratios = std::move(ratios);
    f.strength = strength;
    f.type = type;
    f.knockout = knockout;
    return f;
}
}  // namespace

BitmapFilter BitmapFilter::gradientGlow(double distance, double angle, std::vector<std::uint32_t> colors,
                                        std::vector<double> alphas, std::vector<double> ratios, double blurX,
                                        double blurY, double strength, int quality, const std::string& type,
                                        bool knockout) {
    return gradientKind(Kind::GradientGlow, distance, angle, std::move(colors), std::move(alphas), std::move(ratios),
                        blurX, blurY, strength, quality, type, knockout);
}

BitmapFilter BitmapFilter::gradientBevel(double distance, double angle, std::vector<std::uint32_t> colors,
                                         std::vector<double> alphas, std::vector<double> ratios, double blurX,
                                         double blurY, double strength, int quality, const std::string& type,
                                         bool knockout) {
    return gradientKind(Kind::GradientBevel, distance, angle, std::move(colors), std::move(alphas), std::move(ratios),
                        blurX, blurY, strength, quality, type, knockout);
}

// Margins are half the blur size per pass plus one pixel, with the offset added on the side it
// points to. A default drop shadow has 4 / 2 * 1 + 1 = 3 and an offset of cos 45 degrees * 4 =
// 2.83, giving left 3 and right 5.83. Inner, knockout and strength do not change the result.
void BitmapFilter::extent(double& left, double& top, double& right, double& bottom) const {
    // A quality of 0 or less still counts as one pass, and anything above 15 as 15.
    int passes = std::clamp(quality, 1, 15);
    double rx = std::max(0.0, blurX) / 2 * passes + 1, ry = std::max(0.0, blurY) / 2 * passes + 1;
    double rad = angle * std::numbers::pi / 180;
    // Blur and glow ignore distance and angle, so the default distance of 4 that a blur carries
    // adds nothing.
    double dx = kind == Kind::Blur || kind == Kind::Glow ? 0 : std::cos(rad) * distance;
    double dy = kind == Kind::Blur || kind == Kind::Glow ? 0 : std::sin(rad) * distance;
    // Bevels get the offset on both sides of each axis, so it does not matter which way the angle
    // points.
    if (kind == Kind::Bevel || kind == Kind::GradientBevel) {
        dx = std::abs(dx);
        dy = std::abs(dy);
        left = rx + dx;
        right = rx + dx;
        top = ry + dy;
        bottom = ry + dy;
        return;
    }
    left = rx + std::max(0.0, -dx);
    right = rx + std::max(0.0, dx);
    top = ry + std::max(0.0, -dy);
    bottom = ry + std::max(0.0, dy);
}

// Each filter works on the result of the one before, so two default blurs need 3 + 3 = 6 pixels a
// side. An empty list gives zeros.
void BitmapFilter::extentOf(const std::vector<BitmapFilter>& filters, double& left, double& top, double& right,
                            double& bottom) {
    left = top = right = bottom = 0;
    for (const auto& f : filters) {
        double l, t, r, b;
        f.extent(l, t, r, b);
        left += l;
        top += t;
        right += r;
        bottom += b;
    }
}

double BitmapFilter::reachOf(const std::vector<BitmapFilter>& filters) {
    double l, t, r, b;
    extentOf(filters, l, t, r, b);
    return std::max({l, t, r, b, 0.0});
}

}  // namespace rt
