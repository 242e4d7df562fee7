#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "frameworks/core/Callback.h"
#include "frameworks/core/Callbacks.h"
#include "frameworks/core/Easing.h"
#include "frameworks/core/EntryList.h"
#include "frameworks/core/FrameTween.h"
#include "frameworks/core/Message.h"
#include "frameworks/core/NextFrame.h"
#include "frameworks/core/Timer.h"
#include "frameworks/core/Tween.h"

namespace fw {

// A frame loop of its own: a clock in whole ms that each step() advances by the wall time
// since the previous step (scaled, and shortened after an interruption), and ordered
// lists of enter-frame callbacks, next-frame calls, timers, tweens, frame tweens and
// message listeners. Durations at this interface are seconds, truncated to whole ms when
// an entry is made. Callbacks may add and remove entries while a list is being walked.
//
// Callback arguments are described with FrameCallback and ArgsCallback (Callbacks.h).
// An unset callback is not added. Whatever escapes a callback is traced and the walk
// goes on. A dispatcher may be destroyed from one of its own callbacks: its step then
// stops at once. The clock is a 32-bit count of ms and wraps after about 24.8 days;
// timers and tweens go on across the wrap.
class Dispatcher {
public:
    Dispatcher();
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    void addEnterFrameCallback(const FrameCallback& callback);
    void removeEnterFrameCallback(const FrameCallback& callback, bool removeFirstOnly = false);

    void addNextFrameCallback(const ArgsCallback& callback, const rt::Value& callbackArgs = rt::Value());
    void removeNextFrameCallback(const ArgsCallback& callback, bool removeFirstOnly = false);

    // Due `seconds` from now, then every `seconds`; loops <= 0 repeats until removed. A
    // negative delay counts as 0; a timer of delay 0 fires at most once per step.
    void addTimerCallback(double seconds, std::int32_t loops, const ArgsCallback& callback,
                          const rt::Value& callbackArgs = rt::Value());
    void removeTimerCallback(const ArgsCallback& callback, bool removeFirstOnly = false);

    // `args`: a record of property names and end values. The ease defaults to quadratic
    // ease-out. A shared target is kept alive by the tween; a plain pointer is not: the
    // tween of a display object held by shared pointers ends by itself once the object is
    // gone, and for other targets the owner removes the tween (removeTween(this)) first.
    // Callbacks bound to an object's weak pointer (Function::bind) are dropped, traced,
    // once their object is gone.
    void addTween(std::shared_ptr<rt::TweenTarget> target, double delay, double duration, const rt::Value& args,
                  Ease ease = nullptr, const ArgsCallback& callback = ArgsCallback(),
                  const rt::Value& callbackArgs = rt::Value());
    void addTween(rt::TweenTarget* target, double delay, double duration, const rt::Value& args, Ease ease = nullptr,
                  const ArgsCallback& callback = ArgsCallback(), const rt::Value& callbackArgs = rt::Value());
    // Without a record every unfinished tween of the target goes; with one, the properties it
    // names with a value are set to that value and stop moving.
    void removeTween(const rt::TweenTarget* target, const rt::Value& args = rt::Value());
    template <class T>
    void removeTween(const std::shared_ptr<T>& target, const rt::Value& args = rt::Value()) {
        removeTween(static_cast<const rt::TweenTarget*>(target.get()), args);
    }

    // Frames from 1; the ease defaults to linear; loops 0 is endless. Targets as for addTween.
    void addFrameTween(std::shared_ptr<rt::FrameTarget> clip, double delay, double duration, int startFrame = 0,
                       int endFrame = 0, bool bounce = false, std::int32_t loops = 1, Ease ease = nullptr,
                       const ArgsCallback& callback = ArgsCallback(), const rt::Value& callbackArgs = rt::Value());
    void addFrameTween(rt::FrameTarget* clip, double delay, double duration, int startFrame = 0, int endFrame = 0,
                       bool bounce = false, std::int32_t loops = 1, Ease ease = nullptr,
                       const ArgsCallback& callback = ArgsCallback(), const rt::Value& callbackArgs = rt::Value());
    void removeFrameTween(const rt::FrameTarget* clip);
    template <class T>
    void removeFrameTween(const std::shared_ptr<T>& clip) {
        removeFrameTween(static_cast<const rt::FrameTarget*>(clip.get()));
    }

    void addMessageListener(std::int32_t type, const ArgsCallback& callback, std::string_view group = "");
    // Removes the listeners of exactly `group` whose function is `callback` (any when unset)
    // and whose type is `type` (any when Message::NUL).
    void removeMessageListener(std::int32_t type, const ArgsCallback& callback = ArgsCallback(),
                               std::string_view group = "");
    void removeMessageListenerGroup(std::string_view group = "");
    // Calls at once every listener of `type` with `args`.
    void dispatchMessage(std::int32_t type, const rt::Value& args = rt::Value());

    bool pause() const { return _paused; }
    void setPause(bool paused);

    void step();

    double timeScale() const { return _timeScale; }
    // Negative or NaN counts as 0.
    void setTimeScale(double scale);
    std::int32_t time() const { return _scaledTimeMS; }
    // While a timer's callback runs, the time at which that firing was due (before time()
    // when the step came late); at any other moment time().
    std::int32_t firingTime() const { return _firing ? _firingTimeMS : _scaledTimeMS; }
    double deltaTime() const { return _deltaTime; }
    std::int32_t deltaTimeMS() const { return _deltaTimeMS; }
    double interruptionTime() const { return _interruptionTimeMS * 0.001; }
    void setInterruptionTime(double seconds) { _interruptionTimeMS = toMs(seconds); }
    double interruptionDeltaTime() const { return _interruptionDeltaTimeMS * 0.001; }
    void setInterruptionDeltaTime(double seconds) { _interruptionDeltaTimeMS = toMs(seconds); }

    void destroy() {}
    void dump() const;

    // Seconds to whole ms, truncated; NaN gives 0 and the result is kept within 32 bits.
    static std::int32_t toMs(double seconds);
    // The wall clock the dispatchers read, in whole ms.
    static std::int32_t wallTimeMS();

    // Live entries, for inspection.
    std::size_t enterFrameCount() const { return live(_callbacks); }
    std::size_t nextFrameCount() const { return live(_nextFrames); }
    std::size_t timerCount() const { return live(_timers); }
    std::size_t tweenCount() const { return live(_tweens); }
    std::size_t frameTweenCount() const { return live(_frameTweens); }
    std::size_t messageListenerCount() const { return live(_messages); }

    // Makes room so that lists up to these sizes grow without allocating.
    void reserve(std::size_t callbacks, std::size_t timers, std::size_t tweens);

private:
    // The clock value `delay` seconds from now (a negative delay is none).
    std::int32_t startAfter(double delay) const;
    template <class T>
    static std::size_t live(const EntryList<T>& list) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < list.size(); ++i) n += list[i].removed ? 0 : 1;
        return n;
    }
    template <class T, class Fn>
    static void removeMatching(EntryList<T>& list, const Fn& callback, bool removeFirstOnly);
    // Takes out (traced) an entry whose callback's object is gone.
    template <class T, class Fn>
    static bool goneCallback(EntryList<T>& list, const Fn& callback, std::size_t i, const char* what);

    bool walkCallbacks();
    bool walkNextFrames();
    bool walkTimers();
    template <class T>
    bool walkAnimations(EntryList<T>& list);

    EntryList<Callback> _callbacks;
    EntryList<NextFrame> _nextFrames;
    EntryList<Timer> _timers;
    EntryList<Tween> _tweens;
    EntryList<FrameTween> _frameTweens;
    EntryList<Message> _messages;
    double _deltaTime = 0;
    std::int32_t _deltaTimeMS = 0;
    std::int32_t _lastTimeMS = 0;
    std::int32_t _thisTimeMS = 0;
    std::int32_t _scaledTimeMS = 0;
    double _timeScale = 1;
    std::int32_t _interruptionTimeMS = 1000;
    std::int32_t _interruptionDeltaTimeMS = 40;
    bool _paused = false;
    bool _firing = false;
    std::int32_t _firingTimeMS = 0;

    // A flag of each step or dispatch running on this dispatcher, cleared when the
    // dispatcher is destroyed so that they stop without touching it again.
    struct Alive {
        bool alive = true;
        Alive* outer = nullptr;
    };
    class AliveScope;
    bool _stepping = false;
    Alive* _alive = nullptr;
};

}  // namespace fw
