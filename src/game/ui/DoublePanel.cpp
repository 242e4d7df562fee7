/*
 * Shows a row of letters lit up to a count and shakes them while the count equals the full row.
 * update picks each letter's frame and starts or stops a frame callback, and that callback moves
 * the letters around the home positions saved at construction. Letters missing from the clip stay
 * null and are skipped.
 */
#include "game/ui/DoublePanel.h"

#include <string>

#include "frameworks/core/Engine.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Random.h"

namespace game {

DoublePanel::DoublePanel()
    : _clip(rt::Assets::clip("DoubleClip")), _jiggle(fw::FrameCallback::bind(this, &DoublePanel::jiggle)) {
    _clip->gotoAndStop("en");
    addChild(_clip);
    for (int i = 0; i < LETTER_COUNT; ++i) {
        auto letter = std::dynamic_pointer_cast<rt::MovieClip>(_clip->findDescendant("clip" + std::to_string(i)));
        if (!letter) continue;
        _letters[i] = letter;
        // Each shake is measured from here, not from the last position, so the letters never drift
        // away.
        _home[i] = {letter->x(), letter->y()};
    }
    setPosition(X, Y);
    setMouseChildren(false);
    update(0);
}

DoublePanel::~DoublePanel() { stopJiggle(); }

void DoublePanel::update(int count) {
    _litCount = 0;
    for (int i = 0; i < LETTER_COUNT; ++i) {
        // A count of 3 lights letters 0 to 2; zero or less lights none.
        const bool lit = i < count;
        if (_letters[i]) _letters[i]->gotoAndStop(lit ? 2 : 1);
        _litCount += lit ? 1 : 0;
    }
    if (count == LETTER_COUNT)
        startJiggle();
    else
        stopJiggle();
}

void DoublePanel::startJiggle() {
    // The flag keeps the callback from being registered twice when update repeats the same count.
    if (_jiggling) return;
    _jiggling = true;
    fw::Engine::addEnterFrameCallback(_jiggle);
}

void DoublePanel::stopJiggle() {
    if (!_jiggling) return;
    _jiggling = false;
    fw::Engine::removeEnterFrameCallback(_jiggle);
    for (int i = 0; i < LETTER_COUNT; ++i)
        if (_letters[i]) _letters[i]->setPosition(_home[i].x, _home[i].y);
}

void DoublePanel::jiggle(double) {
    auto& random = rt::Random::global();
    for (int i = 0; i < LETTER_COUNT; ++i) {
        if (!_letters[i]) continue;
        // Spreads the draw evenly around zero: 0.25 gives -1, 0.5 gives 0 and 0.75 gives 1.
        const double dx = -JIGGLE + 2 * JIGGLE * random.next();
        const double dy = -JIGGLE + 2 * JIGGLE * random.next();
        _letters[i]->setPosition(_home[i].x + dx, _home[i].y + dy);
    }
}

void DoublePanel::release() {
    // Comes first, while the letters are still held and can be put back home.
    stopJiggle();
    if (_clip) removeChild(_clip);
    _clip = nullptr;
    _letters = {};
}

}  // namespace game
