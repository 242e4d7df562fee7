/*
 * Turns row records into a scrolling column, holding elements just for the rows around the visible
 * box. A redraw rebuilds those rows from the stored column top, while scroll moves the existing
 * ones, recycles those that left and makes the ones that came in. Finger moves call scroll
 * directly; lifting the finger registers a frame step that flings or snaps, again through scroll,
 * so the end limits are applied in one place. Column top and bottom are shifted together and are
 * relative to the list's top edge.
 */
#include "frameworks/ui/UIList.h"

#include <algorithm>
#include <cmath>

#include "frameworks/ui/UIDataReader.h"
#include "frameworks/ui/UIKind.h"
#include "frameworks/ui/UIManager.h"
#include "runtime/core/Trace.h"

namespace fw {

// The content box must exist before reset runs, because reset empties it through clear.
UIList::UIList() : _content(std::make_shared<UIBoxModel>()), _mask(rt::Sprite::create()) {
    _content->transparency = 0;
    _content->anchor.updateAll(0);
    UIList::reset();
    push(_content);
    container()->addChild(_mask);
    _content->setMask(_mask);
}

// The frame callback is bound to this object, so it has to be unregistered before the object goes.
UIList::~UIList() { stopStep(); }

// --- rows ---

const UIValue* UIList::lookup(std::size_t i, std::string_view key) const {
    if (const UIValue* v = (*_data)[i].find(key)) return v;
    return _defaultData ? _defaultData->find(key) : nullptr;
}

// A row's own "class" wins over the default record's. Null means no usable kind, and callers then
// skip the row without giving it any room.
const UIKind* UIList::kindOf(std::size_t i) const {
    const UIValue* v = lookup(i, "class");
    if (!v) return nullptr;
    if (const auto* k = v->as<const UIKind*>()) return *k;
    if (const auto* s = v->as<std::string>()) return UIKind::find(*s);
    return nullptr;
}

double UIList::heightOf(std::size_t i, const UIKind& kind) const {
    const UIValue* v = lookup(i, "height");
    const double* h = v ? v->as<double>() : nullptr;
    return h && std::isfinite(*h) ? *h : kind.defaultHeight();
}

double UIList::spacingOf(std::size_t i) const {
    const UIValue* v = lookup(i, "spacing");
    const double* s = v ? v->as<double>() : nullptr;
    return s && std::isfinite(*s) ? *s : itemSpacing;
}

UIElement::Ptr UIList::makeItem(std::size_t i, const UIKind& kind, double h) {
    UIElement::Ptr item = kind.create();
    if (!item) return nullptr;
    item->manager = manager;
    item->index = static_cast<std::int32_t>(i);
    item->setHeight(h);
    // The list itself consumes "class" and "spacing", so they are marked as known to keep the item
    // from reporting them.
    UIDataReader in((*_data)[i], _defaultData ? &*_defaultData : nullptr);
    in.markKnown("class");
    in.markKnown("spacing");
    item->setData(in);
    return item;
}

void UIList::recycleItem(const UIElement::Ptr& item) {
    // A recycled element may be reused for another row, so a snap must not go on following it.
    if (tmp_snapItem == item) tmp_snapItem = nullptr;
    item->recycle();
}

void UIList::recycleItems() {
    while (UIElement::Ptr item = _content->pop()) recycleItem(item);
}

void UIList::buildColumn(bool trace) {
    _contentBottom = _contentTop;
    if (!_data) return;
    const double H = height();
    for (std::size_t i = 0; i < _data->size(); ++i) {
        const UIKind* kind = kindOf(i);
        if (!kind) {
            if (trace) {
                const UIValue* v = lookup(i, "class");
                const std::string* name = v ? v->as<std::string>() : nullptr;
                rt::Trace::write("UIList::redraw: row " + std::to_string(i) + " of unknown kind \"" +
                                 (name ? *name : std::string(v ? v->typeName() : "none")) + "\" skipped");
            }
            continue;
        }
        const double h = heightOf(i, *kind);
        // Only rows touching the box get an element, but every row of a known kind advances the
        // bottom, which scroll needs as the column's true end. With top -50, height 100 and five
        // unspaced rows of 40, row 0 ends at -10 and is skipped, rows 1 to 3 are built at -10, 30
        // and 70, and the bottom ends at 150.
        if (_contentBottom <= H && _contentBottom + h > 0) {
            if (UIElement::Ptr item = makeItem(i, *kind, h)) {
                item->setY(_contentBottom);
                _content->push(item);
                item->redraw();
            }
        }
        _contentBottom += h + spacingOf(i);
    }
}

void UIList::redraw() {
    if (!visible()) return;
    paintBox();
    _content->setWidth(width());
    _content->setHeight(height());
    rt::Graphics& g = _mask->graphics();
    g.clear();
    g.beginFill(0x000000, 1);
    g.drawRect(0, 0, std::isfinite(width()) ? width() : 0, std::isfinite(height()) ? height() : 0);
    g.endFill();
    // The rows are rebuilt below; redrawing the old ones first would be wasted.
    recycleItems();
    // The content box is laid out while empty, before the new rows are redrawn against it.
    redrawChildren();
    buildColumn(true);
}

bool UIList::scroll(double dy) {
    const double H = height();
    if (dy == 0 || std::isnan(dy)) return false;
    if (dy < 0 && _contentBottom <= H) return false;
    if (dy > 0 && _contentTop >= 0) return false;
    // Cuts the move so that neither end leaves a gap. With the top at -20, a dy of 50 becomes 20;
    // with the bottom at 130 in a box of 100, a dy of -50 becomes -30.
    if (_contentTop + dy > 0)
        dy = -_contentTop;
    else if (_contentBottom + dy < H)
        dy = H - _contentBottom;
    _contentTop += dy;
    _contentBottom += dy;
    for (const auto& item : _content->children()) item->setY(item->y() + dy);

    if (!_data) return true;
    // This is a reference to the live child list, so the loops below see each push and pop at
    // once.
    const auto& items = _content->children();
    if (items.empty()) return true;
    // Where the column stands now, should every row scroll out.
    const std::int32_t anchorIndex = items.front()->index;
    const double anchorY = items.front()->y();
    if (dy > 0) {
        while (!items.empty() && items.back()->y() > H) recycleItem(_content->pop());
        while (!items.empty() && items.front()->y() > 0) {
            const UIElement::Ptr first = items.front();
            UIElement::Ptr item;
            for (std::int64_t i = first->index - 1; i >= 0 && !item; --i) {
                const auto at = static_cast<std::size_t>(i);
                // The records may have been replaced since the last redraw, leaving an element
                // whose index is past their end.
                if (at >= _data->size()) continue;
                if (const UIKind* kind = kindOf(at)) item = makeItem(at, *kind, heightOf(at, *kind));
            }
            if (!item) break;
            item->setY(first->y() - item->height() - itemSpacing);
            _content->unshift(item);
            item->redraw();
        }
    } else {
        while (!items.empty() && items.front()->y() < -items.front()->height()) recycleItem(_content->shift());
        while (!items.empty() && items.back()->y() + items.back()->height() + itemSpacing < H) {
            const UIElement::Ptr last = items.back();
            UIElement::Ptr item;
            for (std::size_t i = static_cast<std::size_t>(std::max(last->index + 1, 0)); i < _data->size() && !item;
                 ++i)
                if (const UIKind* kind = kindOf(i)) item = makeItem(i, *kind, heightOf(i, *kind));
            if (!item) break;
            item->setY(last->y() + last->height() + itemSpacing);
            _content->push(item);
            item->redraw();
        }
    }
    if (items.empty()) refill(anchorIndex, anchorY);
    return true;
}

void UIList::refill(std::int32_t anchorIndex, double anchorY) {
    // A jump past every visible row: walk from the row that was first to the rows now in
    // view, spaced as rows added while scrolling are.
    const auto n = static_cast<std::int64_t>(_data->size());
    const double H = height();
    auto rowHeight = [this](std::int64_t i) {
        const UIKind* kind = kindOf(static_cast<std::size_t>(i));
        return kind ? heightOf(static_cast<std::size_t>(i), *kind) + itemSpacing : 0.0;
    };
    // The walk finds the first row in view. With unspaced rows of 40 and row 0 now at -200, it
    // stops at row 4 with y -40; a box of 100 then gets rows 4 to 7.
    std::int64_t i = std::clamp<std::int64_t>(anchorIndex, 0, n);
    double y = anchorY;
    while (i > 0 && y > 0) y -= rowHeight(--i);
    while (i < n && y + rowHeight(i) - itemSpacing < 0) y += rowHeight(i++);
    for (; i < n && y < H; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const UIKind* kind = kindOf(at);
        if (!kind) continue;
        const double h = heightOf(at, *kind);
        if (UIElement::Ptr item = makeItem(at, *kind, h)) {
            item->setY(y);
            _content->push(item);
            item->redraw();
        }
        y += h + itemSpacing;
    }
}

void UIList::clear() {
    _contentTop = 0;
    _contentBottom = 0;
    _data.reset();
    _defaultData.reset();
    tmp_snapItem = nullptr;
    if (_content) recycleItems();
}

void UIList::reset() {
    UIBoxModel::reset();
    stopStep();
    clear();
    // The list's own fill starts out invisible again, as after construction.
    transparency = 0;
    itemSpacing = 0;
    _velocity = 0;
    _minVelocity = DEFAULT_MIN_VELOCITY;
    _snapVelocity = DEFAULT_SNAP_VELOCITY;
    friction = DEFAULT_FRICTION;
    if (_mask) _mask->graphics().clear();
}

void UIList::release() {
    rt::Trace::write("UIList.release");
    stopStep();
    // Rows go back to their pools rather than being thrown away.
    clear();
    UIBoxModel::release();
}

// --- finger input and motion ---

void UIList::startStep() {
    if (_stepDispatcher) return;
    // The dispatcher is remembered so that stopStep unregisters from the same one, even if the
    // manager's has changed meanwhile.
    _stepDispatcher = UIManager::dispatcher;
    if (_stepDispatcher) _stepDispatcher->addEnterFrameCallback(FrameCallback::bind(this, &UIList::scrollStep));
}

void UIList::stopStep() {
    _scrolling = false;
    _snapping = false;
    if (!_stepDispatcher) return;
    _stepDispatcher->removeEnterFrameCallback(FrameCallback::bind(this, &UIList::scrollStep));
    _stepDispatcher = nullptr;
}

void UIList::fingerDown(rt::Point) {
    stopStep();
    // A press catches a moving list, and a release without any movement then snaps instead of
    // flinging.
    _velocity = 0;
}

void UIList::fingerMove(rt::Point, double, double dy, double dt) {
    // A step that took no time says nothing about speed.
    if (dt > 0) _velocity = dy / dt;
    scroll(dy);
}

void UIList::fingerUp(rt::Point) {
    startStep();
    if (std::abs(_velocity) < _minVelocity) {
        startSnap();
    } else {
        _snapping = false;
        _scrolling = true;
    }
}

void UIList::fingerTap(rt::Point p) {
    // The point is converted twice, from list to content box and from content box to row, since
    // each element expects points relative to its own corner.
    const rt::Point inBox{p.x - _content->x(), p.y - _content->y()};
    if (UIElement::Ptr item = _content->getElementAt(inBox))
        item->fingerTap({inBox.x - item->x(), inBox.y - item->y()});
}

void UIList::startSnap() {
    _scrolling = false;
    _snapping = true;
    const auto& items = _content->children();
    tmp_snapItem = items.empty() ? nullptr : items.front();
    if (!tmp_snapItem) return;
    // The row's midpoint decides the direction. A row of 40 at -15 has its middle at 5 and is
    // pulled down to 0; at -25 the middle is at -5, so the next row is moved up instead.
    if (tmp_snapItem->y() + tmp_snapItem->height() / 2 > 0) {
        _velocity = _snapVelocity;
    } else {
        _velocity = -_snapVelocity;
        if (items.size() > 1) tmp_snapItem = items[1];
    }
}

void UIList::scrollStep(double dt) {
    if (_scrolling) {
        // Friction takes a share of the speed each step: at friction 3 and dt 0.1, a velocity of
        // 100 drops to 70. Once too slow, the fling becomes a snap that starts within this same
        // step.
        _velocity -= _velocity * friction * dt;
        if (std::abs(_velocity) < _minVelocity) {
            startSnap();
        } else {
            // False means the list already rests against an end, so the fling stops there without
            // a snap.
            if (!scroll(_velocity * dt)) stopStep();
            return;
        }
    }
    if (!_snapping || !tmp_snapItem) return;
    // The target may have been taken out of the content box since the snap began.
    if (tmp_snapItem->parentElem != _content.get()) {
        stopStep();
        return;
    }
    const double y = tmp_snapItem->y();
    const double stepBy = _velocity * dt;
    // When the next step would overshoot, or the row is already past the top, only the remaining
    // distance is moved. With y -2.5 and a step of 3, the list moves 2.5 and stops.
    if (std::abs(y) < std::abs(stepBy) || (_velocity > 0 && y >= 0) || (_velocity < 0 && y < 0)) {
        scroll(-y);
        stopStep();
    } else {
        scroll(stepBy);
    }
}

}  // namespace fw
