/*
 * Moves a target's properties by one shared curve value per step. reset() records the end values,
 * the first due step reads the begin values, and refreshLanes() then decides whether later steps
 * can write the numbers directly or must go through the target's setters. The inline step()
 * handles the frames between with lanes and leaves the start, the end, a lost target and tweens
 * without lanes to stepFully(). recycle() empties an entry so that reset() can fill it again.
 */
#include "frameworks/core/Tween.h"

#include <algorithm>
#include <utility>

#include "frameworks/core/Easing.h"
#include "frameworks/utils/ClassUtil.h"
#include "runtime/display/DisplayObject.h"

namespace fw {

TP_REGISTER_CLASS(fw::Tween);

Tween::Tween(std::shared_ptr<rt::TweenTarget> clip, std::int32_t startTime, std::int32_t duration,
             const rt::Value& args, Ease ease, const ArgsCallback& callback, const rt::Value& callbackArgs) {
    reset(std::move(clip), startTime, duration, args, ease, callback, callbackArgs);
}

void Tween::reset(std::shared_ptr<rt::TweenTarget> clip, std::int32_t startTime, std::int32_t duration,
                  const rt::Value& args, Ease ease, const ArgsCallback& callback, const rt::Value& callbackArgs) {
    _clip = std::move(clip);
    // Clears any earlier watch, so watchTarget() has to be called after this.
    _watch = {};
    _startTime = startTime;
    _duration = std::max<std::int32_t>(0, duration);
    _tween = ease ? ease : &Easing::quadOut;
    _callback = callback;
    _callbackArgs = callbackArgs;
    _time = 0;
    _started = _finished = false;
    _laneCount = -1;
    _props.clear();
    if (!args.isRecord()) return;
    const rt::Record& record = args.asRecord();
    _props.reserve(record.size());
    for (const auto& [name, value] : record) _props.push_back(TweenProp{name, 0, value.toNumber(), 0});
}

void Tween::recycle() {
    // Let go last, with this entry already plain: their destructors may run program code.
    std::shared_ptr<rt::TweenTarget> clip = std::move(_clip);
    ArgsCallback callback = std::move(_callback);
    rt::Value args = std::move(_callbackArgs);
    // A moved-from callback or value need not be empty, so the members are set outright.
    _clip = nullptr;
    _callback = nullptr;
    _callbackArgs = rt::Value();
    _watch = {};
    _finished = true;
    _laneCount = -1;
}

bool Tween::stepFully(std::int32_t now) {
    if (_finished) return true;
    if (_watch.gone()) {
        rt::Trace::write("Tween: its target is gone; the tween ends without its callback");
        _finished = true;
        _laneCount = -1;
        return true;
    }
    std::int32_t elapsed = elapsedAt(now);
    if (elapsed < 0) return false;
    // Begin values are read at the first due step, not at reset, so a tween with a later start
    // sets out from wherever its target is by then.
    if (!_started) {
        _started = true;
        for (TweenProp& p : _props) {
            p.begin = _clip ? _clip->getTweenProperty(p.name) : 0;
            p.change = p.end - p.begin;
            p.id = _clip ? _clip->tweenPropertyId(p.name) : -1;
        }
        refreshLanes();
    }
    if (elapsed > _duration) elapsed = _duration;
    _time = elapsed;
    if (_clip) {
        // Every ease is begin + change * curve(time): the curve is found once for all.
        const double curve = _duration == 0 ? 1 : curveAt(elapsed);
        // A zero duration would divide by zero in the eases, so it writes the end values as they
        // are. Otherwise, from 10 to 30 with quadOut over 200 ms, 100 ms gives a curve of 0.75 and
        // a value of 25.
        if (_laneCount >= 0 && _duration != 0) {
            writeLanes(curve);
        } else {
            for (const TweenProp& p : _props) {
                double v = _duration == 0 ? p.end : p.begin + p.change * curve;
                if (p.id >= 0)
                    _clip->setTweenPropertyById(p.id, v);
                else
                    _clip->setTweenProperty(p.name, v);
            }
        }
    }
    if (elapsed < _duration) return false;

    _finished = true;
    _laneCount = -1;
    // Moved out first: the callback may end the list this tween lives in.
    ArgsCallback callback = std::move(_callback);
    rt::Value args = _callbackArgs.isNullish() ? rt::Value() : std::move(_callbackArgs);
    callGuarded("Tween::step", callback, args);
    return true;
}

bool Tween::removeProps(const rt::Value& args) {
    if (args.isRecord()) {
        const rt::Record& record = args.asRecord();
        for (const auto& field : record) {
            // The lambda names the field, not the binding: clang 14 cannot capture bindings.
            const auto& [name, value] = field;
            if (value.isNullish()) continue;
            const std::string& wanted = field.first;
            auto it = std::find_if(_props.begin(), _props.end(), [&](const TweenProp& p) { return p.name == wanted; });
            // A name this tween does not move is passed over, without a write to the target.
            if (it == _props.end()) continue;
            double v = value.toNumber();
            _props.erase(it);
            if (_clip) _clip->setTweenProperty(name, v);
        }
        // Lanes are copies of the props, so without this a removed property would go on moving.
        // Before the start there are none; the first due step builds them.
        if (_started) refreshLanes();
    }
    return _props.empty();
}

// A field left out here would stay behind with the wrong tween when the list closes gaps.
void Tween::swapWith(Tween& other) noexcept {
    using std::swap;
    swap(_clip, other._clip);
    swap(_watch, other._watch);
    swap(_tween, other._tween);
    swap(_startTime, other._startTime);
    swap(_duration, other._duration);
    swap(_time, other._time);
    swap(_started, other._started);
    swap(_finished, other._finished);
    swap(_laneCount, other._laneCount);
    swap(_displayTarget, other._displayTarget);
    swap(_lanes, other._lanes);
    swap(_props, other._props);
    swap(_callback, other._callback);
    swap(_callbackArgs, other._callbackArgs);
}

// All or nothing: one property without a slot, or more than kLanes of them, leaves the count at -1
// and the whole tween to the setters. No properties gives a count of 0, which still runs the
// clock.
void Tween::refreshLanes() {
    _laneCount = -1;
    _displayTarget = false;
    if (!_clip || _props.size() > static_cast<std::size_t>(kLanes)) return;
    for (std::size_t i = 0; i < _props.size(); ++i) {
        const TweenProp& p = _props[i];
        double* slot = p.id >= 0 ? _clip->tweenPropertySlot(p.id) : nullptr;
        if (!slot) return;
        _lanes[i] = Lane{slot, p.begin, p.change};
    }
    _laneCount = static_cast<std::int8_t>(_props.size());
    // Found once here, so that writeLanes() can cast statically on each step.
    _displayTarget = dynamic_cast<rt::DisplayObject*>(_clip.get()) != nullptr;
}

}  // namespace fw
