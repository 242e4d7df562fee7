#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/core/Function.h"
#include "runtime/sound/Sound.h"
#include "runtime/sound/SoundChannel.h"

namespace game {

class SoundScheduler;

// One scheduled animal sound: after its delay it plays its recording `loops` times in a
// row to one ear or both, then calls its callback once and is released. Each one can be
// paused, resumed and stopped on its own. Made by SoundManager::playSound, which keeps it
// alive until it is released; whoever holds it after that holds an object that does
// nothing.
//
// Its start lands on the exact sample frame its delay names: sounds scheduled together,
// or from a timer that fires late, keep their offsets to the sample. A sound to one ear is a
// presentation to the mixer (SoundBus::Presentation); one to both ears is a main sound.
//
// It keeps what was heard of it: where it began, how many frames played and how many of
// them a main sound played along. Once its last sample has been mixed it is ended and
// writes "SoundObject::end side=L|R|C symbol=... frame=N played=K" to the trace: the mixer
// frame just past its last sample and the frames it played, all its playbacks together.
class SoundObject : public std::enable_shared_from_this<SoundObject> {
public:
    using Callback = rt::Function<void()>;

    // `silentMs`: for a recording that is missing, how long the silence that stands in for
    // it lasts per repetition.
    SoundObject(double delay, double duration, std::int32_t animalIndex, std::int32_t side, Callback callback,
                rt::Sound sound, std::string symbol, std::int32_t loops, double silentMs = 0);
    ~SoundObject();
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;

    // Seconds from creation to the start.
    double delay;
    // The presentation length asked for, ms; playback runs to the end of the recording.
    double duration;
    // Below 1 plays once.
    std::int32_t loops = 1;
    std::int32_t animalIndex;
    std::int32_t side;
    Callback callback;
    // None until the delay has passed.
    rt::SoundChannel soundChannel;
    rt::Sound sound;

    // A playing sound stops and remembers where it was (a repeated one starts again from
    // the beginning); a sound still waiting for its delay is left alone.
    void pause();
    // Plays a paused sound on from where it was, keeping its offset to the other sounds.
    void resume();
    // Releases without calling the callback; a playing sound fades out over 30 ms (and is
    // ended when the fade is), a waiting one never starts.
    void stop();
    // The same, cut off at once (the game's end).
    void stopNow();

    // Called once the sound has ended, however it ended.
    Callback onEnded;
    bool ended() const { return _ended; }
    // What was heard of it, final once ended: the mixer frame of its first sample and the
    // same moment in milliseconds since the Unix epoch (none if it never sounded), the
    // frames it played, and the frames of them during which a main sound played too.
    std::optional<std::uint64_t> onsetFrame() const { return _onsetFrame; }
    std::optional<double> onsetTime() const;
    std::uint64_t framesPlayed() const { return _playedTotal; }
    std::uint64_t framesOverlapped() const { return _overlapTotal; }
    // What it plays, all its repeats, when nothing stops it.
    std::uint64_t wholeFrames() const { return _wholeFrames; }
    // The mixer frame its first sample is placed at, known as soon as it has begun (before
    // that frame is mixed).
    std::optional<std::uint64_t> firstFrame() const { return _firstFrame; }

    bool isWaiting() const { return _phase == Phase::Waiting; }
    bool isPlaying() const { return _phase == Phase::Playing || _phase == Phase::Resuming; }
    bool isPaused() const { return _phase == Phase::Paused; }
    bool isReleased() const { return _phase == Phase::Released; }
    // A silence standing in for a missing recording: there was nothing to hear of it.
    bool isStandIn() const { return _silent; }
    // The recording's asset symbol.
    const std::string& symbol() const { return _symbol; }
    // Where a paused playback goes on, ms into the recording.
    std::int32_t channelPosition() const { return _channelPosition; }

private:
    friend class SoundScheduler;
    enum class Phase { Waiting, Playing, Paused, Resuming, Released };

    // --- for the scheduler ---
    bool dueAt(std::int64_t nowMs) const;
    // Starts the playback whose start is due with its first sample at `mixerFrame`.
    void begin(std::uint64_t mixerFrame);
    // Ends a stand-in silence whose length has been mixed.
    void checkSilence(std::uint64_t mixerClock);

    void onChannelComplete();
    void complete();
    void release();
    // Adds the playback just ended (or stopped) to what was heard.
    void countSegment(const rt::SoundChannel& channel);
    void finish(std::uint64_t endFrame);
    std::uint64_t playedInSegment() const;
    std::uint64_t recordingFrames() const;

    Phase _phase = Phase::Waiting;
    std::string _symbol;
    bool _silent = false;
    std::uint64_t _silentFrames = 0;
    std::uint64_t _wholeFrames = 0;
    std::int32_t _channelPosition = 0;

    // On the scheduler's clock: when the delay runs out (whole ms, as a timer would), and
    // the schedule frame of the next start.
    std::int64_t _dueMs = 0;
    std::int64_t _startSigma = 0;
    // The playback under way: its schedule frame, the recording frame it began at, how
    // many frames it plays in all, and the mixer frame of a stand-in silence's start.
    std::int64_t _segmentSigma = 0;
    std::uint64_t _segmentFrom = 0;
    std::uint64_t _segmentFrames = 0;
    std::uint64_t _silenceStart = 0;
    // A paused playback: where it goes on in the recording and on the schedule.
    std::uint64_t _resumeFrom = 0;
    std::int64_t _resumeSigma = 0;

    // What was heard.
    bool _begun = false;
    bool _ended = false;
    std::optional<std::uint64_t> _onsetFrame;
    std::optional<std::uint64_t> _firstFrame;
    // The epoch time of mixer frame 0, ms, as the clocks stood when it began.
    double _epochOfFrameZero = 0;
    std::uint64_t _playedTotal = 0, _overlapTotal = 0;
    std::uint64_t _lastEnd = 0;
    // A stopped playback still fading out.
    rt::SoundChannel _fading;
};

using SoundObjectPtr = std::shared_ptr<SoundObject>;

}  // namespace game
