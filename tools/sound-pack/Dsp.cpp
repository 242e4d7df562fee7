#include "sound-pack/Dsp.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

#include <ebur128.h>

namespace soundpack {

double toDb(double amplitude) {
    return amplitude > 0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

double fromDb(double db) { return std::pow(10.0, db / 20.0); }

namespace {

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double step(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Second-order Butterworth high pass (bilinear transform).
Biquad highPass(double cutoff, int rate) {
    const double k = std::tan(std::numbers::pi * cutoff / rate), q = std::numbers::sqrt2 / 2;
    const double a0 = 1 + k / q + k * k;
    return {1 / a0, -2 / a0, 1 / a0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

// One 400 ms block at least, so that short sounds are measured at all.
std::vector<float> padToBlock(const std::vector<float>& samples, int rate) {
    std::vector<float> padded = samples;
    const std::size_t block = std::size_t(0.4 * rate) + 1;
    if (padded.size() < block) padded.resize(block, 0.0f);
    return padded;
}

double measure(const std::vector<float>& samples, int rate, int mode) {
    ebur128_state* st = ebur128_init(1, unsigned(rate), mode);
    if (!st) return std::numeric_limits<double>::quiet_NaN();
    ebur128_add_frames_float(st, samples.data(), samples.size());
    double value = std::numeric_limits<double>::quiet_NaN();
    if (mode == EBUR128_MODE_TRUE_PEAK) {
        if (ebur128_true_peak(st, 0, &value) != EBUR128_SUCCESS) value = std::numeric_limits<double>::quiet_NaN();
    } else if (ebur128_loudness_global(st, &value) != EBUR128_SUCCESS) {
        value = std::numeric_limits<double>::quiet_NaN();
    }
    ebur128_destroy(&st);
    return value;
}

}  // namespace

Audio resample(const Audio& in, int rate) {
    if (in.rate == rate || in.samples.empty()) {
        Audio same = in;
        same.rate = rate;
        return same;
    }
    const double ratio = double(rate) / in.rate;
    const double cutoff = 0.95 * std::min(1.0, ratio);  // of the input's Nyquist frequency
    const int halfTaps = 32;
    const double halfWidth = halfTaps / cutoff;  // in input samples
    const double beta = 8.6;
    const double pi = std::numbers::pi;

    // The windowed sinc tabulated finely and read with linear interpolation.
    const int steps = 512;
    const std::size_t tableSize = std::size_t(std::ceil(halfWidth * steps)) + 2;
    std::vector<double> kernel(tableSize);
    const double i0Beta = besselI0(beta);
    for (std::size_t t = 0; t < tableSize; ++t) {
        double x = double(t) / steps;
        double arg = std::min(1.0, x / halfWidth);
        double window = besselI0(beta * std::sqrt(1 - arg * arg)) / i0Beta;
        double px = pi * cutoff * x;
        double sinc = px < 1e-12 ? 1.0 : std::sin(px) / px;
        kernel[t] = x >= halfWidth ? 0.0 : cutoff * sinc * window;
    }
    auto weight = [&](double x) {
        double pos = std::abs(x) * steps;
        std::size_t t = std::size_t(pos);
        if (t + 1 >= tableSize) return 0.0;
        double frac = pos - double(t);
        return kernel[t] + (kernel[t + 1] - kernel[t]) * frac;
    };

    Audio out;
    out.rate = rate;
    const std::size_t count = std::size_t(std::llround(double(in.samples.size()) * ratio));
    out.samples.resize(count);
    const long n = long(in.samples.size());
    for (std::size_t j = 0; j < count; ++j) {
        double t = double(j) * in.rate / rate;  // position in input samples
        long first = long(std::ceil(t - halfWidth)), last = long(std::floor(t + halfWidth));
        double sum = 0;
        for (long k = std::max(first, 0L); k <= std::min(last, n - 1); ++k)
            sum += in.samples[std::size_t(k)] * weight(t - double(k));
        out.samples[j] = float(sum);
    }
    return out;
}

double peak(const std::vector<float>& samples) {
    double p = 0;
    for (float s : samples) p = std::max(p, double(std::abs(s)));
    return p;
}

Span audibleSpan(const std::vector<float>& samples) {
    double threshold = std::max(peak(samples) * fromDb(-SILENCE_BELOW_PEAK_DB), fromDb(-60));
    Span span;
    std::size_t i = 0;
    while (i < samples.size() && std::abs(samples[i]) <= threshold) ++i;
    if (i == samples.size()) return span;
    std::size_t j = samples.size();
    while (j > i && std::abs(samples[j - 1]) <= threshold) --j;
    span.begin = i;
    span.end = j;
    return span;
}

std::vector<float> trimSilence(const std::vector<float>& samples, int rate, double keepSeconds) {
    Span span = audibleSpan(samples);
    if (span.end <= span.begin) return {};
    std::size_t keep = std::size_t(keepSeconds * rate);
    std::size_t begin = span.begin > keep ? span.begin - keep : 0;
    std::size_t end = std::min(samples.size(), span.end + keep);
    return {samples.begin() + long(begin), samples.begin() + long(end)};
}

void applyFades(std::vector<float>& samples, int rate, double fadeSeconds) {
    std::size_t n = samples.size();
    std::size_t fade = std::min(std::size_t(fadeSeconds * rate), n / 2);
    for (std::size_t i = 0; i < fade; ++i) {
        float g = float(double(i) / double(fade));
        samples[i] *= g;
        samples[n - 1 - i] *= g;
    }
}

std::vector<float> fitLength(const std::vector<float>& sound, std::size_t length, int rate) {
    std::vector<float> out(length, 0.0f);
    if (sound.empty() || length == 0) return out;
    // A call's quiet tail runs past where the envelope counts it: 10 ms of margin under 50.
    const std::size_t edge = std::size_t(0.005 * rate), tailMax = std::size_t(0.040 * rate);
    const std::size_t endFade = std::size_t(0.050 * rate);
    // sound[from, from + count) at `at`, with short edges, or a long fade where it is cut in a call.
    auto place = [&](std::size_t at, std::size_t from, std::size_t count, bool cutInCall) {
        count = std::min({count, length - at, sound.size() - from});
        std::vector<float> piece(sound.begin() + long(from), sound.begin() + long(from + count));
        applyFades(piece, rate, double(edge) / rate);
        if (cutInCall) {
            std::size_t n = std::min(endFade, piece.size());
            for (std::size_t i = 0; i < n; ++i) piece[piece.size() - 1 - i] *= float(double(i) / double(n));
        }
        std::copy(piece.begin(), piece.end(), out.begin() + long(at));
    };
    const std::vector<Span> calls = findCalls(sound, rate);
    // Where the last whole call that starts at or after `from` and ends within `room` ends
    // (relative to `from`), or 0.
    auto wholeCalls = [&](std::size_t from, std::size_t room) -> std::size_t {
        std::size_t best = 0;
        for (const Span& c : calls) {
            if (c.begin < from) continue;
            if (c.end - from > room) break;
            best = c.end - from;
        }
        return best;
    };
    const std::size_t len = sound.size();
    const std::size_t minGap = std::size_t(0.12 * rate), maxGap = std::size_t(0.40 * rate);
    if (len >= length) {
        // A start at one of the first calls from which whole calls end close to the length.
        for (std::size_t i = 0; i < std::min<std::size_t>(calls.size(), 8); ++i) {
            std::size_t from = i == 0 ? 0 : calls[i].begin;
            std::size_t end = wholeCalls(from, length);
            if (end > 0 && length - end <= tailMax) {
                place(0, from, end, false);
                return out;
            }
        }
        // The whole calls that fit, their pauses a little longer so that the last ends at the end.
        std::size_t count = 0;
        while (count < calls.size() && calls[count].end <= length) ++count;
        auto respace = [&](bool anyPause) {
            if (count < 2) return false;
            std::size_t spare = length - calls[count - 1].end, extra = spare / (count - 1);
            for (std::size_t i = 1; i < count && !anyPause; ++i) {
                std::size_t pause = calls[i].begin - calls[i - 1].end;
                if (pause + extra > std::max(maxGap, pause)) return false;
            }
            for (std::size_t i = 0; i < count; ++i) {
                std::size_t from = i == 0 ? 0 : calls[i].begin, to = i + 1 < count ? calls[i + 1].begin : calls[i].end;
                std::size_t at = from + extra * i + (i + 1 == count ? spare - extra * (count - 1) : 0);
                place(at, from, to - from, false);
            }
            return true;
        };
        if (respace(false)) return out;
        // Cut inside a call, faded, never in a pause (that would leave the pause at the end).
        const std::size_t shortestCut = std::size_t(0.10 * rate);
        for (std::size_t i = 0; i < std::min<std::size_t>(calls.size(), 8); ++i) {
            std::size_t from = i == 0 ? 0 : calls[i].begin, cut = from + length;
            if (cut > len) break;
            for (const Span& c : calls)
                if (c.begin + shortestCut <= cut && cut <= c.end) {
                    place(0, from, length, true);
                    return out;
                }
        }
        if (respace(true)) return out;
        // Calls longer than half the length with long pauses (a caw, a gallop's run): start
        // inside a call as well, so that neither end falls in a pause.
        const std::size_t step = std::size_t(0.005 * rate);
        for (std::size_t i = 0; i < std::min<std::size_t>(calls.size(), 8); ++i)
            for (std::size_t from = calls[i].begin; from < calls[i].end && from + length <= len; from += step)
                for (const Span& c : calls)
                    if (c.begin + shortestCut <= from + length && from + length <= c.end) {
                        place(0, from, length, true);
                        return out;
                    }
        place(0, 0, length, true);
        return out;
    }
    const std::size_t naturalGap = std::size_t(0.26 * rate), shortestPiece = std::size_t(0.15 * rate);
    const std::size_t whole = (length + minGap) / (len + minGap);
    // Whole repetitions spaced evenly, the last one ending at the very end.
    for (std::size_t n = whole; n >= 2; --n) {
        std::size_t gap = (length - n * len) / (n - 1), spare = length - n * len - gap * (n - 1);
        if (gap < minGap || gap > maxGap) continue;
        std::size_t at = 0;
        for (std::size_t r = 0; r < n; ++r) {
            place(at, 0, len, false);
            at += len + gap + (r < spare ? 1 : 0);  // the remainder one sample a gap
        }
        return out;
    }
    if (length - len <= tailMax) {
        place(0, 0, len, false);
        return out;
    }
    if (len * 100 >= length * 92) {
        // Nearly long enough: a touch slower (a pitch change nobody hears) rather than a pause.
        Audio slower = resample(Audio{int(len), sound}, int(length - edge));
        std::copy(slower.samples.begin(), slower.samples.begin() + long(std::min(slower.samples.size(), length)),
                  out.begin());
        applyFades(out, rate, double(edge) / rate);
        return out;
    }
    // Whole repetitions with a natural pause, then the calls that fit in what is left: whole
    // ones where they reach the end, else a cut inside a call, faded.
    auto inCall = [&](std::size_t pos) {
        for (const Span& c : calls)
            if (c.begin + std::size_t(0.05 * rate) <= pos && pos <= c.end) return true;
        return false;
    };
    const std::size_t shortestGap = std::size_t(0.04 * rate);
    for (std::size_t gap : {naturalGap, minGap, shortestGap}) {
        std::size_t n = std::max<std::size_t>(1, (length + gap) / (len + gap));
        while (n > 1 && n * len + (n - 1) * gap > length) --n;
        const std::size_t used = n * len + (n - 1) * gap, leftover = length - used;
        const bool last = gap == shortestGap;
        if (leftover > tailMax && leftover < gap + shortestPiece && !last) continue;
        std::size_t at = 0;
        for (std::size_t r = 0; r < n; ++r, at += len + gap) place(at, 0, len, false);
        if (leftover <= tailMax) return out;
        const std::size_t pause = last ? std::max(gap, leftover > shortestPiece ? leftover - shortestPiece : 0) : gap;
        const std::size_t room = leftover > pause ? leftover - pause : leftover / 2, end = wholeCalls(0, room);
        if (end > 0 && (pause + room - end <= maxGap || !inCall(room)))
            place(length - end, 0, end, false);
        else
            place(length - room, 0, room, true);
        return out;
    }
    return out;
}

double clippedFraction(const std::vector<float>& samples) {
    if (samples.empty()) return 0;
    // Clipping happens at full scale; a lossy codec then smears the flat tops a little, so
    // "at full scale" is anything within 0.3 dB of it, and only runs of three or more count.
    const double level = 0.966;
    std::size_t clipped = 0, run = 0;
    for (std::size_t i = 0; i <= samples.size(); ++i) {
        if (i < samples.size() && std::abs(samples[i]) >= level) {
            ++run;
        } else {
            if (run >= 3) clipped += run;
            run = 0;
        }
    }
    return double(clipped) / double(samples.size());
}

double loudness(const std::vector<float>& samples, int rate) {
    const double minusInf = -std::numeric_limits<double>::infinity();
    if (samples.empty() || peak(samples) == 0) return minusInf;
    double lufs = measure(padToBlock(samples, rate), rate, EBUR128_MODE_I);
    return std::isfinite(lufs) ? lufs : minusInf;
}

double truePeak(const std::vector<float>& samples, int rate) {
    if (samples.empty()) return 0;
    double tp = measure(samples, rate, EBUR128_MODE_TRUE_PEAK);
    return std::isfinite(tp) ? std::max(tp, peak(samples)) : peak(samples);
}

void removeDc(std::vector<float>& samples, int rate) {
    if (samples.empty()) return;
    double mean = 0;
    for (float v : samples) mean += v;
    mean /= double(samples.size());
    std::vector<double> x(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) x[i] = samples[i] - mean;
    // Forwards and backwards: no phase shift, so onsets stay where they were.
    Biquad f = highPass(15.0, rate);
    for (double& v : x) v = f.step(v);
    Biquad b = highPass(15.0, rate);
    for (std::size_t i = x.size(); i-- > 0;) x[i] = b.step(x[i]);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(x[i]);
}

std::vector<Span> findCalls(const std::vector<float>& samples, int rate, double minPause) {
    std::vector<Span> calls;
    const std::size_t hop = std::max<std::size_t>(1, std::size_t(0.005 * rate));
    const std::size_t frames = samples.size() / hop + 1;
    // A 10 ms RMS envelope; a call is where it stands within 30 dB of the loudest moment.
    std::vector<double> env(frames, 0.0);
    double loudest = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        std::size_t a = f * hop, b = std::min(samples.size(), a + 2 * hop);
        double sum = 0;
        for (std::size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
        env[f] = b > a ? std::sqrt(sum / double(b - a)) : 0.0;
        loudest = std::max(loudest, env[f]);
    }
    if (loudest <= 0) return calls;
    const double threshold = std::max(loudest * fromDb(-30), fromDb(-60));
    const std::size_t pauseFrames = std::max<std::size_t>(1, std::size_t(minPause * rate / double(hop)));
    std::size_t f = 0;
    while (f < frames) {
        while (f < frames && env[f] <= threshold) ++f;
        if (f == frames) break;
        std::size_t begin = f, quiet = 0, last = f;
        while (f < frames && quiet < pauseFrames) {
            if (env[f] > threshold) {
                quiet = 0;
                last = f;
            } else {
                ++quiet;
            }
            ++f;
        }
        Span call{begin * hop, std::min(samples.size(), (last + 2) * hop)};
        calls.push_back(call);
    }
    return calls;
}

void limitPeaks(std::vector<float>& samples, int rate, double ceiling) {
    const std::size_t n = samples.size();
    if (n == 0) return;
    const long half = std::max(1L, long(0.0025 * rate));
    // Each sample's own allowance, then the smallest allowance within `half` either side.
    std::vector<double> need(n);
    for (std::size_t i = 0; i < n; ++i) {
        double a = std::abs(samples[i]);
        need[i] = a > ceiling ? ceiling / a : 1.0;
    }
    std::vector<double> lowest(n);
    std::deque<std::size_t> window;  // indices with increasing allowances
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t right = std::min(n - 1, i + std::size_t(half));
        while (next <= right) {
            while (!window.empty() && need[window.back()] >= need[next]) window.pop_back();
            window.push_back(next++);
        }
        while (window.front() + std::size_t(half) < i) window.pop_front();
        lowest[i] = need[window.front()];
    }
    // Averaging over the same reach keeps every gain at or below each sample's allowance
    // (all values averaged come from windows that contain that sample) and smooths the steps.
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + lowest[i];
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t a = i > std::size_t(half) ? i - std::size_t(half) : 0;
        std::size_t b = std::min(n, i + std::size_t(half) + 1);
        double gain = (prefix[b] - prefix[a]) / double(b - a);
        double v = samples[i] * gain;
        samples[i] = float(std::clamp(v, -ceiling, ceiling));
    }
}

double matchLoudness(std::vector<float>& samples, int rate, double targetLufs, double fadeSeconds) {
    double measured = loudness(samples, rate);
    if (!std::isfinite(measured)) return measured;
    const std::vector<float> original = samples;
    auto apply = [&](double gainDb) {
        double g = fromDb(gainDb);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(original[i] * g);
        if (peak(samples) > PEAK_CEILING) limitPeaks(samples, rate);
        // Peaks between samples can stand over the samples' own: lower the ceiling until they fit.
        for (int round = 0; round < 8; ++round) {
            double tp = truePeak(samples, rate);
            if (tp <= TRUE_PEAK_CEILING) break;
            limitPeaks(samples, rate, peak(samples) * TRUE_PEAK_CEILING / tp * 0.995);
        }
        if (fadeSeconds > 0) applyFades(samples, rate, fadeSeconds);
        return loudness(samples, rate);
    };
    // Secant steps: once the limiter works, each dB of gain buys less than a dB of loudness.
    double gainDb = std::min(targetLufs - measured, 60.0);
    double lastGain = 0, lastLoudness = measured;
    for (int round = 0; round < 20; ++round) {
        measured = apply(gainDb);
        double error = targetLufs - measured;
        if (std::abs(error) < 0.02) break;
        double slope = (measured - lastLoudness) / (gainDb - lastGain);
        lastGain = gainDb;
        lastLoudness = measured;
        if (!(slope > 0.05)) break;  // the ceiling allows no louder
        gainDb = std::min(gainDb + std::clamp(error / slope, -20.0, 20.0), 80.0);
    }
    return measured;
}

}  // namespace soundpack
