#pragma once

#include <deque>
#include <memory>

#include "game/ui/PopupBase.h"
#include "runtime/display/DisplayObjectContainer.h"

namespace fw {
class Context;
}

namespace game {

// The game's own popup queue: one popup at a time on its layer; when the showing one
// hides, it is released, its follow-up runs and the next one comes up.
class PopupHelper {
public:
    static PopupHelper& instance();

    void init(rt::DisplayObjectContainerPtr layer);
    void showPopup(const PopupBasePtr& popup, rt::Function<void()> callBack = nullptr);
    // Takes every queued popup away without running follow-ups.
    void reset();

    bool showing() const { return _showing; }
    std::size_t queued() const { return _popups.size(); }
    const rt::DisplayObjectContainerPtr& layer() const { return _layer; }

private:
    PopupHelper() = default;
    friend class fw::Context;
    void examine();
    void advance();

    rt::DisplayObjectContainerPtr _layer;
    bool _showing = false;
    std::deque<PopupBasePtr> _popups;
    std::deque<rt::Function<void()>> _callBacks;
};

}  // namespace game
