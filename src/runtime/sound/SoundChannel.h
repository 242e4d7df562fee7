#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "runtime/core/Function.h"
#include "runtime/sound/Sound.h"

namespace rt {

class Mixer;

namespace detail {

// One playback, shared between its channel handles and the mixer. The audio thread writes
// only the atomics; everything else belongs to the main thread.
struct ChannelState {
    static constexpr std::uint64_t NOT_STARTED = std::numeric_limits<std::uint64_t>::max();

    Mixer* mixer = nullptr;
    Sound sound;               // keeps the samples alive while the audio thread reads them
    std::uint64_t offset = 0;  // first frame of every repetition
    int loops = 1;
    double pan = 0;

    std::atomic<std::uint64_t> played{0};  // frames played, all repetitions together
    std::atomic<float> leftPeak{0};
    std::atomic<float> rightPeak{0};
    std::atomic<std::uint64_t> startedAt{NOT_STARTED};

    bool stopped = false;
    bool finished = false;
    std::uint64_t playedAtEnd = 0;
    Function<void()> onComplete;
};

}  // namespace detail

// A playback of a sound. Copies are handles of the same playback; a default-made channel
// is none and does nothing. Main thread only.
class SoundChannel {
public:
    SoundChannel() = default;
    explicit SoundChannel(std::shared_ptr<detail::ChannelState> state) : _state(std::move(state)) {}

    explicit operator bool() const { return static_cast<bool>(_state); }

    // Milliseconds into the recording; frozen by stop(), at the end once complete.
    double position() const;
    // Peak level (0 to 1) of this playback in the left or right output over the most
    // recently mixed block; 0 once it has ended.
    double leftPeak() const;
    double rightPeak() const;
    double pan() const { return _state ? _state->pan : 0; }

    // Stops at once; the completion notice is not delivered.
    void stop();
    // Called once on the main thread (Mixer::pump) after the last sample has been mixed.
    void setOnComplete(Function<void()> callback);
    void clearOnComplete();

    // Neither complete nor stopped.
    bool isPlaying() const { return _state && !_state->stopped && !_state->finished; }
    // The mixer frame of the first sample, or NOT_STARTED while it waits.
    std::uint64_t startedAtFrame() const;

    bool operator==(const SoundChannel& o) const { return _state == o._state; }

private:
    std::uint64_t playedFrames() const;
    std::shared_ptr<detail::ChannelState> _state;
};

}  // namespace rt
