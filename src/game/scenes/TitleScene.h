#pragma once

#include "game/scenes/BaseScene.h"
#include "runtime/events/Event.h"

namespace game {

// A minimal scene: a red disc that opens the level scene when clicked.
class TitleScene : public BaseScene {
public:
    static constexpr double RADIUS = 100;

    void init() override;
    void release() override;

    void onClick(rt::Event& e);

private:
    bool _listening = false;
};

}  // namespace game
