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
    SoundBus bus = SoundBus::Main;

    std::atomic<std::uint64_t> played{0};  // frames played, all repetitions together
    // Frames of a presentation during which a main sound played too.
    std::atomic<std::uint64_t> overlapped{0};
    // The mixer frame just past its last sample, once it has ended having started.
    std::atomic<std::uint64_t> endedAt{NOT_STARTED};
    std::atomic<float> leftPeak{0};
    std::atomic<float> rightPeak{0};
    std::atomic<std::uint64_t> startedAt{NOT_STARTED};

    bool stopped = false;
    // Fading out to a stop: audible until the fade ends, and then no completion.
    bool fading = false;
    bool finished = false;
    std::uint64_t playedAtEnd = 0;
    Function<void()> onComplete;
    // Called once the playback has ended in the mixer, however it ended.
    Function<void()> onEnd;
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
    // Fades out over Mixer::FADE_FRAMES so that its last sample is just before mixer frame
    // `endFrame` (sooner when less is left); no completion notice either. A frame the
    // mixer has already passed makes the fade as short as it has to be.
    void fadeOutBy(std::uint64_t endFrame);
    // Called once on the main thread (Mixer::pump) after the last sample has been mixed.
    void setOnComplete(Function<void()> callback);
    // Drops the completion and the end callbacks.
    void clearOnComplete();
    // Called once on the main thread when the playback has ended: complete, stopped or faded.
    void setOnEnd(Function<void()> callback);

    // Neither complete nor stopped.
    bool isPlaying() const { return _state && !_state->stopped && !_state->finished; }
    // The mixer frame of the first sample, or NOT_STARTED while it waits.
    std::uint64_t startedAtFrame() const;
    // Once ended (its end notice delivered): the frame just past its last sample
    // (NOT_STARTED when it never sounded), the frames it played, and for a presentation
    // the frames a main sound played along.
    bool ended() const { return _state && _state->finished; }
    std::uint64_t endedAtFrame() const;
    std::uint64_t framesPlayed() const { return _state ? playedFrames() : 0; }
    std::uint64_t framesOverlapped() const;

    bool operator==(const SoundChannel& o) const { return _state == o._state; }

private:
    std::uint64_t playedFrames() const;
    std::shared_ptr<detail::ChannelState> _state;
};

}  // namespace rt
