#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// The parameters of one bitmap filter. Drop shadow, glow and blur are rendered faithfully;
// bevel and the gradient variants are drawn approximately from the same parameters.
struct BitmapFilter {
    enum class Kind { Blur, DropShadow, Glow, Bevel, GradientGlow, GradientBevel };

    Kind kind = Kind::Blur;
    double blurX = 4, blurY = 4;
    int quality = 1;          // passes of the box blur
    double distance = 4;      // shadow / bevel offset in pixels
    double angle = 45;        // degrees
    std::uint32_t color = 0;  // shadow or glow colour 0xRRGGBB
    double alpha = 1;
    double strength = 1;  // multiplies the blurred coverage
    bool inner = false;
    bool knockout = false;
    bool hideObject = false;
    // Bevel.
    std::uint32_t highlightColor = 0xFFFFFF;
    double highlightAlpha = 1;
    std::uint32_t shadowColor = 0x000000;
    double shadowAlpha = 1;
    std::string type = "inner";  // "inner", "outer" or "full" (bevel and gradient kinds)
    // Gradient kinds: colours 0xRRGGBB, alphas 0..1, ratios 0..255.
    std::vector<std::uint32_t> colors;
    std::vector<double> alphas;
    std::vector<double> ratios;

    static BitmapFilter blur(double blurX = 4, double blurY = 4, int quality = 1);
    static BitmapFilter dropShadow(double distance = 4, double angle = 45, std::uint32_t color = 0, double alpha = 1,
                                   double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                                   bool inner = false, bool knockout = false, bool hideObject = false);
    static BitmapFilter glow(std::uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
                             double strength = 2, int quality = 1, bool inner = false, bool knockout = false);
    static BitmapFilter bevel(double distance = 4, double angle = 45, std::uint32_t highlightColor = 0xFFFFFF,
                              double highlightAlpha = 1, std::uint32_t shadowColor = 0, double shadowAlpha = 1,
                              double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                              const std::string& type = "inner", bool knockout = false);
    static BitmapFilter gradientGlow(double distance, double angle, std::vector<std::uint32_t> colors,
                                     std::vector<double> alphas, std::vector<double> ratios, double blurX = 4,
                                     double blurY = 4, double strength = 1, int quality = 1,
                                     const std::string& type = "inner", bool knockout = false);
    static BitmapFilter gradientBevel(double distance, double angle, std::vector<std::uint32_t> colors,
                                      std::vector<double> alphas, std::vector<double> ratios, double blurX = 4,
                                      double blurY = 4, double strength = 1, int quality = 1,
                                      const std::string& type = "inner", bool knockout = false);

    // How far the filtered image reaches beyond the object's own bounds on each side.
    void extent(double& left, double& top, double& right, double& bottom) const;
    // The same for filters applied in turn: their extents added up side by side.
    static void extentOf(const std::vector<BitmapFilter>& filters, double& left, double& top, double& right,
                         double& bottom);
    // The largest side of extentOf: how far the filters reach at most.
    static double reachOf(const std::vector<BitmapFilter>& filters);

    friend bool operator==(const BitmapFilter&, const BitmapFilter&) = default;
};

}  // namespace rt
