#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/display/Sprite.h"

namespace tp::testing {

// A sprite filled with one rectangle from its origin, placed at (x, y).
inline rt::SpritePtr box(double x, double y, double w, double h, std::string_view name = "",
                         std::uint32_t colour = 0x3366FF, double alpha = 1) {
    auto s = rt::Sprite::create();
    s->graphics().beginFill(colour, alpha);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    s->setPosition(x, y);
    s->setName(name);
    return s;
}

}  // namespace tp::testing
