#include "runtime/render/DamageRegion.h"

#include <algorithm>
#include <cmath>

namespace rt {

namespace {

double areaOf(const Rectangle& r) { return r.isEmpty() ? 0 : r.width * r.height; }

// The pixels the union of `a` and `b` draws beyond what the two cover.
double waste(const Rectangle& a, const Rectangle& b) {
    return areaOf(a.unite(b)) - areaOf(a) - areaOf(b) + areaOf(a.intersection(b));
}

// A tree walk per box costs about as much as drawing this many pixels more.
constexpr double BOX_COST = 64 * 64;

bool worthMerging(const Rectangle& a, const Rectangle& b) {
    return waste(a, b) <= std::max(BOX_COST, (areaOf(a) + areaOf(b)) / 4);
}

}  // namespace

void DamageRegion::reset(int width, int height, double saturation) {
    _width = std::max(0, width);
    _height = std::max(0, height);
    _saturation = saturation;
    _whole = false;
    _boxes.clear();
}

void DamageRegion::add(const Rectangle& box) {
    if (_whole || box.isEmpty() || !std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) ||
        !std::isfinite(box.height))
        return;
    const double x0 = std::max(0.0, std::floor(box.x)), y0 = std::max(0.0, std::floor(box.y));
    const double x1 = std::min<double>(_width, std::ceil(box.right())),
                 y1 = std::min<double>(_height, std::ceil(box.bottom()));
    if (x1 <= x0 || y1 <= y0) return;
    insert({x0, y0, x1 - x0, y1 - y0});
    if (area() > _saturation * _width * _height) {
        _whole = true;
        _boxes.assign(1, Rectangle{0, 0, static_cast<double>(_width), static_cast<double>(_height)});
    }
}

void DamageRegion::insert(Rectangle box) {
    for (;;) {
        absorb(box);
        _boxes.push_back(box);
        if (_boxes.size() <= MAX_BOXES) return;
        // Too many: the pair whose union adds least becomes one, placed again.
        std::size_t bi = 0, bj = 1;
        double best = HUGE_VAL;
        for (std::size_t i = 0; i < _boxes.size(); ++i)
            for (std::size_t j = i + 1; j < _boxes.size(); ++j)
                if (const double w = waste(_boxes[i], _boxes[j]); w < best) {
                    best = w;
                    bi = i;
                    bj = j;
                }
        box = _boxes[bi].unite(_boxes[bj]);
        _boxes.erase(_boxes.begin() + static_cast<std::ptrdiff_t>(bj));
        _boxes.erase(_boxes.begin() + static_cast<std::ptrdiff_t>(bi));
    }
}

void DamageRegion::absorb(Rectangle& box) {
    // Each merge grows the box, which may then be worth merging with another.
    for (auto near = _boxes.begin(); near != _boxes.end();) {
        if (worthMerging(*near, box)) {
            box = box.unite(*near);
            _boxes.erase(near);
            near = _boxes.begin();
        } else {
            ++near;
        }
    }
}

double DamageRegion::area() const {
    double sum = 0;
    for (const auto& b : _boxes) sum += areaOf(b);
    return sum;
}

}  // namespace rt
