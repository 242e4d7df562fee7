/*
 * Places the end-of-level panel and makes the whole clip a button that hides the popup.
 */
#include "game/ui/LevelOverPopup.h"

#include "runtime/assets/Assets.h"

namespace game {

LevelOverPopup::LevelOverPopup(double displayWidth, double displayHeight)
    : _clip(rt::Assets::clip("LevelOverPanelClip")) {
    // On the default 1024 by 768 display this is (512, 304).
    _clip->setPosition(displayWidth * 0.5, displayHeight * 0.5 - 80);
    if (auto txt = _clip->getChild<rt::MovieClip>("clip_panel_txt")) txt->gotoAndStop(1);
    addChild(_clip);
    _button.emplace(_clip);
    _button->onClick = [this] { hide(); };
}

LevelOverPopup::~LevelOverPopup() {
    if (_button) _button->release();
}

void LevelOverPopup::release() {
    PopupBase::release();
    if (_button) _button->release();
    // Emptied so that the destructor does not release the button again.
    _button.reset();
    if (_clip) removeChild(_clip);
    _clip = nullptr;
}

}  // namespace game
