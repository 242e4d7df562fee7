#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

// Where a drawn frame shows the stage's clear colour along its outermost rows and columns: a
// backdrop that stops short of the window's edge leaves it bare there. Give the stage a
// colour the artwork never uses, so that every such pixel is the stage showing through.
namespace tp::testing {

// A colour no artwork of the game uses.
constexpr std::uint32_t BARE_STAGE_COLOUR = 0xFF00FF;

// The bare edges with their counts of bare pixels ("right 196 top 3"), empty when all four are
// covered.
inline std::string bareEdges(cairo_surface_t* frame, std::uint32_t clearColour = BARE_STAGE_COLOUR) {
    cairo_surface_flush(frame);
    const int w = cairo_image_surface_get_width(frame), h = cairo_image_surface_get_height(frame);
    if (w <= 0 || h <= 0) return "empty";
    const int stride = cairo_image_surface_get_stride(frame);
    const auto* data = cairo_image_surface_get_data(frame);
    auto bare = [&](int x, int y) {
        return (reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFFu) == (clearColour & 0xFFFFFFu);
    };
    std::string out;
    auto report = [&out](const char* edge, int count) {
        if (count == 0) return;
        if (!out.empty()) out += ' ';
        out += std::string(edge) + ' ' + std::to_string(count);
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int y = 0; y < h; ++y) {
        left += bare(0, y);
        right += bare(w - 1, y);
    }
    for (int x = 0; x < w; ++x) {
        top += bare(x, 0);
        bottom += bare(x, h - 1);
    }
    report("left", left);
    report("right", right);
    report("top", top);
    report("bottom", bottom);
    return out;
}

}  // namespace tp::testing
