#pragma once

#include <memory>
#include <string_view>

#include "platform/GameServices.h"
#include "runtime/core/Function.h"
#include "runtime/core/TweenTarget.h"
#include "runtime/display/DisplayObject.h"

namespace game {

// Follows the tower upward: moves the stack layer down far enough to keep the tower's top
// in view, and the tall background by the same amount or a part of it, so that the
// background drifts more slowly than the tower. Every move is a short tween on the global
// dispatcher.
class ScrollManager : public platform::IPlatformInterface, public rt::TweenTarget {
public:
    static constexpr double LINE = 500;
    static constexpr double DURATION = 0.5;

    // The background's reference point is its top edge and horizontal centre.
    ScrollManager(rt::DisplayObjectPtr stackLayer, rt::DisplayObjectPtr background, double displayWidth = 1024,
                  double displayHeight = 768);
    ~ScrollManager() override;

    // Scrolls to suit a tower of this height; the background moves by `factor` of it.
    void reposMap(double towerHeight, double factor = 1);

    double stackY() const;
    // Moves the layer and reports how far it moved (old − new) to onMoveStackLayer.
    void setStackY(double v);

    double backgroundHome() const { return _backgroundHome; }

    // The part of the world the window shows, in the layers' units (it may reach past the
    // world on any side). The background is scaled up when its art is too small to cover it,
    // and never moves down so far that its top edge comes into view.
    void setVisibleFrame(double left, double top, double width, double height);

    rt::Function<void(double)> onMoveStackLayer;

    void release() override;
    void init() override {}
    void update(double) override {}
    void onBack() override {}

    double getTweenProperty(std::string_view name) const override;
    void setTweenProperty(std::string_view name, double value) override;

private:
    rt::DisplayObjectPtr _stackLayer;
    rt::DisplayObjectPtr _background;
    double _displayWidth;
    double _displayHeight;
    double _backgroundHome = 0;
    // The highest the background's top edge may come: the top of what is visible.
    double _backgroundTop = 0;
    double _backgroundScale = 1;
};

}  // namespace game
