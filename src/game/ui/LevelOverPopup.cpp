/*
 * Builds the level-end panel, closes it on a tap and fades in a hint line some time after show().
 * One flag, _hintWaiting, tells whether the hint timer is pending; show() sets it, and the timer
 * and release() clear it. The timer and the tween are both taken back before the popup goes, since
 * the timer is bound to its bare address.
 */
#include "game/ui/LevelOverPopup.h"

#include "frameworks/core/Engine.h"
#include "game/ui/TextFieldManager.h"
#include "platform/GameServices.h"
#include "runtime/assets/Assets.h"

namespace game {

namespace {

// Adding and removing both build their callback here, so that the two name the same object and
// method.
fw::ArgsCallback hintTimer(LevelOverPopup* popup, void (LevelOverPopup::*m)(const rt::Value&)) {
    return fw::ArgsCallback::bind(popup, m);
}

}  // namespace

LevelOverPopup::LevelOverPopup(double displayWidth, double displayHeight)
    : _clip(rt::Assets::clip("LevelOverPanelClip")) {
    _clip->setPosition(displayWidth * 0.5, displayHeight * 0.5 - 80);
    if (auto txt = _clip->getChild<rt::MovieClip>("clip_panel_txt")) txt->gotoAndStop(1);
    addChild(_clip);
    _button.emplace(_clip);
    _button->onClick = [this] { hide(); };

    // On the panel's lower band, under the stars; taps go through it to the panel.
    _hint = std::make_shared<rt::TextField>();
    rt::TextFormat format;
    format.font = TextFieldManager::HEADINGS_FONT;
    format.size = 30;
    format.color = 0x5a3a22;
    format.align = rt::TextFormat::ALIGN_CENTER;
    _hint->setDefaultTextFormat(format);
    _hint->setSize(380, 44);
    _hint->setSelectable(false);
    _hint->setMouseEnabled(false);
    _hint->setText(platform::Platform::getString("wildrushgame", "taptocontinue"));
    // Half the field's width of 380 to the left centres it on the panel: on a 1024 wide display
    // the panel is at 512 and the field spans 322 to 702.
    _hint->setPosition(_clip->x() - 190, _clip->y() + 70);
    _hint->setVisible(false);
    addChild(_hint);
}

void LevelOverPopup::show() {
    // A second call while the timer runs adds no other, and after release() there is no hint to
    // time.
    if (_hintWaiting || !_hint) return;
    _hintWaiting = true;
    fw::Engine::addTimerCallback(HINT_SECONDS, 1, hintTimer(this, &LevelOverPopup::onHintTimer));
}

void LevelOverPopup::onHintTimer(const rt::Value&) {
    _hintWaiting = false;
    if (!_hint) return;
    // Made transparent before it is made visible, so the fade starts from nothing.
    _hint->setAlpha(0);
    _hint->setVisible(true);
    fw::Engine::addTween(_hint, 0, 0.5, rt::Value::record({{"alpha", 1.0}}));
}

// After release() the flag is false and both members are empty, so nothing is undone twice.
LevelOverPopup::~LevelOverPopup() {
    if (_hintWaiting) fw::Engine::removeTimerCallback(hintTimer(this, &LevelOverPopup::onHintTimer));
    if (_hint) fw::Engine::removeTween(_hint);
    if (_button) _button->release();
}

void LevelOverPopup::release() {
    PopupBase::release();
    if (_hintWaiting) fw::Engine::removeTimerCallback(hintTimer(this, &LevelOverPopup::onHintTimer));
    _hintWaiting = false;
    if (_hint) {
        fw::Engine::removeTween(_hint);
        removeChild(_hint);
        _hint = nullptr;
    }
    if (_button) _button->release();
    _button.reset();
    if (_clip) removeChild(_clip);
    _clip = nullptr;
}

}  // namespace game
