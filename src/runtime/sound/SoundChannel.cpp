/*
 * Answers questions about one playback from the state its handles share with the mixer, and passes
 * stops and fades on to that mixer. The audio thread's counters are read as relaxed atomics, each
 * on its own, while the flags and callbacks are plain main-thread fields. An empty handle reads as
 * zero or NOT_STARTED, and its actions do nothing.
 */
#include "runtime/sound/SoundChannel.h"

#include <algorithm>

#include "runtime/sound/Mixer.h"

namespace rt {

std::uint64_t SoundChannel::playedFrames() const {
    // Callers must have checked _state. Once ended, the saved count is used, so the position stays
    // put whatever the live counter does.
    if (_state->stopped || _state->finished) return _state->playedAtEnd;
    return _state->played.load(std::memory_order_relaxed);
}

double SoundChannel::position() const {
    if (!_state) return 0;
    const std::uint64_t frames = _state->sound.frames();
    const std::uint64_t offset = std::min(_state->offset, frames);
    const std::uint64_t span = frames - offset;
    const std::uint64_t played = playedFrames();
    std::uint64_t at = offset;
    if (span > 0) {
        const std::uint64_t total = span * static_cast<std::uint64_t>(_state->loops);
        // With 1000 frames, offset 200 and two loops, the span is 800 and the total 1600: 900
        // played gives 200 + 100 = 300. At 1600 the remainder would wrap to the offset, so the end
        // is returned instead.
        at = played >= total ? frames : offset + played % span;
    }
    return static_cast<double>(at) * 1000.0 / Sound::RATE;
}

double SoundChannel::leftPeak() const { return isPlaying() ? _state->leftPeak.load(std::memory_order_relaxed) : 0.0; }

double SoundChannel::rightPeak() const { return isPlaying() ? _state->rightPeak.load(std::memory_order_relaxed) : 0.0; }

void SoundChannel::stop() {
    if (isPlaying() && _state->mixer) _state->mixer->stop(_state);
}

void SoundChannel::fadeOutBy(std::uint64_t endFrame) {
    // A playback already fading is left alone, so a later call cannot move its end.
    if (isPlaying() && !_state->fading && _state->mixer) _state->mixer->fadeOut(_state, endFrame);
}

void SoundChannel::setOnEnd(Function<void()> callback) {
    if (_state) _state->onEnd = std::move(callback);
}

std::uint64_t SoundChannel::endedAtFrame() const {
    return _state ? _state->endedAt.load(std::memory_order_relaxed) : detail::ChannelState::NOT_STARTED;
}

std::uint64_t SoundChannel::framesOverlapped() const {
    return _state ? _state->overlapped.load(std::memory_order_relaxed) : 0;
}

void SoundChannel::setOnComplete(Function<void()> callback) {
    if (_state) _state->onComplete = std::move(callback);
}

void SoundChannel::clearOnComplete() {
    if (_state) {
        _state->onComplete = {};
        _state->onEnd = {};
    }
}

std::uint64_t SoundChannel::startedAtFrame() const {
    return _state ? _state->startedAt.load(std::memory_order_relaxed) : detail::ChannelState::NOT_STARTED;
}

}  // namespace rt
