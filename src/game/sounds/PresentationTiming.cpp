#include "game/sounds/PresentationTiming.h"

#include <algorithm>
#include <cmath>

#include "runtime/sound/Mixer.h"

namespace game {

namespace {

// One unit is 1 / UNIT of a frame: a millisecond is RATE / 1000 frames, which the overlap's
// millionths and the spoken name's centring (a half) divide further.
constexpr std::int64_t UNIT = 2 * 1000 * PresentationTiming::OVERLAP_STEPS;
constexpr std::int64_t PER_MS = 2 * rt::Mixer::RATE * PresentationTiming::OVERLAP_STEPS;  // units per ms

std::int64_t roundUnits(std::int64_t units) {
    // Half-way goes to the later frame; units are never negative here.
    return (units + UNIT / 2) / UNIT;
}

// The trailing ear's lag, D × (1 − o) ms, in units.
std::int64_t lagUnits(std::int64_t d, std::int64_t steps) {
    return d * (PresentationTiming::OVERLAP_STEPS - steps) * 2 * rt::Mixer::RATE;
}

}  // namespace

std::int64_t PresentationTiming::overlapSteps(double overlap) {
    if (!(overlap > 0)) return 0;
    if (!(overlap < 1)) return OVERLAP_STEPS;
    return std::llround(overlap * static_cast<double>(OVERLAP_STEPS));
}

std::int64_t PresentationTiming::onset(std::int32_t playDurationMs, double overlap, const Sound& sound) {
    const std::int64_t d = std::max<std::int32_t>(playDurationMs, 0);
    const std::int64_t steps = overlapSteps(overlap);
    const std::int64_t lag = lagUnits(d, steps);
    const std::int64_t spacing = (d + GAP_MS) * PER_MS + lag;
    const std::int64_t index = std::max<std::int32_t>(sound.index, 0);
    std::int64_t units = index * spacing + (sound.trailing ? lag : 0);
    if (sound.spoken) {
        const std::int64_t spare = d * PER_MS - static_cast<std::int64_t>(sound.spokenFrames) * UNIT;
        units += std::max<std::int64_t>(spare, 0) / 2;
    }
    return roundUnits(units);
}

std::int64_t PresentationTiming::lagFrames(std::int32_t playDurationMs, double overlap) {
    return onset(playDurationMs, overlap, {true, 0, false, 0});
}

std::int64_t PresentationTiming::spacingFrames(std::int32_t playDurationMs, double overlap) {
    return onset(playDurationMs, overlap, {false, 1, false, 0});
}

}  // namespace game
