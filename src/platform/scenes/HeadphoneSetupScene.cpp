#include "platform/scenes/HeadphoneSetupScene.h"

#include <exception>
#include <string>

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
    _alive.reset();
    listenToEars(false);
    if (_channel) _channel.stop();
    _channel = rt::SoundChannel();
    for (auto* button : {&_closeBtn, &_continueBtn})
        if (*button) (*button)->release();
    for (auto* field : {&_message, &_title})
        if (*field) (*field)->release();
}

void HeadphoneSetupScene::startCheck() {
    _closeBtn->onClick = [this] { close(); };
    _continueBtn->onClick = [this] { startGame(); };
    _expectLeft = rt::Random::global().next() < 0.5;
    playSound(_tapSound);
    listenToEars(true);
}

void HeadphoneSetupScene::playSound(const rt::Sound& sound) {
    if (_channel) _channel.stop();
    // Fully to one ear: the balance law leaves the other side exactly silent.
    _pan = _expectLeft ? -1 : 1;
    _channel = sound.play(0, 1, _pan);
}

void HeadphoneSetupScene::listenToEars(bool on) {
    _listening = on;
    for (auto* ear : {&_earLeft, &_earRight})
        if (*ear) (*ear)->listen(on);
}

void HeadphoneSetupScene::answer(bool left) {
    if (left == _expectLeft) {
        ++_correct;
        if (_correct >= CORRECT_NEEDED) {
            startGame();
            return;
        }
        _expectLeft = !_expectLeft;
        playSound(_tapSound);
    } else {
        ++_wrong;
        playSound(_wrong % WRONG_BEFORE_HINT == 0 ? rt::Assets::sound("SndTapTurnHeadphonesAround") : _tapSound);
    }
}

void HeadphoneSetupScene::onBack() {
    if (_listening) close();
}

void HeadphoneSetupScene::startGame() { SceneManager::changeScene(SceneManager::SCENE_GAME); }

void HeadphoneSetupScene::close() {
    if (Platform::dataManager && Platform::dataManager->session()) {
        try {
            Platform::dataManager->stopSession();
        } catch (const std::exception& e) {
            rt::Trace::write(std::string("HeadphoneSetupScene::close: ") + e.what());
        }
    }
    SceneManager::changeScene(SceneManager::SCENE_USER_LIST);
}

}  // namespace platform
