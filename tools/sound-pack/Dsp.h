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
// The same margin under -1 dBTP for the peaks between samples.
constexpr double TRUE_PEAK_CEILING = 0.8850;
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

// Exactly `length` samples that end on a whole call, or fade out over the last 50 ms of one,
// with at most 50 ms of silence at the end: a longer sound is cut, a shorter one repeated
// whole with natural pauses. Each piece gets a short fade at its own edges.
std::vector<float> fitLength(const std::vector<float>& sound, std::size_t length, int rate);

// Linear fades: sample 0 and the last sample become 0.
void applyFades(std::vector<float>& samples, int rate, double fadeSeconds = FADE_SECONDS);

double peak(const std::vector<float>& samples);

// Share of samples that sit in runs of three or more at full scale: the mark of a
// recording clipped before it was saved. (A pure low tone held at full scale would look
// clipped too; recordings of animals are not like that.)
double clippedFraction(const std::vector<float>& samples);

// Integrated loudness in LUFS as the broadcast meter gives it (400 ms gated blocks, K-weighted),
// so pauses between calls do not count. A sound shorter than one block is measured padded
// with silence to one block. -inf for silence.
double loudness(const std::vector<float>& samples, int rate);

// The largest peak between samples (4x oversampled at this rate), linear.
double truePeak(const std::vector<float>& samples, int rate);

// Mean and drift below 20 Hz removed: an offset would click at every start and stop.
void removeDc(std::vector<float>& samples, int rate);

// Stretches of sound between pauses of at least `minPause` seconds, in order.
std::vector<Span> findCalls(const std::vector<float>& samples, int rate, double minPause = 0.04);

// Look-ahead peak limiter: no sample ends above `ceiling`, gain changes over ~5 ms.
void limitPeaks(std::vector<float>& samples, int rate, double ceiling = PEAK_CEILING);

// Gain (and limiting where the true peaks need it), then the fades when `fadeSeconds` > 0,
// until the loudness is within 0.02 dB of the target or the ceiling allows no more. Silence
// is left alone. Gives the loudness reached.
double matchLoudness(std::vector<float>& samples, int rate, double targetLufs, double fadeSeconds = 0);

}  // namespace soundpack
