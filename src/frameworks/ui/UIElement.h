#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/ContextField.h"
#include "frameworks/ui/UIData.h"
#include "frameworks/ui/UIStyleRect.h"
#include "runtime/display/Sprite.h"

namespace fw {

class UIManager;
class UIDataReader;

// A node of a screen built in code: a display container, a logical box in its parent's
// units, edge anchors, ordered child elements and finger handlers. Nothing moves until
// redraw(), which lays the element out against its parent, then its children, depth first.
// Elements are held by shared pointers; the parent link and the manager are plain.
class UIElement : public std::enable_shared_from_this<UIElement> {
public:
    using Ptr = std::shared_ptr<UIElement>;

    UIElement();
    virtual ~UIElement();
    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    UIManager* manager = nullptr;
    UIElement* parentElem = nullptr;
    UIStyleRect anchor;
    std::int32_t index = 0;
    bool passInputToChild = true;
    UIFingerHandler onDown, onTap, onUp;
    UIMoveHandler onMove;
    rt::Value userData;

    // --- life cycle ---
    virtual void init() {}
    virtual void release();
    virtual void reset();
    virtual void recycle() {}

    const rt::SpritePtr& container();

    virtual bool enabled() const { return _enabled; }
    virtual void setEnabled(bool v) { _enabled = v; }
    double width() const { return _width; }
    double height() const { return _height; }
    virtual void setWidth(double v) { _width = v; }
    virtual void setHeight(double v) { _height = v; }
    double x() const { return _x; }
    double y() const { return _y; }
    void setX(double v);
    void setY(double v);

    // Layout owns the box: scaling or turning the display would break it, so these writes
    // fail (UIError) unless a kind allows them.
    double scaleX() const;
    double scaleY() const;
    double rotation() const;
    virtual void setScaleX(double v);
    virtual void setScaleY(double v);
    virtual void setRotation(double v);

    // --- the display container ---
    bool visible() const;
    void setVisible(bool v);
    double alpha() const;
    void setAlpha(double v);
    const std::vector<rt::BitmapFilter>& filters() const;
    void setFilters(std::vector<rt::BitmapFilter> f);
    const std::string& name() const;
    bool cacheAsBitmap() const;
    void setCacheAsBitmap(bool v);
    const rt::DisplayObjectPtr& mask() const;
    void setMask(rt::DisplayObjectPtr m);
    rt::Graphics& graphics();
    // Where the primary pointer was last seen, in this element's display units.
    double mouseX();
    double mouseY();
    rt::Point localToGlobal(rt::Point p);
    rt::Point globalToLocal(rt::Point p);
    bool mouseEnabled();
    void setMouseEnabled(bool v);
    bool mouseChildren();
    void setMouseChildren(bool v);
    rt::Stage* stage();
    rt::DisplayObjectPtr addChild(rt::DisplayObjectPtr child);
    rt::DisplayObjectPtr addChildAt(rt::DisplayObjectPtr child, int at);
    rt::DisplayObjectPtr removeChild(const rt::DisplayObjectPtr& child);
    rt::DisplayObjectPtr getChildAt(int at);
    int numChildren();
    bool contains(const rt::DisplayObject* child);
    void addEventListener(std::string_view type, const rt::EventDispatcher::Listener& listener);
    void removeEventListener(std::string_view type, const rt::EventDispatcher::Listener& listener);

    // --- the tree ---
    virtual void push(const Ptr& elem);
    virtual void unshift(const Ptr& elem);
    virtual void insert(const Ptr& elem, int at);
    virtual Ptr pop();
    virtual Ptr shift();
    virtual void remove(const Ptr& elem);
    void remove(UIElement* elem);
    int childCount() const { return static_cast<int>(_children.size()); }
    Ptr getChildByIndex(int at) const;
    const std::vector<Ptr>& children() const { return _children; }

    // --- finger input; points relative to this element's top-left corner ---
    virtual void fingerDown(rt::Point p);
    virtual void fingerTap(rt::Point p);
    virtual void fingerMove(rt::Point p, double dx, double dy, double dt);
    virtual void fingerUp(rt::Point p);
    // The last enabled, visible child whose box holds p, edges included; null when none.
    Ptr getElementAt(rt::Point p) const;

    // --- configuration ---
    // Applies the keys this kind knows; unknown keys and values of the wrong kind are
    // traced, one line each, and leave the element as it was.
    void setData(const UIData& data);
    // The same over a reader the caller prepared (a row laid over defaults).
    void setData(UIDataReader& in);

    // --- layout ---
    void center();
    virtual void redrawSelf();
    virtual void redrawChildren();
    virtual void redraw();

    // How many elements were ever made, for checks that pools do their work.
    static std::uint64_t createdCount() { return _createdCount; }

protected:
    // Each kind reads its own keys after its base's.
    virtual void applyData(UIDataReader& in);
    virtual const char* dataWhere() const { return "UIElement::data"; }
    // For kinds that may scale: scales the display container.
    void scaleContainerX(double v);
    void scaleContainerY(double v);
    // Replaces the display container (sprites wrapping a clip).
    void replaceContainer(rt::SpritePtr c);
    // Managers tell where the primary pointer is, in stage pixels.
    static void notePointer(rt::Point stagePoint) { _pointer = stagePoint; }
    static rt::Point pointer() { return _pointer; }
    // Applies the anchors against the parent element; false when the element is not laid
    // out (hidden, off the display, or without a parent element).
    bool layoutAgainstParent();
    void attach(const Ptr& elem, int displayAt);
    void detach(UIElement& elem);

    UIElement* _inputChild = nullptr;
    double _x = 0, _y = 0;
    double _width = UIStyleRect::UNSET, _height = UIStyleRect::UNSET;
    bool _enabled = true;
    std::vector<Ptr> _children;
    rt::SpritePtr _container;
    bool _manageDisplayList = true;

private:
    struct State {
        std::uint64_t _createdCount = 0;
        rt::Point _pointer;
    };
    static constexpr ContextField<State, &State::_createdCount> _createdCount{};
    static constexpr ContextField<State, &State::_pointer> _pointer{};
};

}  // namespace fw
