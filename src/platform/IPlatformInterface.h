#pragma once

namespace platform {

// The life cycle of scenes, popups, the game's root and the game's managers: owners call
// init() once the object is in place, update() once a frame while it is active (with the
// elapsed seconds of the dispatcher that drives it), and release() before discarding it.
// onBack() is the reaction to a back action.
class IPlatformInterface {
public:
    virtual ~IPlatformInterface() = default;
    virtual void release() = 0;
    virtual void init() = 0;
    virtual void update(double elapsed) = 0;
    virtual void onBack() = 0;
};

}  // namespace platform
