#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/ui/UIBoxModel.h"
#include "frameworks/ui/UIData.h"

namespace fw {

class UIKind;

// A vertical list of rows described by records. Only rows at least partly visible exist
// as elements, taken from their kind's pool as they scroll in and recycled as they scroll
// out. The list follows a dragging finger, flings on with friction after a flick, stops at
// its ends and snaps a row's top onto its own top. Timing runs on UIManager::dispatcher.
class UIList : public UIBoxModel {
public:
    static constexpr double DEFAULT_FRICTION = 3;
    static constexpr double DEFAULT_MIN_VELOCITY = 30;
    static constexpr double DEFAULT_SNAP_VELOCITY = 60;

    UIList();
    ~UIList() override;
    static std::shared_ptr<UIList> create() { return std::make_shared<UIList>(); }

    double friction = DEFAULT_FRICTION;
    double itemSpacing = 0;
    UIElement::Ptr tmp_snapItem;

    // Take effect at the next redraw.
    void setDefaultItemData(UIData data) { _defaultData = std::move(data); }
    void setItemData(std::vector<UIData> data) { _data = std::move(data); }

    void redraw() override;
    // Moves the rows by dy within the list's ends; false when nothing moved.
    bool scroll(double dy);
    void clear();
    void reset() override;
    void release() override;

    void fingerDown(rt::Point p) override;
    void fingerMove(rt::Point p, double dx, double dy, double dt) override;
    void fingerUp(rt::Point p) override;
    void fingerTap(rt::Point p) override;

    double contentTop() const { return _contentTop; }
    double contentBottom() const { return _contentBottom; }
    double velocity() const { return _velocity; }
    bool scrolling() const { return _scrolling; }
    bool snapping() const { return _snapping; }
    const std::shared_ptr<UIBoxModel>& itemBox() const { return _content; }

protected:
    const char* dataWhere() const override { return "UIList::data"; }

    std::optional<std::vector<UIData>> _data;
    std::optional<UIData> _defaultData;
    std::shared_ptr<UIBoxModel> _content;
    rt::SpritePtr _mask;
    double _contentTop = 0;
    double _contentBottom = 0;
    double _velocity = 0;
    bool _scrolling = false;
    bool _snapping = false;
    double _minVelocity = DEFAULT_MIN_VELOCITY;
    double _snapVelocity = DEFAULT_SNAP_VELOCITY;

private:
    const UIValue* lookup(std::size_t i, std::string_view key) const;
    const UIKind* kindOf(std::size_t i) const;
    double heightOf(std::size_t i, const UIKind& kind) const;
    double spacingOf(std::size_t i) const;
    // Makes and configures row i's item (not yet placed), or null when its kind is unknown.
    UIElement::Ptr makeItem(std::size_t i, const UIKind& kind, double h);
    void recycleItems();
    void recycleItem(const UIElement::Ptr& item);
    // Builds the visible rows from the column's top; traces rows of unknown kinds.
    void buildColumn(bool trace);
    void refill(std::int32_t anchorIndex, double anchorY);
    void scrollStep(double dt);
    void startSnap();
    void startStep();
    void stopStep();

    Dispatcher* _stepDispatcher = nullptr;
};

}  // namespace fw
