#pragma once

#include <cstdint>

namespace game {

// Where the sounds of a round begin, in mixer frames from the round's start. Everything is
// worked out in whole fractions of a frame and rounded once, at the end, so that the lag
// between the ears is the same number of frames at every overlap, whatever the floating
// point of `playDuration × (1 − overlap)` would say.
//
// The overlap is read to a millionth. A time that falls exactly half-way between two
// frames goes to the later one.
class PresentationTiming {
public:
    static constexpr std::int64_t OVERLAP_STEPS = 1'000'000;
    // Between the end of the trailing ear's sound and the leading ear's next presentation.
    static constexpr std::int64_t GAP_MS = 500;

    // One sound of a round: which ear, which of its presentations (from 0), and for a
    // spoken name the frames its repetitions fill, for it is centred in its window; a
    // noise begins where its window does.
    struct Sound {
        bool trailing = false;
        std::int32_t index = 0;
        bool spoken = false;
        std::uint64_t spokenFrames = 0;
    };

    // The first frame of `sound`, counted from the round's start.
    static std::int64_t onset(std::int32_t playDurationMs, double overlap, const Sound& sound);
    // The trailing ear's lag and the leading ear's spacing, in whole frames (rounded alike).
    static std::int64_t lagFrames(std::int32_t playDurationMs, double overlap);
    static std::int64_t spacingFrames(std::int32_t playDurationMs, double overlap);
    // The overlap as a count of millionths, clamped to 0 to 1.
    static std::int64_t overlapSteps(double overlap);
};

}  // namespace game
