#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "runtime/core/Function.h"
#include "runtime/core/Value.h"
#include "runtime/display/MovieClip.h"
#include "runtime/events/Event.h"
#include "runtime/sound/Sound.h"
#include "runtime/sound/SoundChannel.h"

namespace platform {

// The guide character who speaks the spoken instructions: slides up from the bottom edge
// while a recording plays, moves beak, eyes and hat to the voice's loudness, and slides
// away before the caller's callback runs. It stands outside the scaled content, in window
// pixels, with its reference point at its bottom. One instance for the whole run.
class Brigo : public rt::Sprite {
public:
    static constexpr std::int32_t FEELING_NORMAL = 0;
    static constexpr std::int32_t FEELING_ANGRY = 1;
    // Loudness above which the yelling poses show.
    static constexpr double YELL = 0.2;
    static constexpr double SLIDE_SECONDS = 0.5;
    static constexpr double FACE_SECONDS = 0.1;

    using Callback = rt::Function<void()>;

    // `modal` is the input blocker laid just below the character by its owner. Made through
    // a shared pointer (its slides hold it).
    explicit Brigo(rt::DisplayObjectPtr modal);
    static std::shared_ptr<Brigo> create(rt::DisplayObjectPtr modal) {
        return std::make_shared<Brigo>(std::move(modal));
    }
    ~Brigo() override;

    void release();

    void talk(const rt::Sound& sound, std::int32_t feeling = FEELING_NORMAL, bool skip = true, Callback callBack = {},
              bool hideAfterTalk = true, bool isContinue = false);
    void talkHidden(const rt::Sound& sound, Callback callBack = {});
    // Stops the voice; the character, the blocker and the callback stay as they are.
    void cancelSound();
    // Stops the voice and slides the character out, running no callback.
    void calcel();
    void hide(bool hasCallback = true);

    void setHalf(bool half = false);
    void setLeft();
    void setCenter();
    void setRight();
    void setHorizonalPosition();
    // Where the character stands when shown: its whole look, feet and shadow included, just
    // above the window's bottom edge.
    double standingY() const;

    // Going to the background and back: the voice resumes where it stopped.
    void pause();
    void resume();

    bool talking() const { return _talking; }
    // Speaking, or sliding in to speak.
    bool busy() const { return _talking || (_slide == Slide::In && _sound.has_value()); }
    bool half() const { return _half; }
    double horizontalFraction() const { return _fraction; }
    std::int32_t blinkCount() const { return _blinkCount; }
    const rt::SoundChannel& channel() const { return _channel; }
    const rt::MovieClipPtr& character() const { return _character; }
    const rt::MovieClipPtr& frame() const { return _frame; }

private:
    // What the end of the slide under way does.
    enum class Slide { None, In, Out };

    void slideTo(double y, Slide kind);
    void slideOut();
    void settleSlide();
    Callback takeSlideCallBack();
    void onArrived(const rt::Value&);
    void onSlidOut(const rt::Value&);
    void playCurrent(double fromMs, bool hidden);
    void onTalkSoundComplete();
    void onHiddenSoundComplete();
    void finishTalk(bool standing, const Callback& callBack);
    void onTick(const rt::Value&);
    void onPress(rt::Event& e);
    void onRelease(rt::Event& e);
    void idlePoses();
    void forgetChannel();
    double windowWidth() const;
    double windowHeight() const;

    rt::DisplayObjectPtr _modal;
    rt::MovieClipPtr _frame;
    rt::MovieClipPtr _character;
    double _fraction = 0.5;
    bool _half = false;
    std::optional<rt::Sound> _sound;
    rt::SoundChannel _channel;
    std::optional<double> _pausedAt;
    Callback _callBack;
    Slide _slide = Slide::None;
    // The callback of the shown talk whose slide is under way, once a hidden talk has taken
    // the current one: the slide finishes its own talk, not the hidden one.
    std::optional<Callback> _slideCallBack;
    bool _skip = false;
    std::int32_t _feeling = FEELING_NORMAL;
    bool _hideAfterTalk = true;
    bool _talking = false;
    std::int32_t _blinkCount = 0;
    bool _pressed = false;
};

using BrigoPtr = std::shared_ptr<Brigo>;

}  // namespace platform
