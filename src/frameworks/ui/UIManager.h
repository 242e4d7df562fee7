#pragma once

#include <memory>
#include <vector>

#include "frameworks/core/ContextField.h"
#include "frameworks/core/Dispatcher.h"
#include "frameworks/ui/UIBoxModel.h"
#include "frameworks/ui/UIContent.h"
#include "frameworks/ui/UIElement.h"

namespace fw {

class UIAlert;
class UITitleBar;

// The root of an element tree: sizes itself to the screen, scales its content to a target
// size when one is given, turns the stage's presses and releases into finger events for
// the element under the finger, and shows alerts one at a time over its content.
class UIManager : public UIElement {
public:
    struct State {
        Dispatcher* dispatcher = nullptr;
    };
    // The dispatcher of every manager, list and alert fade; the manager made last sets it.
    static constexpr ContextField<State, &State::dispatcher> dispatcher{};
    static constexpr const char* CalibriClass = "_Calibri";
    static constexpr const char* CalibriBoldClass = "_CalibriBold";

    static constexpr double ALERT_FADEIN_DELAY = 0;
    static constexpr double ALERT_FADEIN_DURATION = 0.3;
    static constexpr double ALERT_FADEOUT_DELAY = 0;
    static constexpr double ALERT_FADEOUT_DURATION = 0.3;

    // `aParent` receives the manager's display; without a dispatcher the global one serves.
    explicit UIManager(rt::DisplayObjectContainer* aParent, Dispatcher* aDispatcher = nullptr,
                       bool removeTitleBar = false, double targetWidth = 0, double targetHeight = 0,
                       bool fitInside = false);
    ~UIManager() override;

    std::shared_ptr<UITitleBar> titleBar;
    std::shared_ptr<UIContent> content;
    double fingerMoveDistance = 10;
    double contentScale = 1, invContentScale = 1;
    double contentWidth = 0, contentHeight = 0;

    void release() override;

    void setWidth(double v) override;
    void setHeight(double v) override;
    void setEnabled(bool v) override;

    // On the content, not on the manager itself.
    void push(const Ptr& elem) override;
    void unshift(const Ptr& elem) override;
    Ptr pop() override;
    Ptr shift() override;
    void remove(const Ptr& elem) override;

    void redrawSelf() override;
    void redraw() override;

    // Shows the panel now, or after the alerts already shown or waiting.
    void alert(const std::shared_ptr<UIAlert>& panel);
    void alertClose();
    bool isAlertView(const UIAlert* panel) const { return panel && _alert.get() == panel; }
    bool isAlertView(const std::shared_ptr<UIAlert>& panel) const { return isAlertView(panel.get()); }

protected:
    bool _fitInsideTarget = false;
    double _targetWidth = 0, _targetHeight = 0;
    bool _widthSet = false, _heightSet = false;
    rt::Point _mouseStart, _mouseLast, _mouseEnd, _mouseLocal;
    bool _mouseScrolled = false;
    std::weak_ptr<UIElement> _mouseTarget;
    rt::Point _mouseTargetOffset;
    double _mouseScale = 1;
    std::vector<std::shared_ptr<UIAlert>> _alerts;
    std::shared_ptr<UIAlert> _alert;
    std::shared_ptr<UIBoxModel> _alertMask;
    bool _alertInProgress = false;

private:
    void onPress(rt::Event& e);
    void onRelease(rt::Event& e);
    void onPointerMove(rt::Event& e);
    void onResize(rt::Event& e);
    void onAddedToStage(rt::Event& e);
    void onRemovedFromStage(rt::Event& e);
    void fingerMoveCheck(double dt);
    void listenToStage(bool on);
    void stopMoveCheck();
    rt::Point pointerInManager();
    void showAlert(const rt::Value&);
    void alertFinish(const rt::Value&);
    void maskTap(UIElement&, rt::Point);
    void forgetAlerts();

    Dispatcher* _dispatcher = nullptr;
    std::weak_ptr<rt::DisplayObject> _resizeStage;
    std::weak_ptr<rt::DisplayObject> _stageListened;
    // What the owner wrote; layout rewrites the box itself.
    double _ownerWidth = 0, _ownerHeight = 0;
    bool _moveCheckOn = false;
    bool _released = false;
    // Every live alert that was given this manager's close handler.
    std::vector<std::weak_ptr<UIAlert>> _bound;
};

}  // namespace fw
