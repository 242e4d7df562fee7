#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/app/Application.h"
#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/display/Stage.h"
#include "runtime/text/TextField.h"

// Whether every text on screen can be read against what it stands on: the contrast ratio of
// the text's colour to its ground, as the accessibility guidelines define it.
namespace tp::testing {

inline double relativeLuminance(std::uint32_t rgb) {
    auto channel = [](std::uint32_t c) {
        const double v = static_cast<double>(c & 0xFF) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

inline double contrastRatio(double luminanceA, double luminanceB) {
    const double hi = std::max(luminanceA, luminanceB), lo = std::min(luminanceA, luminanceB);
    return (hi + 0.05) / (lo + 0.05);
}

inline double contrastRatio(std::uint32_t a, std::uint32_t b) {
    return contrastRatio(relativeLuminance(a), relativeLuminance(b));
}

struct TextOnScreen {
    std::string text;
    std::uint32_t colour = 0;
    double groundLuminance = 0;
    double ratio = 0;
};

namespace detail {

inline void textFields(rt::DisplayObject& obj, std::vector<rt::TextField*>& out) {
    if (!obj.visible() || obj.alpha() <= 0) return;
    if (auto* tf = dynamic_cast<rt::TextField*>(&obj)) {
        if (!tf->text().empty()) out.push_back(tf);
        return;
    }
    if (auto* c = obj.asContainer())
        for (const auto& child : c->children()) textFields(*child, out);
}

inline std::vector<std::uint32_t> pixels(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)], data + y * stride,
                    static_cast<std::size_t>(w) * 4);
    return out;
}

}  // namespace detail

// Every visible text of the stage: where the frame drawn with it differs from the frame drawn
// without it are its glyphs, and the frame without it there is its ground.
// Only the texts under `readFrom` count when it is given (a popup over the dimmed stage).
inline std::vector<TextOnScreen> textsOnScreen(rt::Application& app, rt::DisplayObject* readFrom = nullptr) {
    std::vector<rt::TextField*> fields;
    detail::textFields(readFrom ? *readFrom : app.stage(), fields);
    std::vector<TextOnScreen> out;
    for (rt::TextField* tf : fields) {
        const auto with = detail::pixels(app.renderFrame());
        tf->setVisible(false);
        const auto without = detail::pixels(app.renderFrame());
        tf->setVisible(true);
        double ground = 0;
        int glyphs = 0;
        for (std::size_t i = 0; i < with.size(); ++i)
            if ((with[i] & 0xFFFFFF) != (without[i] & 0xFFFFFF)) {
                ground += relativeLuminance(without[i] & 0xFFFFFF);
                ++glyphs;
            }
        if (glyphs == 0) continue;  // covered by something else, or drawn outside the frame
        TextOnScreen t;
        t.text = tf->text();
        const auto format = tf->getTextFormat(0, 1);
        t.colour = format.color.value_or(tf->defaultTextFormat().color.value_or(0));
        // A field that paints its own box stands on that box.
        t.groundLuminance = tf->background() ? relativeLuminance(tf->backgroundColor()) : ground / glyphs;
        t.ratio = contrastRatio(relativeLuminance(t.colour), t.groundLuminance);
        out.push_back(t);
    }
    app.renderFrame();
    return out;
}

// The texts below `minimum`, each as "text" (ratio), for a failure message; empty when all
// can be read.
inline std::string unreadableTexts(rt::Application& app, rt::DisplayObject* readFrom = nullptr, double minimum = 4.5) {
    std::string bad;
    for (const auto& t : textsOnScreen(app, readFrom))
        if (t.ratio < minimum) {
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.2f", t.ratio);
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%06x", t.colour);
            bad += "\"" + t.text.substr(0, 40) + "\" in " + colour + " (" + ratio + ":1); ";
        }
    return bad;
}

}  // namespace tp::testing
