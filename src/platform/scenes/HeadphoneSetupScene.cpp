/*
 * Runs a two-step listening check before the game. The constructor builds the screen and plays a
 * spoken guide, whose end calls startCheck(); from then on each tap on an ear goes through
 * answer(), which draws a mark, counts the tap and plays the next sound or starts the game.
 * _expectLeft ties the parts together: it sets the side of the sound and decides which tap is
 * correct.
 */
#include "platform/scenes/HeadphoneSetupScene.h"

#include <exception>
#include <string>

#include "frameworks/core/Engine.h"
#include "frameworks/ui/UITextFieldManager.h"
#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/SceneText.h"
#include "platform/ui/SimpleButton.h"
#include "platform/ui/TapListener.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Random.h"
#include "runtime/core/Trace.h"
#include "runtime/text/TextField.h"

namespace platform {

namespace {

using scenetext::label;
using scenetext::text;

}  // namespace

HeadphoneSetupScene::HeadphoneSetupScene() : _clip(rt::Assets::clip("screenHeadphones")) {
    addChild(_clip);
    // Either answer may change the screen: nothing of this one is touched afterwards.
    _earLeft = std::make_unique<TapListener>(_clip->getChildByName("clip_earLeft"));
    _earLeft->onTap = [this] { answer(true); };
    _earRight = std::make_unique<TapListener>(_clip->getChildByName("clip_earRight"));
    _earRight->onTap = [this] { answer(false); };
    _closeBtn = std::make_unique<SimpleButton>(_clip->getChild<rt::MovieClip>("clip_close"), text("popup", "close"));
    _continueBtn = std::make_unique<SimpleButton>(_clip->getChild<rt::MovieClip>("clip_continueButton"), "Continue");
    _continueBtn->setVisible(false);
    _message = label(*_clip, "txt_message", "HeadphoneSetupScene", text("headphone", "plugin"));
    _title = label(*_clip, "txt_title", "HeadphoneSetupScene", text("headphone", "headphones"), true);

    // The number is raised by one for the name: a pick of 0 gives SndTap1 and 4 gives SndTap5. The
    // one sound serves the whole check.
    const int pick = rt::Random::global().below(TAP_SOUNDS);
    _tapSound = rt::Assets::sound("SndTap" + std::to_string(pick + 1));

    // The screen may be gone by the time the guide has finished.
    std::weak_ptr<bool> alive = _alive;
    Platform::brigoTalk(rt::Assets::sound("SndTapWhichSide"), false, [this, alive] {
        if (!alive.expired()) startCheck();
    });
}

HeadphoneSetupScene::~HeadphoneSetupScene() = default;

void HeadphoneSetupScene::release() {
    // This is the only owner, so the guide's weak pointer expires here. Without it a guide that
    // ends after the release, while the object still exists, would start the check on a released
    // screen.
    _alive.reset();
    listenToEars(false);
    if (_channel) _channel.stop();
    _channel = rt::SoundChannel();
    // Stops the fade, which would otherwise go on working on the mark of a released screen.
    if (_mark) fw::Engine::removeTween(_mark);
    for (auto* button : {&_closeBtn, &_continueBtn})
        if (*button) (*button)->release();
    for (auto* field : {&_message, &_title})
        if (*field) (*field)->release();
}

void HeadphoneSetupScene::startCheck() {
    // Set only now, so the close button has no action from this class while the guide speaks.
    _closeBtn->onClick = [this] { close(); };
    _continueBtn->onClick = [this] { startGame(); };
    _expectLeft = rt::Random::global().next() < 0.5;
    playSound(_tapSound);
    listenToEars(true);
}

void HeadphoneSetupScene::playSound(const rt::Sound& sound) {
    // The last sound may still be running; two at once, perhaps on different sides, would blur the
    // answer.
    if (_channel) _channel.stop();
    // Fully to one ear: the balance law leaves the other side exactly silent.
    _pan = _expectLeft ? -1 : 1;
    _channel = sound.play(0, 1, _pan);
}

void HeadphoneSetupScene::listenToEars(bool on) {
    // Also read by onBack(), which thus does nothing before the check begins or after the release.
    _listening = on;
    for (auto* ear : {&_earLeft, &_earRight})
        if (*ear) (*ear)->listen(on);
}

// Here left names the ear that was tapped, while right means the answer was correct, not the
// right-hand side.
void HeadphoneSetupScene::showMark(bool left, bool right) {
    const auto ear = _clip->getChildByName(left ? "clip_earLeft" : "clip_earRight");
    // Without the ear's child there is no mark, but answer() still counts the tap.
    if (!ear) return;
    if (!_mark) {
        _mark = rt::Sprite::create();
        // The mark lies over the ear and must not catch the next tap meant for it.
        _mark->setMouseEnabled(false);
        _mark->setMouseChildren(false);
    }
    // A fade still running from the previous answer would pull down the alpha that is set to 1
    // below.
    fw::Engine::removeTween(_mark);
    auto& g = _mark->graphics();
    g.clear();
    g.lineStyle(4, 0x5a3a22);
    g.beginFill(0xFFFFFF);
    g.drawCircle(0, 0, 42);
    g.endFill();
    // Dark enough to stand out on the white badge and on either ear cup.
    g.lineStyle(12, right ? 0x2e7d32 : 0xc62828);
    if (right) {
        g.moveTo(-20, 2);
        g.lineTo(-6, 18);
        g.lineTo(22, -16);
    } else {
        g.moveTo(-16, -16);
        g.lineTo(16, 16);
        g.moveTo(16, -16);
        g.lineTo(-16, 16);
    }
    // Measured in the clip's coordinates, since the mark becomes the clip's child. The drawing is
    // centred on its own origin, so it goes to the middle: x 100 and width 80 give 140.
    const rt::Rectangle b = ear->getBounds(_clip.get());
    _mark->setPosition(b.x + b.width / 2, b.y + b.height / 2);
    _mark->setAlpha(1);
    _mark->setVisible(true);
    _markRight = right;
    _clip->addChild(_mark);
    // The two shares are 0.72 and 0.48 seconds, together the 1.2 of MARK_SECONDS.
    fw::Engine::addTween(_mark, MARK_SECONDS * 0.6, MARK_SECONDS * 0.4, rt::Value::record({{"alpha", 0.0}}));
}

void HeadphoneSetupScene::answer(bool left) {
    showMark(left, left == _expectLeft);
    // If left is expected first, a left tap makes _correct 1 and turns the expectation to right; a
    // right tap then makes it 2 and starts the game. A wrong tap in between takes nothing off the
    // count.
    if (left == _expectLeft) {
        ++_correct;
        if (_correct >= CORRECT_NEEDED) {
            startGame();
            // The scene change may take this screen away, so no member is touched after it.
            return;
        }
        _expectLeft = !_expectLeft;
        playSound(_tapSound);
    } else {
        ++_wrong;
        // Wrong taps 5, 10 and so on bring the spoken hint in place of the tap sound. The expected
        // ear stays the same, so the hint comes from that side too.
        playSound(_wrong % WRONG_BEFORE_HINT == 0 ? rt::Assets::sound("SndTapTurnHeadphonesAround") : _tapSound);
    }
}

void HeadphoneSetupScene::onBack() {
    if (_listening) close();
}

void HeadphoneSetupScene::startGame() { SceneManager::changeScene(SceneManager::SCENE_GAME); }

void HeadphoneSetupScene::close() {
    if (Platform::dataManager && Platform::dataManager->session()) {
        // A session that fails to stop is only traced, so the player still gets back to the list.
        try {
            Platform::dataManager->stopSession();
        } catch (const std::exception& e) {
            rt::Trace::write(std::string("HeadphoneSetupScene::close: ") + e.what());
        }
    }
    SceneManager::changeScene(SceneManager::SCENE_USER_LIST);
}

}  // namespace platform
