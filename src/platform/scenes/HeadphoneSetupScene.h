#pragma once

#include <cstdint>
#include <memory>

#include "platform/scenes/BaseScene.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/sound/Sound.h"
#include "runtime/sound/SoundChannel.h"

namespace fw {
class UITextFieldManager;
}

namespace platform {

class SimpleButton;
class TapListener;

// Makes sure the headphones sit the right way round: a tap sound goes fully to one ear and
// the child taps the pictured ear where it was heard, once for each ear in random order.
class HeadphoneSetupScene : public BaseScene {
public:
    static constexpr std::int32_t CORRECT_NEEDED = 2;
    // Every this many wrong taps the child is told to turn the headphones around.
    static constexpr std::int32_t WRONG_BEFORE_HINT = 5;
    static constexpr int TAP_SOUNDS = 5;

    HeadphoneSetupScene();
    ~HeadphoneSetupScene() override;
    void release() override;
    // As the close button: once the check has begun, back to the player list.
    void onBack() override;

    bool expectingLeft() const { return _expectLeft; }
    std::int32_t correctAnswers() const { return _correct; }
    std::int32_t wrongAnswers() const { return _wrong; }
    bool listening() const { return _listening; }
    const rt::Sound& tapSound() const { return _tapSound; }
    const rt::SoundChannel& channel() const { return _channel; }
    const rt::MovieClipPtr& clip() const { return _clip; }
    // The mark over the ear last tapped: a tick when it was the ear that heard the tap, a
    // cross when not; it fades after a moment. Null before the first answer.
    const rt::SpritePtr& mark() const { return _mark; }
    bool markSaysRight() const { return _markRight; }
    static constexpr double MARK_SECONDS = 1.2;

private:
    void startCheck();
    void playSound(const rt::Sound& sound);
    void listenToEars(bool on);
    void answer(bool left);
    void showMark(bool left, bool right);
    void startGame();
    void close();

    rt::MovieClipPtr _clip;
    rt::SpritePtr _mark;
    bool _markRight = false;
    std::unique_ptr<TapListener> _earLeft;
    std::unique_ptr<TapListener> _earRight;
    std::unique_ptr<SimpleButton> _closeBtn;
    std::unique_ptr<SimpleButton> _continueBtn;
    std::unique_ptr<fw::UITextFieldManager> _message;
    std::unique_ptr<fw::UITextFieldManager> _title;
    rt::Sound _tapSound;
    bool _expectLeft = true;
    std::int32_t _correct = 0;
    std::int32_t _wrong = 0;
    rt::SoundChannel _channel;
    double _pan = 0;
    bool _listening = false;
    // Lets the guide's callback know whether the screen is still there.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace platform
