#include "game/sounds/SoundScheduler.h"

#include "frameworks/core/Context.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "frameworks/core/Engine.h"
#include "game/sounds/SoundObject.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/Mixer.h"

namespace game {

namespace {

// How far the map may wander from LEAD_MS before an idle scheduler sets it afresh: more
// than the audio device's block-by-block progress, less than anyone would hear.
constexpr double TOLERANCE_MS = 60;

std::int64_t framesFor(double ms) { return std::llround(ms * rt::Mixer::RATE / 1000.0); }

std::int32_t since(std::int32_t now, std::int32_t then) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(then));
}

}  // namespace

SoundScheduler& SoundScheduler::instance() { return fw::Context::current().get<SoundScheduler>(); }

rt::Mixer& SoundScheduler::mixer() const { return rt::Mixer::current(); }

double SoundScheduler::epochOfFrameZero() {
    const double estimate =
        static_cast<double>(rt::Clock::now().ms) - static_cast<double>(mixer().clock()) * 1000.0 / rt::Mixer::RATE;
    if (_epochMixer != &mixer() || std::fabs(estimate - _epochOfFrameZero) > TOLERANCE_MS) {
        _epochMixer = &mixer();
        _epochOfFrameZero = estimate;
    }
    return _epochOfFrameZero;
}

void SoundScheduler::syncClock() {
    const std::int32_t engineMs = fw::Engine::dispatcher().time();
    if (!_clockStarted) {
        _clockStarted = true;
        _lastEngineMs = engineMs;
    }
    _nowMs += since(engineMs, _lastEngineMs);
    _lastEngineMs = engineMs;
}

std::int64_t SoundScheduler::sigmaOfMs(double ms) const { return framesFor(ms - static_cast<double>(_anchorMs)); }

std::uint64_t SoundScheduler::mixerFrameOf(std::int64_t sigma) const {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, sigma + _offset));
}

void SoundScheduler::anchor() {
    _anchorMs = _nowMs;
    _anchorMixer = &mixer();
    _offset = static_cast<std::int64_t>(mixer().earliestExactFrame()) + framesFor(LEAD_MS);
}

bool SoundScheduler::healthy() const {
    if (_anchorMixer != &mixer()) return false;
    const std::int64_t ahead =
        sigmaOfMs(static_cast<double>(_nowMs)) + _offset - static_cast<std::int64_t>(mixer().earliestExactFrame());
    return std::llabs(ahead - framesFor(LEAD_MS)) <= framesFor(TOLERANCE_MS);
}

std::size_t SoundScheduler::liveCount() const {
    return static_cast<std::size_t>(
        std::count_if(_sounds.begin(), _sounds.end(), [](const auto& s) { return !s->isReleased(); }));
}

void SoundScheduler::stopAll() {
    // Stopping one may release others through nothing but itself; a copy keeps the walk whole.
    std::vector<std::shared_ptr<SoundObject>> all = _sounds;
    for (auto& s : all) s->stopNow();
    compact();
}

std::int64_t SoundScheduler::prepareAdd() {
    syncClock();
    if (liveCount() == 0 && !healthy()) anchor();
    if (_anchorMixer != &mixer()) anchor();
    // Made by a timer that fired late: the delay counts from when it was due.
    fw::Dispatcher& engine = fw::Engine::dispatcher();
    const std::int32_t late =
        std::clamp<std::int32_t>(since(engine.time(), engine.firingTime()), 0, static_cast<std::int32_t>(LEAD_MS));
    return _nowMs - late;
}

void SoundScheduler::keep(const std::shared_ptr<SoundObject>& sound) {
    _sounds.push_back(sound);
    if (!_registered) {
        _registered = true;
        fw::Engine::addEnterFrameCallback(fw::FrameCallback::bind(this, &SoundScheduler::onEnterFrame));
    }
}

void SoundScheduler::add(const std::shared_ptr<SoundObject>& sound) {
    const std::int64_t createdMs = prepareAdd();
    const double delaySeconds = std::isfinite(sound->delay) ? std::max(sound->delay, 0.0) : 0.0;
    sound->_dueMs = createdMs + fw::Dispatcher::toMs(delaySeconds);
    sound->_startSigma = sigmaOfMs(static_cast<double>(createdMs) + delaySeconds * 1000.0);
    keep(sound);
}

void SoundScheduler::addTogether(const std::vector<Placed>& sounds) {
    const std::int64_t createdMs = prepareAdd();
    const std::int64_t base = sigmaOfMs(static_cast<double>(createdMs));
    for (const Placed& p : sounds) {
        if (!p.sound) continue;
        const std::int64_t frames = std::max<std::int64_t>(p.frames, 0);
        // Due in the millisecond its frame falls in; the map's lead keeps that frame unmixed.
        p.sound->_dueMs = createdMs + frames * 1000 / rt::Mixer::RATE;
        p.sound->_startSigma = base + frames;
        keep(p.sound);
    }
}

void SoundScheduler::forget(SoundObject*) {
    // Released sounds are dropped from the list after the walk that may be visiting them.
    if (!_walking) compact();
}

void SoundScheduler::compact() {
    // A stopped sound fading out stays until its fade has ended, so that it is heard of.
    std::erase_if(_sounds, [](const auto& s) { return s->isReleased() && s->ended(); });
    if (_sounds.empty() && _registered) {
        _registered = false;
        fw::Engine::removeEnterFrameCallback(fw::FrameCallback::bind(this, &SoundScheduler::onEnterFrame));
    }
}

void SoundScheduler::onEnterFrame(double) {
    syncClock();
    _walking = true;
    // Sounds made during this walk wait for the next one.
    const std::size_t count = _sounds.size();

    // Every start due now must find its frame unmixed; if one would not, the whole map
    // moves, so that the starts keep their offsets to each other.
    const auto earliest = static_cast<std::int64_t>(mixer().earliestExactFrame());
    std::int64_t shortBy = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const SoundObject& s = *_sounds[i];
        if (s.dueAt(_nowMs)) shortBy = std::max(shortBy, earliest - (s._startSigma + _offset));
    }
    if (shortBy > 0) {
        _offset += shortBy;
        rt::Trace::write("SoundScheduler::onEnterFrame: sound starts moved " + std::to_string(shortBy) +
                         " samples later to stay ahead of the mixer");
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<SoundObject> s = _sounds[i];
        if (s->dueAt(_nowMs)) s->begin(mixerFrameOf(s->_startSigma));
    }
    const std::uint64_t clock = mixer().clock();
    for (std::size_t i = 0; i < count && i < _sounds.size(); ++i) {
        std::shared_ptr<SoundObject> s = _sounds[i];
        s->checkSilence(clock);
    }
    _walking = false;
    compact();
}

}  // namespace game
