#pragma once

#include <cstdint>
#include <memory>

#include "runtime/core/Clock.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"

namespace tp::testing {

inline rt::SpritePtr box(double x, double y, double w, double h, std::uint32_t color = 0xFF0000) {
    auto s = rt::Sprite::create();
    s->graphics().beginFill(color);
    s->graphics().drawRect(x, y, w, h);
    s->graphics().endFill();
    return s;
}

// A glow whose picture reaches `reach` pixels beyond the object on every side.
inline rt::BitmapFilter glowReaching(int reach, std::uint32_t color = 0x00FF00) {
    return rt::BitmapFilter::glow(color, 1, 2.0 * (reach - 1), 2.0 * (reach - 1), 2, 1);
}

// Artwork whose painting takes `costMs` of (virtual) time, as complex vector art does.
class SlowShape : public rt::Shape {
public:
    SlowShape(double w, double h, std::int64_t costMs) : _costMs(costMs) {
        graphics().beginFill(0x3366CC);
        graphics().drawRect(0, 0, w, h);
        graphics().endFill();
    }
    void drawContent(cairo_t* cr, const rt::ColorTransform& colour) const override {
        rt::Clock::advance(_costMs);
        rt::Shape::drawContent(cr, colour);
    }

private:
    std::int64_t _costMs;
};

// A clip of `frames` frames; frame f shows a box 10·f wide and 10 high costing `costMs`.
inline rt::MovieClipPtr slowClip(int frames, std::int64_t costMs) {
    auto clip = rt::MovieClip::create();
    for (int f = 1; f <= frames; ++f) clip->addFrame({std::make_shared<SlowShape>(10.0 * f, 10, costMs)});
    return clip;
}

}  // namespace tp::testing
