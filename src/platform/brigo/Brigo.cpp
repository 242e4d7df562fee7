#include "platform/brigo/Brigo.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "frameworks/core/Easing.h"
#include "frameworks/core/Engine.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Random.h"
#include "runtime/core/Trace.h"
#include "runtime/display/Stage.h"

namespace platform {

namespace {

using ArgsCallback = rt::Function<void(const rt::Value&)>;
using Listener = rt::EventDispatcher::Listener;

constexpr std::array<std::string_view, 3> HAT = {"clip_normal", "clip_jiggle1", "clip_jiggle2"};
constexpr std::array<std::string_view, 7> EYES = {"clip_normal", "clip_normalBlink1", "clip_normalBlink2",
                                                  "clip_angry",  "clip_angryBlink1",  "clip_angryBlink2",
                                                  "clip_closed"};
constexpr std::array<std::string_view, 7> BEAK = {"clip_normal", "clip_talk1", "clip_talk2", "clip_talk3",
                                                  "clip_talk4",  "clip_yell1", "clip_yell2"};

// Shows exactly the pose `shown` among `poses` of `part` (a broken clip may lack any of them).
template <std::size_t N>
void showPose(const rt::DisplayObjectPtr& part, const std::array<std::string_view, N>& poses, std::string_view shown) {
    auto* box = part ? part->asContainer() : nullptr;
    if (!box) return;
    for (auto name : poses)
        if (auto pose = box->getChildByName(name)) pose->setVisible(name == shown);
}

// One of two poses with equal chance.
std::string_view either(std::string_view a, std::string_view b) { return rt::Random::global().next() < 0.5 ? a : b; }

}  // namespace

Brigo::Brigo(rt::DisplayObjectPtr modal)
    : _modal(std::move(modal)), _frame(rt::Assets::clip("BrigoScreenClip")), _character(rt::Assets::clip("BrigoClip")) {
    setName("Brigo");
    if (auto body = _character->getChild<rt::DisplayObjectContainer>("clip_body")) {
        for (auto name : {"clip_fly1", "clip_fly2"})
            if (auto fly = body->getChildByName(name)) fly->setVisible(false);
    }
    idlePoses();
    setVisible(false);
    addEventListener(rt::PointerEvent::PRESS, Listener::bind(this, &Brigo::onPress));
    addEventListener(rt::PointerEvent::RELEASE, Listener::bind(this, &Brigo::onRelease));
    addChild(_frame);
    addChild(_character);
    setHalf(false);
    fw::Engine::addTimerCallback(FACE_SECONDS, 0, ArgsCallback::bind(this, &Brigo::onTick));
}

Brigo::~Brigo() { forgetChannel(); }

void Brigo::release() {
    fw::Engine::removeTimerCallback(ArgsCallback::bind(this, &Brigo::onTick));
    fw::Engine::removeTween(static_cast<rt::TweenTarget*>(this));
    _slide = Slide::None;
    _slideCallBack.reset();
    removeEventListener(rt::PointerEvent::PRESS, Listener::bind(this, &Brigo::onPress));
    removeEventListener(rt::PointerEvent::RELEASE, Listener::bind(this, &Brigo::onRelease));
}

double Brigo::windowWidth() const {
    if (const auto* s = stage()) return s->stageWidth();
    return fw::Engine::screenWidth();
}

double Brigo::windowHeight() const {
    if (const auto* s = stage()) return s->stageHeight();
    return fw::Engine::screenHeight();
}

double Brigo::standingY() const {
    const auto look = getBounds(this);
    return windowHeight() - std::max(0.0, look.y + look.height) * scaleY();
}

void Brigo::talk(const rt::Sound& sound, std::int32_t feeling, bool skip, Callback callBack, bool hideAfterTalk,
                 bool isContinue) {
    settleSlide();
    _callBack = std::move(callBack);
    _skip = skip;
    _sound = sound;
    _feeling = feeling;
    _hideAfterTalk = hideAfterTalk;
    setVisible(true);
    if (!isContinue) setY(windowHeight() + height());
    if (_modal) _modal->setVisible(true);
    slideTo(standingY(), Slide::In);
}

void Brigo::talkHidden(const rt::Sound& sound, Callback callBack) {
    // The character is not the hidden talk's: a slide under way goes on and ends the shown
    // talk it belongs to, with that talk's callback.
    if (_slide != Slide::None && !_slideCallBack) _slideCallBack = std::move(_callBack);
    _callBack = std::move(callBack);
    _sound = sound;
    playCurrent(0, true);
}

void Brigo::slideTo(double targetY, Slide kind) {
    // The character moves one way at a time: a new slide replaces one under way.
    fw::Engine::removeTween(static_cast<rt::TweenTarget*>(this));
    _slide = kind;
    ArgsCallback arrived;
    if (kind == Slide::In) arrived = ArgsCallback::bind(this, &Brigo::onArrived);
    if (kind == Slide::Out) arrived = ArgsCallback::bind(this, &Brigo::onSlidOut);
    fw::Engine::addTween(std::static_pointer_cast<Brigo>(shared_from_this()), 0, SLIDE_SECONDS,
                         rt::Value::record({{"y", targetY}}), &fw::Easing::quadIn, arrived);
}

void Brigo::slideOut() { slideTo(windowHeight() + height(), Slide::Out); }

void Brigo::settleSlide() {
    // A shown talk takes the character over: the talk whose slide it cuts short is finished
    // now, as the end of its slide would have finished it, so that its callback is not lost.
    if (_slide == Slide::None) return;
    fw::Engine::removeTween(static_cast<rt::TweenTarget*>(this));
    _slide = Slide::None;
    finishTalk(false, takeSlideCallBack());
}

Brigo::Callback Brigo::takeSlideCallBack() {
    if (!_slideCallBack) return _callBack;
    Callback own = std::move(*_slideCallBack);
    _slideCallBack.reset();
    return own;
}

void Brigo::onArrived(const rt::Value&) {
    _slide = Slide::None;
    if (_slideCallBack) {
        // A hidden talk took the voice during the slide-in: nothing of this talk is left to
        // say, and the hidden voice plays on.
        slideOut();
        return;
    }
    if (!_sound) {
        hide(true);
        return;
    }
    playCurrent(0, false);
}

void Brigo::playCurrent(double fromMs, bool hidden) {
    _talking = true;
    _pausedAt.reset();
    _channel = _sound->play(fromMs, 1, 0);
    // Each sound keeps its own end handling, which acts on whatever is current then; a
    // character dropped meanwhile is left alone.
    std::weak_ptr<rt::DisplayObject> self = weak_from_this();
    _channel.setOnComplete([self, hidden] {
        if (auto me = std::static_pointer_cast<Brigo>(self.lock())) {
            if (hidden)
                me->onHiddenSoundComplete();
            else
                me->onTalkSoundComplete();
        }
    });
}

void Brigo::onTalkSoundComplete() {
    _talking = false;
    if (_channel) _channel.clearOnComplete();
    if (_hideAfterTalk) {
        hide(true);
    } else {
        finishTalk(true, _callBack);
    }
}

void Brigo::onHiddenSoundComplete() {
    _talking = false;
    if (_channel) _channel.clearOnComplete();
    const auto callBack = _callBack;
    callBack();
}

void Brigo::forgetChannel() {
    _talking = false;
    if (!_channel) return;
    _channel.clearOnComplete();
    _channel.stop();
    _channel = rt::SoundChannel();
    _pausedAt.reset();
}

void Brigo::cancelSound() {
    _sound.reset();
    forgetChannel();
}

void Brigo::calcel() {
    cancelSound();
    _slideCallBack.reset();
    slideTo(windowHeight() + height(), Slide::None);
}

void Brigo::hide(bool hasCallback) {
    _sound.reset();
    forgetChannel();
    if (!hasCallback) _slideCallBack.reset();
    slideTo(windowHeight() + height(), hasCallback ? Slide::Out : Slide::None);
}

void Brigo::onSlidOut(const rt::Value&) {
    _slide = Slide::None;
    finishTalk(false, takeSlideCallBack());
}

void Brigo::finishTalk(bool standing, const Callback& callBack) {
    if (_modal) _modal->setVisible(false);
    if (!standing) setVisible(false);
    idlePoses();
    // Copied: the callback may start the next talk, which replaces the current one.
    const auto run = callBack;  // NOLINT(performance-unnecessary-copy-initialization)
    run();
}

void Brigo::setHalf(bool half) {
    _half = half;
    _character->gotoAndStop(half ? 2 : 1);
    _frame->setVisible(half);
}

void Brigo::setLeft() {
    _fraction = 0.25;
    setHorizonalPosition();
}

void Brigo::setCenter() {
    _fraction = 0.5;
    setHorizonalPosition();
}

void Brigo::setRight() {
    _fraction = 0.75;
    setHorizonalPosition();
}

void Brigo::setHorizonalPosition() { setX(windowWidth() * _fraction); }

void Brigo::pause() {
    // A channel that has already ended has nothing to resume; replaying it would run its
    // end handling a second time.
    if (!_channel || !_channel.isPlaying()) return;
    _pausedAt = _channel.position();
    _channel.clearOnComplete();
    _channel.stop();
}

void Brigo::resume() {
    if (!_channel || !_pausedAt || !_sound) return;
    const double from = *_pausedAt;
    playCurrent(from, false);
}

void Brigo::idlePoses() {
    showPose(_character->getChildByName("clip_hat"), HAT, "clip_normal");
    showPose(_character->getChildByName("clip_eyes"), EYES, "clip_normal");
    showPose(_character->getChildByName("clip_beak"), BEAK, "clip_normal");
}

void Brigo::onTick(const rt::Value&) {
    if (!_talking || !_channel) return;
    // The mixer keeps levels as 32-bit floats, so the threshold is compared as one.
    const bool yell = static_cast<float>(_channel.leftPeak()) > static_cast<float>(YELL);
    showPose(
        _character->getChildByName("clip_beak"), BEAK,
        yell ? either("clip_yell1", "clip_yell2") : BEAK[1 + static_cast<std::size_t>(rt::Random::global().below(4))]);
    ++_blinkCount;
    if (_blinkCount % 3 == 0) {
        showPose(_character->getChildByName("clip_eyes"), EYES,
                 _feeling == FEELING_ANGRY ? either("clip_angryBlink1", "clip_angryBlink2")
                                           : either("clip_normalBlink1", "clip_normalBlink2"));
    }
    showPose(_character->getChildByName("clip_hat"), HAT,
             yell ? either("clip_jiggle1", "clip_jiggle2") : std::string_view("clip_normal"));
}

void Brigo::onPress(rt::Event&) { _pressed = true; }

void Brigo::onRelease(rt::Event&) {
    const bool tapped = _pressed;
    _pressed = false;
    if (!tapped || !_skip || !_channel || !_sound) return;
    _channel.clearOnComplete();
    _channel.stop();
    onTalkSoundComplete();
}

}  // namespace platform
