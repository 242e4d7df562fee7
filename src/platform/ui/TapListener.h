#pragma once

#include "runtime/core/Function.h"
#include "runtime/display/DisplayObject.h"
#include "runtime/events/Event.h"

namespace platform {

// Calls onTap after a press and a release on the object without the pointer leaving it in
// between: the tap of an ear, a check box, any picture that is not a two-frame button.
class TapListener {
public:
    explicit TapListener(rt::DisplayObjectPtr target);
    ~TapListener();
    TapListener(const TapListener&) = delete;
    TapListener& operator=(const TapListener&) = delete;

    rt::Function<void()> onTap;

    void listen(bool on);
    bool listening() const { return _listening; }
    const rt::DisplayObjectPtr& target() const { return _target; }

private:
    void onPress(rt::Event& e);
    void onRelease(rt::Event& e);
    void onLeave(rt::Event& e);

    rt::DisplayObjectPtr _target;
    bool _down = false;
    bool _listening = false;
};

}  // namespace platform
