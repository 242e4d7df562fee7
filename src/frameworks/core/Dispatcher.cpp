/*
 * Runs a frame loop: step() turns the wall time gone by into an advance of a scaled clock, then
 * walks the enter-frame callbacks, next-frame calls, timers, tweens and frame tweens in that
 * order. Messages are delivered at once by dispatchMessage(), outside that order and even while
 * paused. Entries are marked removed rather than cut out on the spot, so code called from a walk
 * may remove them. As that code may also destroy the dispatcher, each step or dispatch keeps a
 * flag on its own stack and tests it before touching a member again.
 */
#include "frameworks/core/Dispatcher.h"

#include <cmath>
#include <string>
#include <utility>

#include "frameworks/utils/ClassUtil.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"

namespace fw {

TP_REGISTER_CLASS(fw::Dispatcher);
TP_REGISTER_CLASS(fw::Timer);
TP_REGISTER_CLASS(fw::Message);

namespace {

// Converting a double outside the 32-bit range is undefined, so NaN and both ends are settled
// before the cast. NaN goes first, since it fails every comparison. The cast drops the fraction:
// 1999.9 gives 1999 and -1.5 gives -1.
std::int32_t truncToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// Added as unsigned because signed overflow is undefined: 2147483647 + 1 comes out as -2147483648,
// which is how the clock wraps.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Non-owning: the caller keeps the target alive while the entry runs.
template <class T>
std::shared_ptr<T> unowned(T* target) {
    // The aliasing constructor over an empty owner: the result holds the address but no reference
    // count, so it never deletes the target.
    return std::shared_ptr<T>(std::shared_ptr<T>(), target);
}

}  // namespace

// Puts a flag for the running step or dispatch on top of the dispatcher's chain and takes it off
// at the end. A dispatch made from a callback of step() links to the step's flag through outer, so
// the destructor can reach both.
class Dispatcher::AliveScope {
public:
    explicit AliveScope(Dispatcher& d) : _d(d) {
        _flag.outer = d._alive;
        d._alive = &_flag;
    }
    ~AliveScope() {
        // Once the flag is cleared, _d refers to a destroyed dispatcher and must not be written.
        if (_flag.alive) _d._alive = _flag.outer;
    }
    bool alive() const { return _flag.alive; }
    AliveScope(const AliveScope&) = delete;
    AliveScope& operator=(const AliveScope&) = delete;

private:
    Dispatcher& _d;
    Alive _flag;
};

Dispatcher::Dispatcher() : _lastTimeMS(wallTimeMS()) { _thisTimeMS = _lastTimeMS; }

Dispatcher::~Dispatcher() {
    // Clears the flags of all nested steps and dispatches, not just the innermost, so that each
    // one stops as control returns to it.
    for (Alive* a = _alive; a; a = a->outer) a->alive = false;
    // Emptied while the dispatcher is still whole: what the entries hold may call back
    // into it as it goes.
    _callbacks.release();
    _nextFrames.release();
    _timers.release();
    _tweens.release();
    _frameTweens.release();
    _messages.release();
}

std::int32_t Dispatcher::toMs(double seconds) { return truncToInt32(seconds * 1000.0); }

std::int32_t Dispatcher::wallTimeMS() { return static_cast<std::int32_t>(rt::Clock::millisSinceStart()); }

void Dispatcher::reserve(std::size_t callbacks, std::size_t timers, std::size_t tweens) {
    _callbacks.reserve(callbacks);
    _timers.reserve(timers);
    _tweens.reserve(tweens);
}

template <class T, class Fn>
void Dispatcher::removeMatching(EntryList<T>& list, const Fn& callback, bool removeFirstOnly) {
    // Entries already marked are passed over, so removeFirstOnly takes the first one still live.
    // The list is settled only after the loop, when the indices are no longer needed.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].removed || !(list[i].entry._callback == callback)) continue;
        list.markRemoved(i);
        if (removeFirstOnly) break;
    }
    list.settle();
}

// True means that the entry was marked removed and must not be called; the walks then go on to the
// next one.
template <class T, class Fn>
bool Dispatcher::goneCallback(EntryList<T>& list, const Fn& callback, std::size_t i, const char* what) {
    if (!callback.expired()) return false;
    rt::Trace::write(std::string("Dispatcher: the object of ") + what + " is gone; it is removed");
    list.markRemoved(i);
    return true;
}

// ---- enter-frame callbacks, next-frame calls, timers ----

void Dispatcher::addEnterFrameCallback(const FrameCallback& callback) {
    if (!callback) return;
    _callbacks.append(Callback{callback});
}

void Dispatcher::removeEnterFrameCallback(const FrameCallback& callback, bool removeFirstOnly) {
    removeMatching(_callbacks, callback, removeFirstOnly);
}

void Dispatcher::addNextFrameCallback(const ArgsCallback& callback, const rt::Value& callbackArgs) {
    if (!callback) return;
    _nextFrames.append(NextFrame{callback, callbackArgs});
}

void Dispatcher::removeNextFrameCallback(const ArgsCallback& callback, bool removeFirstOnly) {
    removeMatching(_nextFrames, callback, removeFirstOnly);
}

void Dispatcher::addTimerCallback(double seconds, std::int32_t loops, const ArgsCallback& callback,
                                  const rt::Value& callbackArgs) {
    if (!callback) return;
    Timer t;
    t._delayTime = std::max<std::int32_t>(0, toMs(seconds));
    // Counted from the clock as the last step left it: at 5000, a delay of 0.25 s is due at 5250.
    t._triggerTime = wrapAdd(_scaledTimeMS, t._delayTime);
    // Every count of 0 or less becomes -1, the one value walkTimers() takes as endless.
    t._loops = loops <= 0 ? -1 : loops;
    t._loopCount = 0;
    t._callback = callback;
    t._callbackArgs = callbackArgs;
    _timers.append(std::move(t));
}

void Dispatcher::removeTimerCallback(const ArgsCallback& callback, bool removeFirstOnly) {
    removeMatching(_timers, callback, removeFirstOnly);
}

// ---- tweens ----

std::int32_t Dispatcher::startAfter(double delay) const {
    return wrapAdd(_scaledTimeMS, std::max<std::int32_t>(0, toMs(delay)));
}

void Dispatcher::addTween(std::shared_ptr<rt::TweenTarget> target, double delay, double duration, const rt::Value& args,
                          Ease ease, const ArgsCallback& callback, const rt::Value& callbackArgs) {
    const std::int32_t start = startAfter(delay);
    _tweens.appendWith([&](Tween& tween) {
        tween.reset(std::move(target), start, toMs(duration), args, ease, callback, callbackArgs);
    });
}

void Dispatcher::addTween(rt::TweenTarget* target, double delay, double duration, const rt::Value& args, Ease ease,
                          const ArgsCallback& callback, const rt::Value& callbackArgs) {
    addTween(unowned(target), delay, duration, args, ease, callback, callbackArgs);
    // The overload above has just appended the entry, so it is the last one. The watch stands in
    // for the ownership that unowned() leaves out; a null target gets none.
    if (target) _tweens[_tweens.size() - 1].entry.watchTarget(rt::TargetWatch(target->lifetime()));
}

void Dispatcher::removeTween(const rt::TweenTarget* target, const rt::Value& args) {
    if (!target) return;
    // Walked like a step, since setting a property runs the target's code, which may
    // change this list.
    _tweens.walk(false, [&](EntryList<Tween>::Slot& slot, std::size_t i) {
        // A finished tween is running its completion callback: leave it alone.
        if (slot.entry.finished() || slot.entry.clip() != target) return true;
        // Without a record the whole tween goes; with one, removeProps() decides whether the tween
        // is dropped as well.
        if (!args.isRecord() || slot.entry.removeProps(args)) _tweens.markRemoved(i);
        return true;
    });
}

void Dispatcher::addFrameTween(std::shared_ptr<rt::FrameTarget> clip, double delay, double duration, int startFrame,
                               int endFrame, bool bounce, std::int32_t loops, Ease ease, const ArgsCallback& callback,
                               const rt::Value& callbackArgs) {
    const std::int32_t start = startAfter(delay);
    _frameTweens.append(FrameTween(std::move(clip), start, toMs(duration), startFrame, endFrame, bounce, loops, ease,
                                   callback, callbackArgs));
}

void Dispatcher::addFrameTween(rt::FrameTarget* clip, double delay, double duration, int startFrame, int endFrame,
                               bool bounce, std::int32_t loops, Ease ease, const ArgsCallback& callback,
                               const rt::Value& callbackArgs) {
    addFrameTween(unowned(clip), delay, duration, startFrame, endFrame, bounce, loops, ease, callback, callbackArgs);
    if (clip) _frameTweens[_frameTweens.size() - 1].entry.watchTarget(rt::TargetWatch(clip->lifetime()));
}

void Dispatcher::removeFrameTween(const rt::FrameTarget* clip) {
    if (!clip) return;
    for (std::size_t i = 0; i < _frameTweens.size(); ++i) {
        auto& slot = _frameTweens[i];
        // As in removeTween(), a finished tween is left to its completion callback.
        if (slot.removed || slot.entry.finished() || slot.entry.clip() != clip) continue;
        _frameTweens.markRemoved(i);
    }
    _frameTweens.settle();
}

// ---- messages ----

void Dispatcher::addMessageListener(std::int32_t type, const ArgsCallback& callback, std::string_view group) {
    if (!callback) return;
    _messages.append(Message{type, callback, std::string(group)});
}

void Dispatcher::removeMessageListener(std::int32_t type, const ArgsCallback& callback, std::string_view group) {
    for (std::size_t i = 0; i < _messages.size(); ++i) {
        const auto& slot = _messages[i];
        if (slot.removed || slot.entry._group != group) continue;
        if (callback && !(slot.entry._callback == callback)) continue;
        if (type != Message::NUL && slot.entry._type != type) continue;
        _messages.markRemoved(i);
    }
    _messages.settle();
}

void Dispatcher::removeMessageListenerGroup(std::string_view group) {
    // NUL and an unset callback match any type and any function, which leaves the group as the
    // only filter.
    removeMessageListener(Message::NUL, ArgsCallback(), group);
}

void Dispatcher::dispatchMessage(std::int32_t type, const rt::Value& args) {
    AliveScope scope(*this);
    _messages.walk(true, [&](EntryList<Message>::Slot& slot, std::size_t i) {
        // Tested before the type, so a dispatch of one type also clears out listeners of other
        // types whose object is gone.
        if (goneCallback(_messages, slot.entry._callback, i, "a message listener")) return true;
        if (slot.entry._type == type) callGuarded("Dispatcher::dispatchMessage", slot.entry._callback, args);
        return scope.alive();
    });
}

// ---- the step ----

void Dispatcher::setPause(bool paused) {
    // Setting the same state again must change nothing: a repeated setPause(false) would otherwise
    // move _lastTimeMS and lose the time since the last step.
    if (paused == _paused) return;
    // Restarts the measurement, so that the time spent paused is not part of the next step's
    // delta.
    if (!paused) _lastTimeMS = wallTimeMS();
    _paused = paused;
}

// NaN fails the comparison and so ends up as 0 too.
void Dispatcher::setTimeScale(double scale) { _timeScale = (scale > 0) ? scale : 0; }

void Dispatcher::step() {
    // A step from inside one of this dispatcher's own callbacks would walk lists that are
    // being walked; it is left out.
    if (_paused || _stepping) return;
    AliveScope scope(*this);
    _stepping = true;

    _thisTimeMS = wallTimeMS();
    // The unsigned difference stays right when the wall count wraps: from 2147483640 to
    // -2147483646 is 10 ms.
    const std::int32_t raw =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(_thisTimeMS) - static_cast<std::uint32_t>(_lastTimeMS));
    // A gap longer than the interruption time is replaced by the fixed interruption delta, and the
    // scale applies to either. With the defaults and a scale of 0.5, 3000 ms counts as 40 and
    // advances the clock by 20, while 17 ms gives 8.5, truncated to 8. A gap of exactly 1000 still
    // counts in full.
    const double scaled = raw > _interruptionTimeMS ? _interruptionDeltaTimeMS * _timeScale : raw * _timeScale;
    const std::int32_t delta = truncToInt32(scaled);
    // Takes the time read at the start of the step, so that what the callbacks below use up counts
    // towards the next delta.
    _lastTimeMS = _thisTimeMS;
    _deltaTimeMS = delta;
    _deltaTime = delta * 0.001;
    _scaledTimeMS = wrapAdd(_scaledTimeMS, delta);

    // A false result means that the dispatcher is gone: the later walks are skipped, and the
    // return comes before the write to _stepping, which is a member.
    if (!walkCallbacks() || !walkNextFrames() || !walkTimers() || !walkAnimations(_tweens) ||
        !walkAnimations(_frameTweens))
        return;
    _stepping = false;
}

// Each walk returns false when a callback destroyed the dispatcher.

bool Dispatcher::walkCallbacks() {
    // Points at the flag on step()'s stack, which outlives the dispatcher. Reading _alive again
    // after a callback could touch a destroyed object.
    Alive* flag = _alive;
    const double delta = _deltaTime;
    return _callbacks.walk(true, [&](EntryList<Callback>::Slot& slot, std::size_t i) {
        if (goneCallback(_callbacks, slot.entry._callback, i, "an enter-frame callback")) return true;
        callGuarded("Dispatcher::step", slot.entry._callback, delta);
        return flag->alive;
    });
}

bool Dispatcher::walkNextFrames() {
    Alive* flag = _alive;
    const bool ok = _nextFrames.walk(false, [&](EntryList<NextFrame>::Slot& slot, std::size_t i) {
        // A one-time call: taken out before it runs.
        ArgsCallback callback = std::move(slot.entry._callback);
        rt::Value args = std::move(slot.entry._args);
        _nextFrames.markRemoved(i);
        // Whatever nullish value was stored, the callback gets a default-made Value.
        if (args.isNullish()) args = rt::Value();
        callGuarded("Dispatcher::step", callback, args);
        return flag->alive;
    });
    // The list is a member, so it is cleared only if the dispatcher survived the walk.
    if (ok) _nextFrames.clear();
    return ok;
}

// Fires each due timer once for every period that has passed, so a late step catches up. With a
// delay of 100, due at 1000 and the clock at 1250, it fires for 1000, 1100 and 1200 and is next
// due at 1300.
bool Dispatcher::walkTimers() {
    Alive* flag = _alive;
    return _timers.walk(false, [&](EntryList<Timer>::Slot& slot, std::size_t i) {
        Timer& t = slot.entry;
        if (goneCallback(_timers, t._callback, i, "a timer")) return true;
        // The clock is read afresh: a callback may not move it, but stays exact if it does.
        // Due is compared as a difference, so that timers go on across the clock's wrap.
        while (static_cast<std::int32_t>(static_cast<std::uint32_t>(_scaledTimeMS) -
                                         static_cast<std::uint32_t>(t._triggerTime)) >= 0) {
            ++t._loopCount;
            // Without arguments of its own, the callback gets the number of this firing, counting
            // from 1.
            const rt::Value arg = t._callbackArgs.isNullish() ? rt::Value(t._loopCount) : t._callbackArgs;
            const bool outerFiring = _firing;
            const std::int32_t outerTime = _firingTimeMS;
            _firing = true;
            // firingTime() reports this due time during the callback; the former values are put
            // back afterwards, so that it follows the clock again.
            _firingTimeMS = t._triggerTime;
            callGuarded("Dispatcher::step", t._callback, arg);
            // Comes before anything else is read, as the timer and the members went with the
            // dispatcher.
            if (!flag->alive) return false;
            _firing = outerFiring;
            _firingTimeMS = outerTime;
            // The callback may have removed its own timer, which must then not fire again in this
            // catch-up.
            if (slot.removed) break;
            // An endless timer skips the countdown. With 3 loops the count goes to 2, 1 and 0, and
            // the timer is removed after its third firing.
            if (t._loops != -1 && --t._loops < 1) {
                _timers.markRemoved(i);
                break;
            }
            // Advances from the due time, not from the clock, so late steps do not shift the later
            // firings.
            t._triggerTime = wrapAdd(t._triggerTime, t._delayTime);
            // With no delay the due time never moves past the clock, and the loop would not end.
            if (t._delayTime == 0) break;
        }
        return true;
    });
}

// The target's own code runs inside a tween's step; a tween whose target fails is dropped.
template <class T>
bool Dispatcher::walkAnimations(EntryList<T>& list) {
    Alive* flag = _alive;
    const std::int32_t now = _scaledTimeMS;
    // Inlined into the walk: for ten thousand tweens a call frame each is a good share.
    return list.walk(
        false, [&](typename EntryList<T>::Slot & slot, std::size_t i) __attribute__((always_inline)) {
            // Starts as true so that a step() that throws leaves it set, and the tween is removed
            // below.
            bool done = true;
            try {
                done = slot.entry.step(now);
            } catch (const std::exception& e) {
                rt::Trace::write(std::string("Dispatcher::step: tween target failed: ") + e.what());
            } catch (...) {
                rt::Trace::write("Dispatcher::step: tween target failed");
            }
            // The list belongs to the dispatcher, so the flag is tested before marking anything in
            // it.
            if (!flag->alive) return false;
            if (done) list.markRemoved(i);
            return true;
        });
}

void Dispatcher::dump() const {
    rt::Trace::write("Dispatcher::dump");
    rt::Trace::write("  EnterFrameCallbacks:");
    std::size_t n = 0;
    for (std::size_t i = 0; i < _callbacks.size(); ++i) {
        if (_callbacks[i].removed) continue;
        // The number counts live entries only, so it can differ from the index in the list.
        rt::Trace::write("    callback " + std::to_string(++n));
    }
}

}  // namespace fw
