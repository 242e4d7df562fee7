#pragma once

#include <memory>

#include "platform/IPlatformInterface.h"
#include "runtime/display/Sprite.h"

namespace platform {

// The base of the shell's screens. The screen manager calls init() right after adding the
// screen, resize() after every layout and release() before taking it away; all do nothing
// here.
class BaseScene : public rt::Sprite, public IPlatformInterface {
public:
    virtual void resize() {}
    void release() override {}
    void init() override {}
    void update(double) override {}
    void onBack() override {}
};

using BaseScenePtr = std::shared_ptr<BaseScene>;

}  // namespace platform
