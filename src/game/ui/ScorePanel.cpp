#include "game/ui/ScorePanel.h"

#include "frameworks/utils/Formatter.h"
#include "runtime/assets/Assets.h"
#include "runtime/text/TextField.h"

namespace game {

ScorePanel::ScorePanel(std::int32_t score) : _clip(rt::Assets::clip("ScoreClip")), _score(score) {
    addChild(_clip);
    _tf.emplace(_clip->getChild<rt::TextField>("txt_score"), false, TextFieldManager::ALIGN_CENTER);
    // The score panel is made first in a level scene: from here on the game writes in
    // the headings font.
    _tf->setFontType(TextFieldManager::FONT_HEADINGS);
    setPosition(X, Y);
    setMouseChildren(false);
    show();
}

void ScorePanel::update(std::int32_t delta) {
    // Wraps as 32-bit arithmetic does, without the undefined overflow.
    _score = static_cast<std::int32_t>(static_cast<std::uint32_t>(_score) + static_cast<std::uint32_t>(delta));
    show();
}

std::string ScorePanel::text() const { return _tf ? _tf->text() : std::string(); }

void ScorePanel::show() {
    if (_tf) _tf->setText(fw::Formatter::formatInt(_score));
}

void ScorePanel::release() {
    if (_clip) removeChild(_clip);
    _clip = nullptr;
    if (_tf) _tf->release();
    _tf.reset();
}

}  // namespace game
