/*
 * Runs popups one after another in the order they were queued. showPopup() appends, examine()
 * brings up the front one if none is showing, and that popup's hideFunc leads to advance(), which
 * drops it and moves on. _popups and _callBacks run in parallel and must be pushed and popped
 * together.
 */
#include "game/ui/PopupHelper.h"

#include "frameworks/core/Context.h"

#include <utility>

namespace game {

PopupHelper& PopupHelper::instance() { return fw::Context::current().get<PopupHelper>(); }

void PopupHelper::init(rt::DisplayObjectContainerPtr layer) { _layer = std::move(layer); }

void PopupHelper::showPopup(const PopupBasePtr& popup, rt::Function<void()> callBack) {
    if (!popup) return;
    popup->hideFunc = rt::Function<void()>::bind(this, &PopupHelper::advance);
    _popups.push_back(popup);
    _callBacks.push_back(std::move(callBack));
    examine();
}

void PopupHelper::examine() {
    if (_showing || _popups.empty()) return;
    _showing = true;
    if (_layer) _layer->addChild(_popups.front());
    _popups.front()->show();
}

void PopupHelper::advance() {
    if (!_popups.empty()) {
        // The popup is usually hiding from its own tap handler: keep it until that returns.
        PopupBasePtr popup = _popups.front();
        popup->removeFromParent();
        popup->release();
        _popups.pop_front();
        // Both entries leave the queues before the follow-up runs, so it finds them matched.
        // _showing is still true then: a popup it queues waits for the examine() below.
        auto callBack = std::move(_callBacks.front());
        _callBacks.pop_front();
        callBack();
    }
    _showing = false;
    examine();
}

void PopupHelper::reset() {
    for (auto& popup : _popups) {
        if (_layer && popup->parent() == _layer.get()) _layer->removeChild(popup);
        popup->release();
    }
    _popups.clear();
    _callBacks.clear();
    _showing = false;
}

}  // namespace game
