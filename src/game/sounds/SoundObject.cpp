/*
 * Carries one scheduled sound from waiting, through playing and any pauses, to its release. Each
 * start or resume opens a segment on a new mixer channel, and when a segment ends its frames are
 * added to running totals. A sound without audio data has no channel and is timed against the
 * mixer's clock instead. Two notices are kept apart: `callback` runs only when the sound
 * completes, while `onEnded` runs once, also after a stop.
 */
#include "game/sounds/SoundObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frameworks/utils/Formatter.h"
#include "game/sounds/SoundManager.h"
#include "game/sounds/SoundScheduler.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/Mixer.h"

namespace game {

namespace {

double panOf(std::int32_t side) {
    if (side == SoundManager::SIDE_LEFT) return -1;
    if (side == SoundManager::SIDE_RIGHT) return 1;
    return 0;
}

double msOf(std::uint64_t frames) { return static_cast<double>(frames) * 1000.0 / rt::Mixer::RATE; }

const char* sideName(std::int32_t side) {
    return side == SoundManager::SIDE_LEFT ? "L" : side == SoundManager::SIDE_RIGHT ? "R" : "C";
}

}  // namespace

SoundObject::SoundObject(double delaySeconds, double durationMs, std::int32_t code, std::int32_t soundSide,
                         Callback onDone, rt::Sound recording, std::string symbolName, std::int32_t repeats,
                         double silentMs)
    : delay(delaySeconds),
      duration(durationMs),
      loops(repeats),
      animalIndex(code),
      side(soundSide),
      callback(std::move(onDone)),
      sound(std::move(recording)),
      _symbol(std::move(symbolName)) {
    // Noted once, because release empties `sound` and emptiness would then no longer tell silence
    // from a real recording.
    _silent = sound.empty();
    if (_silent) _silentFrames = rt::Mixer::framesForMs(silentMs);
    // Kept apart: the recording is let go once the sound is over.
    _wholeFrames = recordingFrames() * static_cast<std::uint64_t>(std::max<std::int32_t>(loops, 1));
    rt::Trace::write("    SoundObject. delay: " + fw::Formatter::plainText(delay) +
                     ", duration: " + fw::Formatter::plainText(duration) + ", side: " + std::to_string(side) +
                     ", length: " + fw::Formatter::plainText(sound.length()) + ", loops: " + std::to_string(loops) +
                     ", class: " + _symbol);
}

// The handler is bound to this object, so it must not stay behind on a channel that outlives it.
SoundObject::~SoundObject() { soundChannel.clearOnComplete(); }

std::uint64_t SoundObject::recordingFrames() const { return _silent ? _silentFrames : sound.frames(); }

bool SoundObject::dueAt(std::int64_t nowMs) const {
    // A resumed sound is due at once, whatever the time; a playing, paused or released one is not
    // due at all.
    if (_phase == Phase::Resuming) return true;
    return _phase == Phase::Waiting && nowMs >= _dueMs;
}

void SoundObject::begin(std::uint64_t mixerFrame) {
    const bool fromStart = _phase == Phase::Waiting;
    const std::int32_t repeats = std::max<std::int32_t>(loops, 1);
    _segmentSigma = _startSigma;
    // Clamped so that the subtraction below cannot wrap round: the counts are unsigned.
    _segmentFrom = fromStart ? 0 : std::min(_resumeFrom, recordingFrames());
    // Every repetition starts at the position a playback began from.
    _segmentFrames = (recordingFrames() - _segmentFrom) * static_cast<std::uint64_t>(repeats);
    _phase = Phase::Playing;
    // Set on the first start only; a resume keeps the original first frame and epoch.
    if (fromStart) {
        _begun = true;
        _firstFrame = mixerFrame;
        _lastEnd = mixerFrame;
        _epochOfFrameZero = SoundScheduler::instance().epochOfFrameZero();
        rt::Trace::write("SoundObject::begin side=" + std::string(sideName(side)) + " symbol=" + _symbol +
                         " frame=" + std::to_string(mixerFrame));
    }
    // Silence opens no channel; checkSilence ends it by the clock.
    if (_silent) {
        _silenceStart = mixerFrame;
        return;
    }
    const rt::SoundBus bus = side == SoundManager::SIDE_LEFT || side == SoundManager::SIDE_RIGHT
                                 ? rt::SoundBus::Presentation
                                 : rt::SoundBus::Main;
    soundChannel = sound.playAt(mixerFrame, msOf(_segmentFrom), repeats, panOf(side), bus);
    soundChannel.setOnComplete(Callback::bind(this, &SoundObject::onChannelComplete));
}

// Milliseconds on the epoch's scale. Empty until countSegment has recorded a start, which happens
// when a segment is paused or ends, not while it first plays.
std::optional<double> SoundObject::onsetTime() const {
    if (!_onsetFrame) return std::nullopt;
    return _epochOfFrameZero + msOf(*_onsetFrame);
}

// To be called once for each segment, after its channel has stopped, since the counts are added to
// the totals.
void SoundObject::countSegment(const rt::SoundChannel& channel) {
    const std::uint64_t played = channel.framesPlayed();
    if (played == 0) return;
    // The first segment that was really heard sets the onset; later ones leave it alone.
    if (!_onsetFrame && channel.startedAtFrame() != rt::detail::ChannelState::NOT_STARTED)
        _onsetFrame = channel.startedAtFrame();
    _playedTotal += played;
    _overlapTotal += channel.framesOverlapped();
    const std::uint64_t end = channel.endedAtFrame();
    _lastEnd = end != rt::detail::ChannelState::NOT_STARTED ? end : channel.startedAtFrame() + played;
}

void SoundObject::finish(std::uint64_t endFrame) {
    // Several paths lead here, and this guard lets `onEnded` run only for the first.
    if (_ended) return;
    _ended = true;
    if (_begun)
        rt::Trace::write("SoundObject::end side=" + std::string(sideName(side)) + " symbol=" + _symbol +
                         " frame=" + std::to_string(endFrame) + " played=" + std::to_string(_playedTotal));
    // Moved out before the call, so the handler may replace or clear `onEnded` without destroying
    // itself while it runs.
    Callback ended = std::move(onEnded);
    onEnded = {};
    if (ended) ended();
}

std::uint64_t SoundObject::playedInSegment() const {
    const std::uint64_t clock = SoundScheduler::instance().mixer().clock();
    // A channel that has not started, or starts ahead of the clock, counts as 0. Past the end the
    // count stays at the segment's length: started at 1000 with 500 frames, a clock of 1600 gives
    // 500.
    const std::uint64_t started = _silent ? _silenceStart : soundChannel.startedAtFrame();
    if (started == rt::detail::ChannelState::NOT_STARTED || clock <= started) return 0;
    return std::min(clock - started, _segmentFrames);
}

void SoundObject::checkSilence(std::uint64_t mixerClock) {
    if (_phase != Phase::Playing || !_silent) return;
    if (mixerClock >= _silenceStart + _segmentFrames) {
        // A stand-in for a missing recording: nothing was heard of it.
        _lastEnd = _silenceStart + _segmentFrames;
        complete();
    }
}

void SoundObject::pause() {
    // Resumed but not yet started again: it stays where it was.
    if (_phase == Phase::Resuming) _phase = Phase::Paused;
    if (_phase != Phase::Playing) return;
    // Read before the channel is stopped, while it still belongs to the running segment.
    const std::uint64_t played = playedInSegment();
    // A repeated playback starts again from the beginning with all its repeats.
    _resumeFrom = loops == 1 ? _segmentFrom + played : 0;
    // A single playback begun at frame 200 and paused 300 frames later resumes at 500. The
    // schedule position moves on by 300 as well, and does so for repeated sounds too.
    _resumeSigma = _segmentSigma + static_cast<std::int64_t>(played);
    _channelPosition = static_cast<std::int32_t>(msOf(_resumeFrom));
    // Cleared before the stop, so that pausing is not taken for completion.
    soundChannel.clearOnComplete();
    soundChannel.stop();
    countSegment(soundChannel);
    _phase = Phase::Paused;
}

void SoundObject::resume() {
    if (_phase != Phase::Paused) return;
    // Started by the scheduler's next step, at the frame where the pause left it on the
    // schedule, so that the sounds still waiting keep their offsets to it.
    _startSigma = _resumeSigma;
    _phase = Phase::Resuming;
}

void SoundObject::stop() {
    if (_phase == Phase::Released) return;
    // Only a channel that is sounding needs a fade; a waiting, paused or silent sound ends at once
    // through stopNow.
    if (_phase == Phase::Playing && soundChannel && soundChannel.isPlaying()) {
        // Faded out from the first frame the mixer is sure to meet; ended when the fade is.
        _fading = soundChannel;
        _fading.clearOnComplete();
        // A weak pointer, so the fade does not keep the object alive; if it is gone by then,
        // nothing is counted or reported.
        const std::weak_ptr<SoundObject> self = weak_from_this();
        _fading.setOnEnd([self] {
            auto me = self.lock();
            if (!me) return;
            rt::SoundChannel channel = std::exchange(me->_fading, {});
            me->countSegment(channel);
            me->finish(me->_lastEnd);
        });
        _fading.fadeOutBy(SoundScheduler::instance().mixer().earliestExactFrame() + rt::Mixer::FADE_FRAMES);
        // The channel now belongs to `_fading`. Letting go of it here keeps release from touching
        // the fade, and release also drops `callback`, so a stopped sound never reports
        // completion.
        soundChannel = {};
        release();
        return;
    }
    stopNow();
}

void SoundObject::stopNow() {
    // A stop may have left a fade running on an already released sound; it is cut here and its
    // frames are counted.
    if (_fading) {
        _fading.clearOnComplete();
        _fading.stop();
        rt::SoundChannel channel = std::exchange(_fading, {});
        countSegment(channel);
    }
    if (_phase != Phase::Released && _phase == Phase::Playing) {
        soundChannel.clearOnComplete();
        soundChannel.stop();
        if (!_silent) countSegment(soundChannel);
    }
    release();
    finish(_lastEnd);
}

void SoundObject::onChannelComplete() { complete(); }

void SoundObject::complete() {
    if (_phase != Phase::Playing) return;
    // Holds the object through the handlers below, either of which may drop the last outside
    // reference to it.
    std::shared_ptr<SoundObject> self = weak_from_this().lock();
    if (!_silent) countSegment(soundChannel);
    // Taken out before finish, so that a handler which releases the sound cannot discard the
    // completion notice. The order is `onEnded`, then `callback`, then release.
    Callback done = std::move(callback);
    callback = {};
    finish(_lastEnd);
    if (done) done();
    release();
}

void SoundObject::release() {
    if (_phase == Phase::Released) return;
    // Set before the clearing, so a call that comes back in from it returns at the check above.
    // The totals and `_lastEnd` are kept, as finish may still need them when a fade ends.
    _phase = Phase::Released;
    soundChannel.clearOnComplete();
    callback = {};
    sound = {};
    soundChannel = {};
    SoundScheduler::instance().forget(this);
}

}  // namespace game
