#pragma once

#include <vector>

#include "runtime/geom/Rectangle.h"

namespace rt {

// The part of a frame to draw again: a few whole-pixel boxes inside the frame. Boxes that
// overlap or lie close are merged while the union costs little more than the two; past
// MAX_BOXES the pair whose union adds least is merged.
class DamageRegion {
public:
    static constexpr std::size_t MAX_BOXES = 6;

    // The frame's size; clears the region. Once the boxes cover more than `saturation` of
    // the frame, the region is the whole frame and takes no more boxes.
    void reset(int width, int height, double saturation = 1);
    // Adds `box` (frame pixels), rounded out to whole pixels and cut to the frame.
    void add(const Rectangle& box);
    // The whole frame.
    void addAll() { add({0, 0, static_cast<double>(_width), static_cast<double>(_height)}); }

    const std::vector<Rectangle>& boxes() const { return _boxes; }
    bool empty() const { return _boxes.empty(); }
    bool whole() const { return _whole; }
    // Pixels covered (overlaps between boxes counted twice: they are drawn twice).
    double area() const;

private:
    void insert(Rectangle box);
    // Merges into `box` the boxes worth merging with it, taking them out.
    void absorb(Rectangle& box);

    int _width = 0, _height = 0;
    double _saturation = 1;
    bool _whole = false;
    std::vector<Rectangle> _boxes;
};

}  // namespace rt
