#include "runtime/render/ChangeTracker.h"

#include <algorithm>

#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/render/DamageRegion.h"

namespace rt {

namespace {

void addPadded(DamageRegion& damage, Rectangle box) {
    if (box.isEmpty()) return;
    box.inflate(ChangeTracker::PAD, ChangeTracker::PAD);
    damage.add(box);
}

// How far the object's filters spread its picture (device pixels), allowing for a cached
// picture shown up to 1.5 times larger than it was drawn.
double filterSpread(const DisplayObject& obj) {
    const double reach = BitmapFilter::reachOf(obj.filters());
    return reach > 0 ? reach * 1.5 + 1 : 0;
}

}  // namespace

void ChangeTracker::forget() {
    _arrangements.clear();
    _walks = 0;
}

bool ChangeTracker::walk(DisplayObject& root, DamageRegion* damage) {
    _lost = _walks == 0 || root.revision() > _seen || root.placement() > _seen;
    ++_walks;
    const std::uint64_t now = DisplayObject::latestRevision();
    visit(root, root.transformMatrix(), _lost ? nullptr : damage);
    _seen = now;
    // What was not walked now is off the tree (or hidden): nothing to compare with later.
    std::erase_if(_arrangements, [&](const auto& entry) { return entry.second.walk != _walks; });
    return !_lost;
}

const std::vector<ChangeTracker::Shown>* ChangeTracker::children(const DisplayObjectContainer* box) const {
    auto it = _arrangements.find(box);
    return it == _arrangements.end() ? nullptr : &it->second.shown;
}

Rectangle ChangeTracker::visit(DisplayObject& obj, const Matrix& m, DamageRegion* damage) {
    Rectangle reach;
    if (Rectangle own = obj.contentBounds(); !own.isEmpty()) {
        const double over = obj.contentOvershoot();
        own.inflate(over, over);
        reach = m.transformRect(own);
    }
    if (DisplayObjectContainer* box = obj.asContainer()) {
        Arrangement& a = _arrangements[box];  // stays put while others are added
        if (damage && a.walk + 1 != _walks) {
            // Not walked last time, though unchanged: nothing to compare its children with.
            _lost = true;
            damage = nullptr;
        }
        a.next.clear();
        if (damage) a.kept.assign(a.shown.size(), 0);
        std::size_t cursor = 0;
        for (const auto& child : box->children()) {
            DisplayObject& c = *child;
            Shown s;
            s.object = &c;
            if (damage) {
                // Children mostly stay in order: look where the last one was found first.
                std::size_t i = cursor;
                if (i >= a.shown.size() || a.shown[i].object != &c || a.kept[i])
                    for (i = 0; i < a.shown.size() && (a.shown[i].object != &c || a.kept[i]); ++i) {}
                if (i < a.shown.size()) {
                    s.before = static_cast<int>(i);
                    a.kept[i] = 1;
                    cursor = i + 1;
                }
            }
            const Shown* before = s.before >= 0 ? &a.shown[static_cast<std::size_t>(s.before)] : nullptr;
            // An object made after the last walk is newer than it, whatever its address.
            bool changed = !before || c.revision() > _seen || c.placement() > _seen;
            if (c.mask() && c.mask()->parent()) {
                // A mask moved with its own parent cuts elsewhere without touching the masked.
                s.maskAt = c.mask()->concatenatedMatrix();
                if (before && !(before->maskAt == s.maskAt)) changed = true;
            }
            const Matrix& t = c.transformMatrix();
            s.drawn = c.visible() && !c.isMask() && c.alpha() > 0 && t.a * t.d - t.b * t.c != 0;
            // A mask let go of shows without a change of its own.
            if (before && before->drawn != s.drawn) changed = true;
            if (s.drawn) s.box = visit(c, Matrix::product(t, m), changed ? nullptr : damage);
            if (damage && changed) {
                if (before) addPadded(*damage, before->box);
                addPadded(*damage, s.box);
            }
            reach = reach.unite(s.box);
            a.next.push_back(s);
        }
        if (damage) compare(a, *damage);
        std::swap(a.shown, a.next);
        a.walk = _walks;
    }
    if (const double spread = filterSpread(obj); spread > 0 && !reach.isEmpty()) reach.inflate(spread, spread);
    return reach;
}

void ChangeTracker::compare(Arrangement& a, DamageRegion& damage) {
    // Gone: where they were.
    for (std::size_t i = 0; i < a.shown.size(); ++i)
        if (!a.kept[i]) addPadded(damage, a.shown[i].box);
    // Still there but in another order: of each pair that swapped, one is out of its place
    // among those that stayed; drawing it again draws where the two meet.
    a.order.clear();
    for (std::size_t i = 0; i < a.next.size(); ++i)
        if (a.next[i].before >= 0) a.order.emplace_back(a.next[i].before, static_cast<int>(i));
    if (std::is_sorted(a.order.begin(), a.order.end())) return;
    std::vector<std::pair<int, int>>& order = a.order;
    const std::size_t n = order.size();
    // Sorted by the old places, the k-th entry is the one that held the k-th place before.
    std::vector<int>& nowAt = a.nowAt;
    nowAt.resize(n);
    for (std::size_t k = 0; k < n; ++k) nowAt[k] = order[k].second;
    std::sort(order.begin(), order.end());
    for (std::size_t k = 0; k < n; ++k) {
        if (order[k].second == nowAt[k]) continue;
        const Shown& s = a.next[static_cast<std::size_t>(order[k].second)];
        addPadded(damage, a.shown[static_cast<std::size_t>(s.before)].box);
        addPadded(damage, s.box);
    }
}

}  // namespace rt
