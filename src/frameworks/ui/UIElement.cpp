/*
 * Keeps a tree of elements and mirrors it in display containers that are made on first need. The
 * tree methods change _children first and then call attach or detach, which keep the parent link,
 * the manager and the display list in step. A finger press picks a child and stores it in
 * _inputChild, and the later events of that finger follow it down. Layout runs from parent to
 * child, because an anchored element reads its parent's current width and height.
 */
#include "frameworks/ui/UIElement.h"

#include <algorithm>

#include "frameworks/core/Callbacks.h"
#include "frameworks/ui/UIDataReader.h"
#include "frameworks/ui/UIError.h"

namespace fw {

namespace {
bool inside(const UIElement& e, rt::Point p) {
    return p.x >= e.x() && p.x <= e.x() + e.width() && p.y >= e.y() && p.y <= e.y() + e.height();
}
// Each level of the finger path takes off the child's own offset: {50, 40} over a child at {10,
// 15} becomes {40, 25}.
rt::Point relative(rt::Point p, const UIElement& e) { return {p.x - e.x(), p.y - e.y()}; }
}  // namespace

UIElement::UIElement() { ++_createdCount; }

UIElement::~UIElement() = default;

void UIElement::release() {
    anchor = UIStyleRect();
    // The children are moved to a local list, so the loop stays valid even if a child's release
    // changes this element's tree.
    auto kids = std::move(_children);
    _children.clear();
    for (auto& k : kids) {
        // The link goes first, so the child cannot reach back into a half-released parent.
        k->parentElem = nullptr;
        k->release();
    }
    _inputChild = nullptr;
    if (_container) _container->removeFromParent();
    _container = nullptr;
}

// Children stay in the tree and are reset in turn; position, handlers and the display container
// are kept. The size fields are written directly, so overridden setWidth and setHeight do not run.
void UIElement::reset() {
    anchor.updateAll(UIStyleRect::UNSET);
    _width = 0;
    _height = 0;
    _enabled = true;
    index = 0;
    for (auto& k : _children) k->reset();
}

// Makes the container on first use. After release() the next call makes a new, unattached one.
const rt::SpritePtr& UIElement::container() {
    if (!_container) _container = rt::Sprite::create();
    return _container;
}

void UIElement::setX(double v) {
    _x = v;
    container()->setX(v);
}

void UIElement::setY(double v) {
    _y = v;
    container()->setY(v);
}

// These reads answer with the neutral value when there is no container yet, so asking does not
// create one.
double UIElement::scaleX() const { return _container ? _container->scaleX() : 1; }
double UIElement::scaleY() const { return _container ? _container->scaleY() : 1; }
double UIElement::rotation() const { return _container ? _container->rotation() : 0; }
void UIElement::setScaleX(double) { throw UIError("Cannot set scaleX on a UIElement. It will break everything :("); }
void UIElement::setScaleY(double) { throw UIError("Cannot set scaleY on a UIElement. It will break everything :("); }
void UIElement::setRotation(double) {
    throw UIError("Cannot set rotation on a UIElement. It will break everything :(");
}
void UIElement::scaleContainerX(double v) { container()->setScaleX(v); }
void UIElement::scaleContainerY(double v) { container()->setScaleY(v); }

void UIElement::replaceContainer(rt::SpritePtr c) {
    if (!c) c = rt::Sprite::create();
    if (c == _container) return;
    // The new display takes the old one's place among its siblings.
    if (_container) {
        // The old place is kept only if the new display has no parent of its own. The index must
        // be read before the removal, which loses it. Nothing else is carried over: position,
        // alpha, listeners and display children stay with the old container.
        if (rt::DisplayObjectContainer* p = _container->parent(); p && !c->parent()) {
            const int at = p->getChildIndex(_container.get());
            _container->removeFromParent();
            p->addChildAt(c, at);
        }
    }
    _container = std::move(c);
}

bool UIElement::visible() const { return !_container || _container->visible(); }
void UIElement::setVisible(bool v) { container()->setVisible(v); }
double UIElement::alpha() const { return _container ? _container->alpha() : 1; }
void UIElement::setAlpha(double v) { container()->setAlpha(v); }
const std::vector<rt::BitmapFilter>& UIElement::filters() const {
    // The result is a reference, so the empty answer needs an object that outlives the call.
    static const std::vector<rt::BitmapFilter> none;
    return _container ? _container->filters() : none;
}
void UIElement::setFilters(std::vector<rt::BitmapFilter> f) { container()->setFilters(std::move(f)); }
const std::string& UIElement::name() const {
    static const std::string none;
    return _container ? _container->name() : none;
}
bool UIElement::cacheAsBitmap() const { return _container && _container->cacheAsBitmap(); }
void UIElement::setCacheAsBitmap(bool v) { container()->setCacheAsBitmap(v); }
const rt::DisplayObjectPtr& UIElement::mask() const {
    static const rt::DisplayObjectPtr none;
    return _container ? _container->mask() : none;
}
void UIElement::setMask(rt::DisplayObjectPtr m) { container()->setMask(std::move(m)); }
rt::Graphics& UIElement::graphics() { return container()->graphics(); }
double UIElement::mouseX() { return container()->globalToLocal(_pointer).x; }
double UIElement::mouseY() { return container()->globalToLocal(_pointer).y; }
rt::Point UIElement::localToGlobal(rt::Point p) { return container()->localToGlobal(p); }
rt::Point UIElement::globalToLocal(rt::Point p) { return container()->globalToLocal(p); }
bool UIElement::mouseEnabled() { return container()->mouseEnabled(); }
void UIElement::setMouseEnabled(bool v) { container()->setMouseEnabled(v); }
bool UIElement::mouseChildren() { return container()->mouseChildren(); }
void UIElement::setMouseChildren(bool v) { container()->setMouseChildren(v); }
rt::Stage* UIElement::stage() { return container()->stage(); }
rt::DisplayObjectPtr UIElement::addChild(rt::DisplayObjectPtr child) { return container()->addChild(std::move(child)); }
rt::DisplayObjectPtr UIElement::addChildAt(rt::DisplayObjectPtr child, int at) {
    return container()->addChildAt(std::move(child), at);
}
rt::DisplayObjectPtr UIElement::removeChild(const rt::DisplayObjectPtr& child) {
    return container()->removeChild(child);
}
rt::DisplayObjectPtr UIElement::getChildAt(int at) { return container()->getChildAt(at); }
int UIElement::numChildren() { return container()->numChildren(); }
bool UIElement::contains(const rt::DisplayObject* child) { return container()->contains(child); }
void UIElement::addEventListener(std::string_view type, const rt::EventDispatcher::Listener& listener) {
    container()->addEventListener(type, listener);
}
void UIElement::removeEventListener(std::string_view type, const rt::EventDispatcher::Listener& listener) {
    container()->removeEventListener(type, listener);
}

// --- tree ---

void UIElement::attach(const Ptr& elem, int displayAt) {
    elem->manager = manager;
    elem->parentElem = this;
    if (!elem->_manageDisplayList) return;
    const rt::SpritePtr& c = elem->container();
    // A container already in place keeps its display position. The test of _container matters when
    // both sides are null: an unattached child must not pass for an attached one.
    if (c->parent() == _container.get() && _container) return;
    if (displayAt < 0)
        container()->addChild(c);
    else
        container()->addChildAt(c, std::min(displayAt, container()->numChildren()));
}

// Expects the element to be out of _children already, and the caller to hold a shared pointer to
// it, since the list may have held the last one.
void UIElement::detach(UIElement& elem) {
    if (elem._manageDisplayList && elem._container && _container && elem._container->parent() == _container.get())
        _container->removeChild(elem._container.get());
    elem.parentElem = nullptr;
    // _inputChild is a plain pointer and would dangle once the removed element is freed.
    if (_inputChild == &elem) _inputChild = nullptr;
}

void UIElement::push(const Ptr& elem) {
    if (!elem || elem.get() == this) return;
    // Leaving the old parent first keeps an element from being listed twice. When the old parent
    // is this element, the push just moves it to the end.
    if (elem->parentElem) elem->parentElem->remove(elem.get());
    _children.push_back(elem);
    attach(elem, -1);
}

void UIElement::unshift(const Ptr& elem) {
    if (!elem || elem.get() == this) return;
    if (elem->parentElem) elem->parentElem->remove(elem.get());
    _children.insert(_children.begin(), elem);
    // Only the child order puts the element first; -1 adds its container at the end of the display
    // list.
    attach(elem, -1);
}

void UIElement::insert(const Ptr& elem, int at) {
    if (!elem || elem.get() == this) return;
    if (elem->parentElem) elem->parentElem->remove(elem.get());
    // Counted after the removal above, which may have shortened this very list: with a, b, c,
    // insert(a, 5) leaves two children, so a goes in at 2, last.
    const int n = childCount();
    const int pos = std::clamp(at, 0, n);
    _children.insert(_children.begin() + pos, elem);
    // The display index is passed without the upper clamp, because the container can also hold
    // bare display objects from addChild; attach limits it to the display's own count.
    attach(elem, std::max(at, 0));
}

UIElement::Ptr UIElement::pop() {
    if (_children.empty()) return nullptr;
    Ptr e = std::move(_children.back());
    _children.pop_back();
    detach(*e);
    return e;
}

UIElement::Ptr UIElement::shift() {
    if (_children.empty()) return nullptr;
    Ptr e = std::move(_children.front());
    _children.erase(_children.begin());
    detach(*e);
    return e;
}

void UIElement::remove(const Ptr& elem) { remove(elem.get()); }

void UIElement::remove(UIElement* elem) {
    auto it = std::find_if(_children.begin(), _children.end(), [elem](const Ptr& p) { return p.get() == elem; });
    if (it == _children.end()) return;
    // Keeps the element alive through detach, as the list may own the last reference.
    Ptr keep = std::move(*it);
    _children.erase(it);
    detach(*keep);
}

UIElement::Ptr UIElement::getChildByIndex(int at) const {
    if (at < 0 || at >= childCount()) return nullptr;
    return _children[static_cast<std::size_t>(at)];
}

// --- input ---

UIElement::Ptr UIElement::getElementAt(rt::Point p) const {
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        const Ptr& c = *it;
        // A hidden child is not on screen, so it takes no finger either.
        if (c->enabled() && c->visible() && inside(*c, p)) return c;
    }
    return nullptr;
}

void UIElement::fingerDown(rt::Point p) {
    if (passInputToChild) {
        Ptr child = getElementAt(p);
        // Stored even when null, so a press that hits no child clears the target of the press
        // before, and the rest of the gesture stays with this element.
        _inputChild = child.get();
        if (child) {
            child->fingerDown(relative(p, *child));
            return;
        }
    }
    if (onDown) onDown(*this, p);
}

void UIElement::fingerTap(rt::Point p) {
    if (passInputToChild && _inputChild && _inputChild->enabled()) {
        // The shared pointer keeps the child alive if its handler takes it out of the tree. If the
        // child has been disabled since the press, the event goes to this element's handler
        // instead.
        Ptr keep = _inputChild->shared_from_this();
        keep->fingerTap(relative(p, *keep));
        return;
    }
    if (onTap) onTap(*this, p);
}

void UIElement::fingerMove(rt::Point p, double dx, double dy, double dt) {
    if (passInputToChild && _inputChild && _inputChild->enabled()) {
        Ptr keep = _inputChild->shared_from_this();
        // Only the point is shifted; dx and dy are differences and do not depend on the origin.
        keep->fingerMove(relative(p, *keep), dx, dy, dt);
        return;
    }
    if (onMove) onMove(*this, p, dx, dy, dt);
}

void UIElement::fingerUp(rt::Point p) {
    // The target is not cleared here, so a tap that arrives after the finger is lifted still
    // reaches the same child.
    if (passInputToChild && _inputChild && _inputChild->enabled()) {
        Ptr keep = _inputChild->shared_from_this();
        keep->fingerUp(relative(p, *keep));
        return;
    }
    if (onUp) onUp(*this, p);
}

// --- data ---

void UIElement::setData(const UIData& data) {
    UIDataReader in(data);
    setData(in);
}

void UIElement::setData(UIDataReader& in) {
    // The name is set before reading, so that wrong-kind traces carry it. Unknown keys can be told
    // only after the whole applyData chain has marked its own.
    in.setWhere(dataWhere());
    applyData(in);
    in.reportUnknown();
}

void UIElement::applyData(UIDataReader& in) {
    double v = 0;
    if (in.number("x", v)) setX(v);
    if (in.number("y", v)) setY(v);
    if (in.number("width", v)) setWidth(v);
    if (in.number("height", v)) setHeight(v);
    // Sets all four edges, so it must come before the single ones: anchor 10 with anchorTop 0
    // gives a top of 0 and 10 elsewhere.
    if (in.number("anchor", v)) anchor.updateAll(v);
    in.number("anchorTop", anchor.top);
    in.number("anchorRight", anchor.right);
    in.number("anchorBottom", anchor.bottom);
    in.number("anchorLeft", anchor.left);
    in.integer("index", index);
    in.handler("onUp", onUp);
    in.handler("onDown", onDown);
    in.handler("onMove", onMove);
    in.handler("onTap", onTap);
}

// --- layout ---

void UIElement::center() {
    if (!parentElem) return;
    // A 100 wide element in a 300 wide parent lands at 100. If an edge is anchored, the next
    // redraw places the element by that anchor again.
    setX((parentElem->width() - width()) / 2);
    setY((parentElem->height() - height()) / 2);
}

void UIElement::redrawSelf() { layoutAgainstParent(); }

bool UIElement::layoutAgainstParent() {
    if (!visible() || !_container || !_container->parent() || !parentElem) return false;
    const double pw = parentElem->width(), ph = parentElem->height();
    // Left decides the position and right then decides the width: in a 300 wide parent, left 10
    // and right 20 give x 10 and width 270. With right alone the width stays, so a 100 wide
    // element goes to 180. With neither, x is left alone. The vertical pair below works alike.
    if (UIStyleRect::isSet(anchor.left)) {
        setX(anchor.left);
        if (UIStyleRect::isSet(anchor.right)) setWidth(pw - anchor.left - anchor.right);
    } else if (UIStyleRect::isSet(anchor.right)) {
        setX(pw - width() - anchor.right);
    }
    if (UIStyleRect::isSet(anchor.top)) {
        setY(anchor.top);
        if (UIStyleRect::isSet(anchor.bottom)) setHeight(ph - anchor.top - anchor.bottom);
    } else if (UIStyleRect::isSet(anchor.bottom)) {
        setY(ph - height() - anchor.bottom);
    }
    return true;
}

void UIElement::redrawChildren() {
    if (!visible()) return;
    // Goes by index and holds each child by shared pointer, because a redraw may change the list
    // it is in.
    for (std::size_t i = 0; i < _children.size(); ++i) {
        Ptr c = _children[i];
        // Passed on at each redraw, so children added before this element had a manager get it
        // too.
        c->manager = manager;
        c->redraw();
    }
}

void UIElement::redraw() {
    // Hidden elements skip their whole subtree, so they need a redraw after being shown again.
    if (!visible()) return;
    redrawSelf();
    redrawChildren();
}

}  // namespace fw
