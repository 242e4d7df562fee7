#pragma once

#include <cstddef>
#include <vector>

#include "sound-pack/Audio.h"

namespace soundpack {

// Loudness of the whole pack's stimuli (K-weighted, gated, in LUFS) and the peak ceiling.
constexpr double TARGET_LUFS = -20.0;
constexpr double EFFECT_LUFS = -24.0;
// A hair under -1 dBFS so that rounding to 16 bits cannot push a peak over it.
constexpr double PEAK_CEILING = 0.8900;
constexpr double FADE_SECONDS = 0.010;
// Anything quieter than this below the peak (and below -60 dBFS absolute) counts as silence.
constexpr double SILENCE_BELOW_PEAK_DB = 40.0;

double toDb(double amplitude);
double fromDb(double db);

// Band-limited resampling (Kaiser-windowed sinc); the pass band ends just below the lower
// of the two Nyquist frequencies.
Audio resample(const Audio& in, int rate);

// The first and one past the last sample louder than the silence threshold.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};
Span audibleSpan(const std::vector<float>& samples);

// Cuts leading and trailing silence, keeping `keepSeconds` of it on each side.
std::vector<float> trimSilence(const std::vector<float>& samples, int rate, double keepSeconds = 0.005);

// Exactly `length` samples: the sound cut, or repeated with short pauses so that the last
// repetition ends at the end where it can. Each piece gets a short fade at its own edges.
std::vector<float> fitLength(const std::vector<float>& sound, std::size_t length, int rate);

// Linear fades: sample 0 and the last sample become 0.
void applyFades(std::vector<float>& samples, int rate, double fadeSeconds = FADE_SECONDS);

double peak(const std::vector<float>& samples);

// Share of samples that sit in runs of three or more at full scale: the mark of a
// recording clipped before it was saved. (A pure low tone held at full scale would look
// clipped too; recordings of animals are not like that.)
double clippedFraction(const std::vector<float>& samples);

// Loudness in LUFS: K-weighting, then the mean power of 100 ms blocks taken every 25 ms
// (one block for shorter sounds) that pass an absolute gate of -70 LUFS and a relative gate
// of -10 LU, so that pauses between calls do not count.
// -inf for silence.
double loudness(const std::vector<float>& samples, int rate);

// Look-ahead peak limiter: no sample ends above `ceiling`, gain changes over ~5 ms.
void limitPeaks(std::vector<float>& samples, int rate, double ceiling = PEAK_CEILING);

// Gain (and limiting where the peaks need it), then the fades when `fadeSeconds` > 0, until
// the loudness is within 0.02 dB of the target or the ceiling allows no more. Silence is
// left alone. Gives the loudness reached.
double matchLoudness(std::vector<float>& samples, int rate, double targetLufs, double fadeSeconds = 0);

}  // namespace soundpack
