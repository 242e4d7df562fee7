#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/geom/Matrix.h"

namespace rt {

class DamageRegion;
class DisplayObject;
class DisplayObjectContainer;
class Stage;

// Remembers what each container of a shown tree held at the last frame, and where in the
// frame each child could paint, so that the next frame can tell where it differs: for
// every child that changed, came, went or changed places, where it was and where it is.
class ChangeTracker {
public:
    // One child as the last walk found it.
    struct Shown {
        const DisplayObject* object = nullptr;
        Rectangle box;  // the frame pixels it could paint; empty when it paints nothing
        Matrix maskAt;  // its mask's map to the root, when it has a mask with a parent
        bool drawn = false;
        int before = -1;  // scratch: its place the walk before, or -1
    };
    // How far painting may reach past the bounds the walk finds: anti-aliased edges,
    // hairlines, and cached pictures shown at whole pixels or a little stretched.
    static constexpr double PAD = 3;

    // Walks the tree of `root` (drawn under its own transform, into a frame in root space)
    // and keeps what it holds now. With `damage`, adds the frame boxes that differ from the
    // last walk; returns false when that cannot be told (no last walk, the root itself
    // changed), and the whole frame must be drawn.
    bool walk(DisplayObject& root, DamageRegion* damage);
    // Forgets the last walk: the next one cannot compare.
    void forget();

    // The children of `box` as the last walk found them, in order; null when `box` was
    // not walked (a mask, say).
    const std::vector<Shown>* children(const DisplayObjectContainer* box) const;

private:
    struct Arrangement {
        std::uint64_t walk = 0;
        std::vector<Shown> shown, next;
        std::vector<char> kept;                  // scratch, per entry of `shown`
        std::vector<std::pair<int, int>> order;  // scratch: (place before, place now)
        std::vector<int> nowAt;                  // scratch, per entry of `order`
    };

    Rectangle visit(DisplayObject& obj, const Matrix& m, DamageRegion* damage);
    void compare(Arrangement& a, DamageRegion& damage);

    std::unordered_map<const DisplayObjectContainer*, Arrangement> _arrangements;
    std::uint64_t _walks = 0;
    std::uint64_t _seen = 0;  // the latest revision when the last walk began
    bool _lost = false;
};

}  // namespace rt
