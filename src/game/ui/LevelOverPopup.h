#pragma once

#include <memory>
#include <optional>

#include "game/ui/PopupBase.h"
#include "platform/GameServices.h"
#include "runtime/core/Value.h"
#include "runtime/display/MovieClip.h"
#include "runtime/text/TextField.h"

namespace game {

// The panel at the end of a level; a tap on it closes it. A while after it comes up, a line on
// it says so, for a child who does not hear the guide.
class LevelOverPopup : public PopupBase {
public:
    static constexpr double HINT_SECONDS = 3;

    // The panel is centred across the display and 80 above its middle.
    explicit LevelOverPopup(double displayWidth = 1024, double displayHeight = 768);
    ~LevelOverPopup() override;

    void show() override;
    void release() override;

    const rt::MovieClipPtr& panel() const { return _clip; }
    // The tap-to-continue line; hidden until HINT_SECONDS after show().
    const rt::TextFieldPtr& hint() const { return _hint; }

private:
    void onHintTimer(const rt::Value&);

    rt::MovieClipPtr _clip;
    rt::TextFieldPtr _hint;
    bool _hintWaiting = false;
    std::optional<platform::SimpleButton> _button;
};

using LevelOverPopupPtr = std::shared_ptr<LevelOverPopup>;

}  // namespace game
