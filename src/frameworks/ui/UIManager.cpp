#include "frameworks/ui/UIManager.h"

#include <cmath>

#include "frameworks/core/Callbacks.h"
#include "frameworks/core/Engine.h"
#include "frameworks/ui/UIAlert.h"
#include "frameworks/ui/UITitleBar.h"
#include "runtime/core/Trace.h"
#include "runtime/text/FontSystem.h"

namespace fw {

namespace {
using Listener = rt::EventDispatcher::Listener;

// Pointer handlers run from the runtime's input, outside any frame loop: nothing thrown in
// an element's handler may escape into it.
template <class Fn>
void guarded(const char* where, const Fn& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        rt::Trace::write(std::string(where) + ": " + e.what());
    } catch (...) {
        rt::Trace::write(std::string(where) + ": failed");
    }
}
}  // namespace

UIManager::UIManager(rt::DisplayObjectContainer* aParent, Dispatcher* aDispatcher, bool removeTitleBar,
                     double targetWidth, double targetHeight, bool fitInside)
    : _fitInsideTarget(fitInside), _targetWidth(targetWidth), _targetHeight(targetHeight) {
    manager = this;
    _dispatcher = aDispatcher ? aDispatcher : &Engine::dispatcher();
    dispatcher = _dispatcher;

    if (aParent) aParent->addChild(container());
    anchor.updateAll(0);

    rt::FontSystem::instance();  // loads the toolkit's two fonts

    content = std::make_shared<UIContent>();
    if (removeTitleBar) {
        content->anchor.update(0, 0, 0, 0);
        UIElement::push(content);
    } else {
        content->anchor.update(40, 0, 0, 0);
        UIElement::push(content);
        titleBar = std::make_shared<UITitleBar>();
        UIElement::push(titleBar);
    }

    if (aParent && dynamic_cast<rt::Stage*>(aParent)) {
        _resizeStage = aParent->weak_from_this();
        aParent->addEventListener(rt::Event::RESIZE, Listener::bind(this, &UIManager::onResize));
    }

    container()->setMouseChildren(false);

    _alertMask = std::make_shared<UIBoxModel>();
    _alertMask->setRadius(0);
    _alertMask->useGradient = false;
    _alertMask->anchor.updateAll(0);
    _alertMask->onTap = UIFingerHandler::bind(this, &UIManager::maskTap);

    container()->addEventListener(rt::Event::ADDED_TO_STAGE, Listener::bind(this, &UIManager::onAddedToStage));
    container()->addEventListener(rt::Event::REMOVED_FROM_STAGE, Listener::bind(this, &UIManager::onRemovedFromStage));
    if (container()->stage()) listenToStage(true);
}

UIManager::~UIManager() {
    // An owner that forgot release() must not leave the stage calling into freed memory.
    if (!_released) {
        listenToStage(false);
        stopMoveCheck();
        if (auto s = _resizeStage.lock())
            s->removeEventListener(rt::Event::RESIZE, Listener::bind(this, &UIManager::onResize));
        if (_alertInProgress && _alertMask) _dispatcher->removeTween(_alertMask->container());
        forgetAlerts();
    }
}

// An alert may outlive its manager (its owner keeps it, shown, waiting or closed): its close
// must not call back here.
void UIManager::forgetAlerts() {
    const UIAction ours = UIAction::bind(this, &UIManager::alertClose);
    // The comparison leaves alone a panel whose handler has since been replaced, for instance by
    // another manager showing it.
    for (const auto& weak : _bound)
        if (auto panel = weak.lock(); panel && panel->_onClose == ours) panel->_onClose = nullptr;
    _bound.clear();
}

void UIManager::release() {
    if (_released) return;
    _released = true;
    listenToStage(false);
    stopMoveCheck();
    if (auto s = _resizeStage.lock())
        s->removeEventListener(rt::Event::RESIZE, Listener::bind(this, &UIManager::onResize));
    _resizeStage.reset();
    if (_container) {
        _container->removeEventListener(rt::Event::ADDED_TO_STAGE, Listener::bind(this, &UIManager::onAddedToStage));
        _container->removeEventListener(rt::Event::REMOVED_FROM_STAGE,
                                        Listener::bind(this, &UIManager::onRemovedFromStage));
    }
    if (_alertMask) {
        _dispatcher->removeTween(_alertMask->container());
        _alertMask->release();
    }
    forgetAlerts();
    _alerts.clear();
    _alert = nullptr;
    _mouseTarget.reset();
    rt::SpritePtr c = _container;
    UIElement::release();
    if (c) c->removeFromParent();
}

void UIManager::setWidth(double v) {
    UIElement::setWidth(v);
    // redrawSelf overwrites _width from the anchors, so the owner's value is kept apart and
    // replaces the stage width at each layout. With 600 set, and left and right anchors of 10, the
    // box comes out 580 wide.
    _ownerWidth = v;
    _widthSet = true;
}

void UIManager::setHeight(double v) {
    UIElement::setHeight(v);
    _ownerHeight = v;
    _heightSet = true;
}

void UIManager::setEnabled(bool v) {
    // listenToStage refuses to subscribe while _enabled is false, so the base call has to come
    // first.
    UIElement::setEnabled(v);
    if (!v) {
        listenToStage(false);
        stopMoveCheck();
    } else if (container()->stage()) {
        listenToStage(true);
    }
}

void UIManager::push(const Ptr& elem) {
    if (content) content->push(elem);
}
void UIManager::unshift(const Ptr& elem) {
    if (content) content->unshift(elem);
}
UIElement::Ptr UIManager::pop() { return content ? content->pop() : nullptr; }
UIElement::Ptr UIManager::shift() { return content ? content->shift() : nullptr; }
void UIManager::remove(const Ptr& elem) {
    if (content) content->remove(elem);
}

// --- layout ---

void UIManager::redrawSelf() {
    if (!visible() || !_container || !_container->parent()) return;
    rt::Stage* s = _container->stage();
    if (!s) s = Engine::stage();
    // The stage is the screen this runtime shows: the window, or the whole screen when full.
    double w = s ? s->stageWidth() : 0;
    double h = s ? s->stageHeight() : 0;
    if (_widthSet) w = _ownerWidth;
    if (_heightSet) h = _ownerHeight;
    if (s) {
        const std::string& o = s->orientation();
        // A sideways screen that still reports portrait sizes gets them exchanged: 720 by 1280
        // becomes 1280 by 720. Sizes set by the owner go through the same exchange.
        if ((o == rt::StageOrientationEvent::ROTATED_LEFT || o == rt::StageOrientationEvent::ROTATED_RIGHT) && h > w)
            std::swap(w, h);
    }
    if (UIStyleRect::isSet(anchor.left)) {
        setX(anchor.left);
        if (UIStyleRect::isSet(anchor.right)) _width = w - anchor.left - anchor.right;
    } else if (UIStyleRect::isSet(anchor.right)) {
        setX(w - _width - anchor.right);
    }
    if (UIStyleRect::isSet(anchor.top)) {
        setY(anchor.top);
        if (UIStyleRect::isSet(anchor.bottom)) _height = h - anchor.top - anchor.bottom;
    } else if (UIStyleRect::isSet(anchor.bottom)) {
        setY(h - _height - anchor.bottom);
    }
}

void UIManager::redraw() {
    if (!visible()) return;
    redrawSelf();
    if (_targetWidth > 0 && _targetHeight > 0 && width() > 0 && height() > 0) {
        // Fitting inside takes the smaller ratio and shows the whole target; otherwise the larger
        // one is used and the target covers the box. A target of 400 by 300 in a box of 800 by 900
        // gives ratios 2 and 3; fitting uses 2, so contentWidth is 400 and contentHeight 450.
        const double sx = width() / _targetWidth, sy = height() / _targetHeight;
        contentScale = _fitInsideTarget ? std::min(sx, sy) : std::max(sx, sy);
        invContentScale = 1 / contentScale;
    } else {
        contentScale = invContentScale = 1;
    }
    content->setScaleX(contentScale);
    content->setScaleY(contentScale);
    contentWidth = width() * invContentScale;
    contentHeight = height() * invContentScale;
    redrawChildren();
}

// --- finger input ---

void UIManager::listenToStage(bool on) {
    // The old stage is left first, so repeated calls do not pile up listeners. It is remembered in
    // _stageListened because the container may by now have another stage or none.
    if (auto old = _stageListened.lock()) {
        old->removeEventListener(rt::PointerEvent::PRESS, Listener::bind(this, &UIManager::onPress));
        old->removeEventListener(rt::PointerEvent::RELEASE, Listener::bind(this, &UIManager::onRelease));
        old->removeEventListener(rt::PointerEvent::MOVE, Listener::bind(this, &UIManager::onPointerMove));
    }
    _stageListened.reset();
    if (!on || !_enabled || !_container) return;
    rt::Stage* s = _container->stage();
    if (!s) return;
    s->addEventListener(rt::PointerEvent::PRESS, Listener::bind(this, &UIManager::onPress));
    s->addEventListener(rt::PointerEvent::RELEASE, Listener::bind(this, &UIManager::onRelease));
    s->addEventListener(rt::PointerEvent::MOVE, Listener::bind(this, &UIManager::onPointerMove));
    _stageListened = s->weak_from_this();
}

void UIManager::onAddedToStage(rt::Event&) { listenToStage(true); }

void UIManager::onRemovedFromStage(rt::Event&) {
    listenToStage(false);
    stopMoveCheck();
}

void UIManager::onResize(rt::Event&) {
    guarded("UIManager::onResize", [this] { redraw(); });
}

void UIManager::stopMoveCheck() {
    if (!_moveCheckOn) return;
    _moveCheckOn = false;
    _dispatcher->removeEnterFrameCallback(FrameCallback::bind(this, &UIManager::fingerMoveCheck));
}

rt::Point UIManager::pointerInManager() { return container()->globalToLocal(pointer()); }

void UIManager::onPointerMove(rt::Event& e) {
    auto* pe = e.as<rt::PointerEvent>();
    // Moves are only recorded; fingerMoveCheck reads the position once a frame, so several moves
    // within a frame reach the element as one.
    if (pe) notePointer({pe->stageX, pe->stageY});
}

void UIManager::onPress(rt::Event& e) {
    auto* pe = e.as<rt::PointerEvent>();
    if (!pe) return;
    e.stopImmediatePropagation();
    notePointer({pe->stageX, pe->stageY});
    guarded("UIManager::fingerDown", [this] {
        rt::Point p = pointerInManager();
        // Points from the content's top edge down are kept in content units, points above it in
        // manager units, and the choice holds until the next press. With contentScale 2 and
        // content at (0, 40), a press at (100, 140) becomes (50, 70); the content's corner is (0,
        // 20) in those units, so the child is looked up at (50, 50).
        _mouseScale = p.y >= content->y() ? invContentScale : 1;
        _mouseStart = {p.x * _mouseScale, p.y * _mouseScale};
        _mouseLast = _mouseStart;
        _mouseScrolled = false;
        _mouseTarget.reset();
        _mouseTargetOffset = {0, 0};
        // The content's children stand in content units, from the content's own corner.
        if (p.y >= content->y()) {
            if (content->enabled() && content->visible()) {
                const rt::Point origin{content->x() * _mouseScale, content->y() * _mouseScale};
                if (Ptr child = content->getElementAt({_mouseStart.x - origin.x, _mouseStart.y - origin.y})) {
                    _mouseTarget = child;
                    _mouseTargetOffset = {origin.x + child->x(), origin.y + child->y()};
                }
            }
        } else if (Ptr hit = getElementAt(p); hit && hit != content) {
            _mouseTarget = hit;
            _mouseTargetOffset = {hit->x(), hit->y()};
        }
        if (!_moveCheckOn) {
            _moveCheckOn = true;
            _dispatcher->addEnterFrameCallback(FrameCallback::bind(this, &UIManager::fingerMoveCheck));
        }
        if (Ptr t = _mouseTarget.lock())
            t->fingerDown({_mouseStart.x - _mouseTargetOffset.x, _mouseStart.y - _mouseTargetOffset.y});
    });
}

void UIManager::fingerMoveCheck(double dt) {
    const rt::Point p = pointerInManager();
    _mouseEnd = {p.x * _mouseScale, p.y * _mouseScale};
    const double dx = _mouseEnd.x - _mouseLast.x, dy = _mouseEnd.y - _mouseLast.y;
    // _mouseLast stays at the press point until the distance is exceeded, so slow steps add up: at
    // the default of 10, three moves of 4 give 4, 8 and then 12, which starts the drag with the
    // full 12. The units are those chosen at the press, so at contentScale 2 a drag over the
    // content needs more than 20 manager units.
    if (!_mouseScrolled && (std::abs(dx) > fingerMoveDistance || std::abs(dy) > fingerMoveDistance))
        _mouseScrolled = true;
    if (!_mouseScrolled) return;
    // From here on each frame reports, including those with dx and dy of 0, so an element can tell
    // that the finger rests.
    _mouseLast = _mouseEnd;
    if (Ptr t = _mouseTarget.lock())
        t->fingerMove({_mouseEnd.x - _mouseTargetOffset.x, _mouseEnd.y - _mouseTargetOffset.y}, dx, dy, dt);
}

void UIManager::onRelease(rt::Event& e) {
    auto* pe = e.as<rt::PointerEvent>();
    if (!pe) return;
    e.stopImmediatePropagation();
    notePointer({pe->stageX, pe->stageY});
    guarded("UIManager::fingerUp", [this] {
        stopMoveCheck();
        const rt::Point p = pointerInManager();
        _mouseEnd = {p.x * _mouseScale, p.y * _mouseScale};
        // The target is forgotten before its handlers run, while the local pointer keeps it alive
        // through both calls; a second release then finds nothing.
        Ptr t = _mouseTarget.lock();
        _mouseTarget.reset();
        if (!t) return;
        const rt::Point local{_mouseEnd.x - _mouseTargetOffset.x, _mouseEnd.y - _mouseTargetOffset.y};
        t->fingerUp(local);
        if (!_mouseScrolled) t->fingerTap(local);
    });
}

// --- alerts ---

void UIManager::alert(const std::shared_ptr<UIAlert>& panel) {
    if (!panel) return;
    // _alertInProgress covers the mask's fades as well as the panel itself, so a panel that
    // arrives during a fade-out waits too.
    if (_alertInProgress) {
        _alerts.push_back(panel);
        return;
    }
    _alert = panel;
    panel->_onClose = UIAction::bind(this, &UIManager::alertClose);
    std::erase_if(_bound, [&panel](const std::weak_ptr<UIAlert>& w) { return w.expired() || w.lock() == panel; });
    _bound.push_back(panel);
    panel->setVisible(true);
    _alertMask->color = panel->backgroundColor;
    _alertMask->transparency = panel->backgroundAlpha;
    _alertInProgress = true;
    if (panel->backgroundFade) {
        // The mask goes up transparent and showAlert runs when the tween ends; without a fade, the
        // end of this method calls it directly.
        _alertMask->setAlpha(0);
        _dispatcher->addTween(_alertMask->container(), ALERT_FADEIN_DELAY, ALERT_FADEIN_DURATION,
                              rt::Value::record({{"alpha", 1}}), &Easing::linear,
                              ArgsCallback::bind(this, &UIManager::showAlert));
    } else {
        _alertMask->setAlpha(1);
    }
    content->push(_alertMask);
    _alertMask->redraw();
    if (!panel->backgroundFade) showAlert(rt::Value());
}

void UIManager::showAlert(const rt::Value&) {
    std::shared_ptr<UIAlert> panel = _alert;
    if (!panel) return;
    content->push(panel);
    panel->redraw();
    panel->fadeInComplete();
}

void UIManager::alertClose() {
    // _alert is emptied before anything else, so a repeated close does nothing and mask taps
    // during the fade-out reach no panel.
    std::shared_ptr<UIAlert> panel = std::move(_alert);
    _alert = nullptr;
    if (!panel) return;
    content->remove(panel);
    panel->setVisible(false);
    if (panel->backgroundFade) {
        // The close may come during the fade-in, whose tween would still call showAlert.
        _dispatcher->removeTween(_alertMask->container());
        _dispatcher->addTween(_alertMask->container(), ALERT_FADEOUT_DELAY, ALERT_FADEOUT_DURATION,
                              rt::Value::record({{"alpha", 0}}), &Easing::linear,
                              ArgsCallback::bind(this, &UIManager::alertFinish));
    } else {
        alertFinish(rt::Value());
    }
}

void UIManager::alertFinish(const rt::Value&) {
    content->remove(_alertMask);
    // Cleared before alert(next), which would otherwise only put the panel back among the waiting
    // ones.
    _alertInProgress = false;
    if (_alerts.empty()) return;
    std::shared_ptr<UIAlert> next = std::move(_alerts.back());
    _alerts.pop_back();
    alert(next);
}

void UIManager::maskTap(UIElement&, rt::Point) {
    if (_alert) _alert->backgroundClick();
}

}  // namespace fw
