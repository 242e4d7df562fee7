#pragma once

#include <memory>

#include "platform/GameServices.h"
#include "runtime/display/Sprite.h"

namespace game {

// A scene of the game: a container with the frame-loop interface and the level calls; the
// base does nothing.
class BaseScene : public rt::Sprite, public platform::IPlatformInterface {
public:
    void release() override {}
    void init() override {}
    void update(double) override {}
    void onBack() override {}
    virtual void resize() {}
    virtual void startLevel() {}
    virtual void pause() {}
    virtual void resume() {}
};

using BaseScenePtr = std::shared_ptr<BaseScene>;

}  // namespace game
