#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace rt {
class Mixer;
}

namespace fw {
class Context;
}

namespace game {

class SoundObject;

// Counts the delays of every SoundObject on the frame loop's clock, so that they stand
// still while the loop is paused, and starts each sound whose delay has run out on the
// mixer's sample clock at the exact frame its delay names.
//
// Schedule times map to mixer frames one to one, LEAD_MS ahead of what is being mixed:
// a sound whose start falls between two frames, or that a late timer made, still finds
// its frame unmixed. The map moves only when it must (a frozen frame loop while the mixer
// ran on, a resumed sound) and then moves every waiting start alike, so that the sounds
// of one round keep their offsets.
class SoundScheduler {
public:
    static constexpr double LEAD_MS = 150;

    static SoundScheduler& instance();

    // Takes a new sound: its delay counts from now, or from when the timer firing now was due.
    void add(const std::shared_ptr<SoundObject>& sound);
    // Takes sounds that start together, each `frames` after now (counted as add() counts
    // a delay): their offsets to each other hold to the frame.
    struct Placed {
        std::shared_ptr<SoundObject> sound;
        std::int64_t frames = 0;
    };
    void addTogether(const std::vector<Placed>& sounds);
    // Sounds neither released nor done.
    std::size_t liveCount() const;
    // Stops every sound without calling back (the end of the game).
    void stopAll();

    // --- for SoundObject ---
    rt::Mixer& mixer() const;
    // The wall-clock time (ms since the Unix epoch) of mixer frame 0: one mapping for all
    // sounds, so that their onsets keep their offsets to the frame, set again only when the
    // clocks have drifted apart.
    double epochOfFrameZero();
    void forget(SoundObject* sound);

private:
    SoundScheduler() = default;
    friend class fw::Context;
    void onEnterFrame(double elapsed);
    void syncClock();
    void anchor();
    bool healthy() const;
    std::int64_t sigmaOfMs(double ms) const;
    std::uint64_t mixerFrameOf(std::int64_t sigma) const;
    void compact();
    // Readies the map for new sounds; the schedule time (ms) they count from.
    std::int64_t prepareAdd();
    void keep(const std::shared_ptr<SoundObject>& sound);

    std::vector<std::shared_ptr<SoundObject>> _sounds;
    bool _registered = false;
    bool _walking = false;

    std::int64_t _nowMs = 0;
    std::int32_t _lastEngineMs = 0;
    bool _clockStarted = false;
    std::int64_t _anchorMs = 0;
    std::int64_t _offset = 0;
    rt::Mixer* _anchorMixer = nullptr;
    rt::Mixer* _epochMixer = nullptr;
    double _epochOfFrameZero = 0;
};

}  // namespace game
