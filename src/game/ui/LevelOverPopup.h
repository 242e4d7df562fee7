#pragma once

#include <memory>
#include <optional>

#include "game/ui/PopupBase.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/display/MovieClip.h"

namespace game {

// The panel at the end of a level; a tap on it closes it.
class LevelOverPopup : public PopupBase {
public:
    // The panel is centred across the display and 80 above its middle.
    explicit LevelOverPopup(double displayWidth = 1024, double displayHeight = 768);
    ~LevelOverPopup() override;

    void release() override;

    const rt::MovieClipPtr& panel() const { return _clip; }

private:
    rt::MovieClipPtr _clip;
    std::optional<platform::SimpleButton> _button;
};

using LevelOverPopupPtr = std::shared_ptr<LevelOverPopup>;

}  // namespace game
