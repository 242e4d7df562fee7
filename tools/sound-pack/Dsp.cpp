#include "sound-pack/Dsp.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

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

// The two K-weighting stages (a high shelf for the head, a high pass below ~38 Hz), from
// their analogue prototypes by the bilinear transform, so they hold at any sample rate
// (at 48 kHz they give the published coefficients).
void kWeightingFilters(int rate, Biquad& shelf, Biquad& highPass) {
    const double pi = std::numbers::pi;
    {
        const double gainDb = 3.999843853973347, q = 0.7071752369554196, fc = 1681.974450955533;
        double k = std::tan(pi * fc / rate), vh = std::pow(10.0, gainDb / 20.0);
        double vb = std::pow(vh, 0.4996667741545416);
        double a0 = 1 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    }
    {
        const double q = 0.5003270373238773, fc = 38.13547087613982;
        double k = std::tan(pi * fc / rate);
        double a0 = 1 + k / q + k * k;
        highPass = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
    }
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
    const std::size_t edge = std::size_t(0.005 * rate);
    auto place = [&](std::size_t at, std::size_t count) {
        std::vector<float> piece(sound.begin(), sound.begin() + long(count));
        applyFades(piece, rate, double(edge) / rate);
        std::copy(piece.begin(), piece.end(), out.begin() + long(at));
    };
    const std::size_t len = sound.size();
    if (len >= length) {
        place(0, length);
        return out;
    }
    const std::size_t minGap = std::size_t(0.12 * rate), maxGap = std::size_t(0.40 * rate);
    const std::size_t shortest = std::size_t(0.10 * rate);
    std::size_t whole = (length + minGap) / (len + minGap);
    if (whole >= 2) {
        std::size_t gap = (length - whole * len) / (whole - 1);
        std::size_t tail = length - whole * len - gap * (whole - 1);
        if (gap <= maxGap || length - (whole * (len + minGap)) < shortest) {
            // Whole repetitions spaced evenly, the last one ending at the very end.
            std::size_t at = 0;
            for (std::size_t r = 0; r < whole; ++r) {
                std::size_t extra = r < tail ? 1 : 0;  // spread the remainder one sample a gap
                place(at, len);
                at += len + gap + extra;
            }
            return out;
        }
    }
    // Repetitions with the shortest pause, the last one cut by the end.
    std::size_t at = 0;
    while (at < length) {
        std::size_t count = std::min(len, length - at);
        if (count < shortest && at > 0) break;
        place(at, count);
        at += len + minGap;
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
    if (samples.empty()) return minusInf;
    Biquad shelf{}, highPass{};
    kWeightingFilters(rate, shelf, highPass);
    std::vector<double> squared(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double y = highPass.step(shelf.step(samples[i]));
        squared[i] = y * y;
    }
    std::vector<double> prefix(squared.size() + 1, 0.0);
    for (std::size_t i = 0; i < squared.size(); ++i) prefix[i + 1] = prefix[i] + squared[i];

    const std::size_t block = std::size_t(0.1 * rate), hop = std::size_t(0.025 * rate);
    std::vector<double> powers;
    if (samples.size() <= block) {
        powers.push_back(prefix.back() / double(samples.size()));
    } else {
        for (std::size_t at = 0; at + block <= samples.size(); at += hop)
            powers.push_back((prefix[at + block] - prefix[at]) / double(block));
    }
    auto lufs = [](double power) { return power > 0 ? -0.691 + 10 * std::log10(power) : -1e300; };
    auto gatedMean = [&](double gate) {
        double sum = 0;
        std::size_t n = 0;
        for (double p : powers)
            if (lufs(p) > gate) {
                sum += p;
                ++n;
            }
        return n ? sum / double(n) : 0.0;
    };
    double absolute = gatedMean(-70.0);
    if (absolute <= 0) return minusInf;
    double relative = gatedMean(lufs(absolute) - 10.0);
    return lufs(relative > 0 ? relative : absolute);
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
