#pragma once

#include <memory>

#include "runtime/core/Function.h"
#include "runtime/display/Sprite.h"

namespace game {

// An in-game popup. The popup queue sets hideFunc; a popup calls hide() when it is done.
class PopupBase : public rt::Sprite {
public:
    rt::Function<void()> hideFunc;

    // Derived popups may animate in.
    virtual void show() {}
    // Calls hideFunc once and forgets it, so a second hide does nothing.
    void hide();
    virtual void release();
};

using PopupBasePtr = std::shared_ptr<PopupBase>;

}  // namespace game
