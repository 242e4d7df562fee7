#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "sound-pack/Dsp.h"

using namespace soundpack;

namespace {

std::vector<float> sine(double hz, double seconds, double amplitude, int rate = PACK_RATE) {
    std::vector<float> s(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return s;
}

double rms(const std::vector<float>& s, std::size_t from = 0, std::size_t to = 0) {
    if (to == 0) to = s.size();
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

std::size_t zeroCrossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
}

}  // namespace

TEST(Resample, KeepsPitchAndLevelAndRemovesWhatCannotBeCarried) {
    struct Case {
        int from;
        double hz;
        double expectRms;  // relative to the input's
    };
    // In band: unchanged. Above the new Nyquist frequency: gone rather than folded back.
    const Case cases[] = {
        {11025, 1000, 1.0}, {22050, 3000, 1.0}, {32000, 5000, 1.0}, {48000, 1000, 1.0}, {48000, 23000, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " Hz, tone " + std::to_string(c.hz));
        Audio in{c.from, sine(c.hz, 1.0, 0.5, c.from)};
        Audio out = resample(in, PACK_RATE);
        EXPECT_EQ(out.rate, PACK_RATE);
        EXPECT_EQ(out.samples.size(), std::size_t(PACK_RATE));
        // Away from the edges, where the filter has the whole signal.
        double level = rms(out.samples, 2000, PACK_RATE - 2000) / (0.5 / std::sqrt(2.0));
        if (c.expectRms > 0) {
            EXPECT_NEAR(level, 1.0, 0.01);
            double crossings = double(zeroCrossings(out.samples, 2000, PACK_RATE - 2000));
            EXPECT_NEAR(crossings / (double(PACK_RATE - 4000) / PACK_RATE), 2 * c.hz, 3);
        } else {
            EXPECT_LT(level, 0.01);
        }
    }
}

TEST(TrimSilence, LeavesAtMostTenMillisecondsEachSide) {
    const int rate = PACK_RATE;
    std::vector<float> s(std::size_t(0.3 * rate), 0.0f);
    // A quiet hiss far below the sound counts as silence too.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i % 2 ? 1.0f : -1.0f) * 2e-4f;
    auto tone = sine(440, 0.5, 0.8);
    s.insert(s.end(), tone.begin(), tone.end());
    s.insert(s.end(), std::size_t(0.2 * rate), 0.0f);

    auto trimmed = trimSilence(s, rate);
    Span span = audibleSpan(trimmed);
    EXPECT_LE(span.begin, std::size_t(0.010 * rate));
    EXPECT_LE(trimmed.size() - span.end, std::size_t(0.010 * rate));
    EXPECT_NEAR(double(trimmed.size()), 0.5 * rate, 0.021 * rate);

    EXPECT_TRUE(trimSilence(std::vector<float>(1000, 0.0f), rate).empty());
}

TEST(FitLength, GivesExactCountsByCuttingOrRepeating) {
    const int rate = PACK_RATE;
    struct Case {
        double source;
        double band;
    };
    const Case cases[] = {{6.5, 5.0}, {1.16, 5.0}, {0.37, 5.0}, {0.37, 0.5}, {2.9, 3.0}, {0.6, 1.0}, {1.5, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " s into " + std::to_string(c.band) + " s");
        auto src = sine(300, c.source, 0.5);
        std::size_t length = std::size_t(c.band * rate);
        auto out = fitLength(src, length, rate);
        ASSERT_EQ(out.size(), length);
        Span span = audibleSpan(out);
        // Sound starts at once and runs to the end, or to within a pause of it where no
        // repetition fits (a scrap of a call would be worse than its natural end).
        EXPECT_LE(span.begin, std::size_t(0.010 * rate));
        EXPECT_GE(span.end + std::size_t(0.23 * rate), length);
        if (c.source >= c.band || c.band / c.source >= 3) {
            EXPECT_GE(span.end + std::size_t(0.010 * rate), length);
        }
        // A repeated sound is not longer silent anywhere than the longest pause allowed.
        std::size_t quiet = 0, longest = 0;
        for (float v : out) {
            quiet = std::abs(v) < 1e-3f ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        EXPECT_LE(longest, std::size_t(0.42 * rate));
    }
}

TEST(FitLength, EndsOnAWholeCallOrFadesOutWithLittleSilenceAfter) {
    const int rate = PACK_RATE;
    // Barks: 0.3 s calls that swell and die away, with 0.2 s pauses; and one long call that
    // has to be cut somewhere.
    auto barks = [&](int count) {
        std::vector<float> s;
        for (int i = 0; i < count; ++i) {
            auto call = sine(400, 0.3, 0.5);
            for (std::size_t k = 0; k < call.size(); ++k)
                call[k] *= float(std::sin(std::numbers::pi * double(k) / double(call.size())));
            s.insert(s.end(), call.begin(), call.end());
            if (i + 1 < count) s.insert(s.end(), std::size_t(0.2 * rate), 0.0f);
        }
        return s;
    };
    struct Case {
        const char* name;
        std::vector<float> source;
        double band;
    };
    const Case cases[] = {{"seven barks into 2 s", barks(7), 2.0},
                          {"seven barks into 1 s", barks(7), 1.0},
                          {"two barks into 5 s", barks(2), 5.0},
                          {"one bark into 1 s", barks(1), 1.0},
                          {"three barks into 3 s", barks(3), 3.0},
                          {"a long call into 0.5 s", sine(400, 3.0, 0.5), 0.5},
                          {"a long call into 2 s", sine(400, 2.1, 0.5), 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t length = std::size_t(c.band * rate);
        auto out = fitLength(c.source, length, rate);
        ASSERT_EQ(out.size(), length);
        Span span = audibleSpan(out);
        EXPECT_LE(span.begin, std::size_t(0.010 * rate));
        EXPECT_LE(length - span.end, std::size_t(0.050 * rate));
        // No call stops short at full level: the last 20 ms before the edge fade are a call's
        // own end, a pause, or a fade well under way.
        double end = rms(out, length - std::size_t(0.025 * rate), length - std::size_t(0.005 * rate));
        EXPECT_LT(end, 0.5 * 0.5 / std::sqrt(2.0));
    }
}

TEST(RemoveDc, TakesOutOffsetAndDriftAndKeepsTheSound) {
    auto s = sine(300, 1.0, 0.3);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] += float(-0.04 + 0.01 * std::sin(2 * std::numbers::pi * 2 * double(i) / PACK_RATE));
    removeDc(s, PACK_RATE);
    double mean = 0;
    for (float v : s) mean += v;
    EXPECT_NEAR(mean / double(s.size()), 0.0, 1e-4);
    EXPECT_NEAR(rms(s, 4410, s.size() - 4410), 0.3 / std::sqrt(2.0), 0.003);
}

TEST(TruePeak, SeesPeaksBetweenSamples) {
    // A quarter of the sample rate at 45 degrees: every sample at 0.707 of the wave's real peak.
    std::vector<float> s(PACK_RATE);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = float(0.8 * std::sin(std::numbers::pi / 2 * double(i) + std::numbers::pi / 4));
    EXPECT_NEAR(peak(s), 0.8 * std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(truePeak(s, PACK_RATE), 0.8, 0.02);
    matchLoudness(s, PACK_RATE, TARGET_LUFS);
    EXPECT_LE(truePeak(s, PACK_RATE), TRUE_PEAK_CEILING + 1e-3);
}

TEST(Fades, StartAndEndAtZeroAndRiseNoFasterThanTheRamp) {
    auto s = std::vector<float>(22050, 0.9f);
    applyFades(s, PACK_RATE);
    const std::size_t fade = std::size_t(FADE_SECONDS * PACK_RATE);
    EXPECT_EQ(s.front(), 0.0f);
    EXPECT_EQ(s.back(), 0.0f);
    for (std::size_t i = 0; i < fade; ++i) {
        EXPECT_LE(std::abs(s[i]), 0.9 * double(i) / double(fade) + 1e-6);
        EXPECT_LE(std::abs(s[s.size() - 1 - i]), 0.9 * double(i) / double(fade) + 1e-6);
    }
    EXPECT_FLOAT_EQ(s[fade + 10], 0.9f);
}

TEST(Loudness, MatchesTheReferenceToneAndIgnoresPauses) {
    // A 1 kHz sine at -20 dBFS reads -23.0 LUFS on a K-weighted meter.
    auto tone = sine(1000, 2.0, 0.1);
    EXPECT_NEAR(loudness(tone, PACK_RATE), -23.0, 0.1);

    // The same tone in bursts with long silences between: pauses do not pull it down.
    std::vector<float> bursts;
    for (int i = 0; i < 4; ++i) {
        auto b = sine(1000, 1.2, 0.1);
        bursts.insert(bursts.end(), b.begin(), b.end());
        bursts.insert(bursts.end(), std::size_t(0.8 * PACK_RATE), 0.0f);
    }
    // Blocks half in a pause still count, as on the broadcast meter; wholly silent ones do not
    // (the plain mean over everything would read 2.2 dB lower).
    EXPECT_NEAR(loudness(bursts, PACK_RATE), -23.0, 1.0);

    // K-weighting: deep bass counts for less than the same level at 1 kHz.
    EXPECT_LT(loudness(sine(30, 2.0, 0.1), PACK_RATE), -25.0);
    EXPECT_TRUE(std::isinf(loudness(std::vector<float>(44100, 0.0f), PACK_RATE)));
}

TEST(MatchLoudness, ReachesTheTargetWithPeaksUnderTheCeiling) {
    std::vector<float> clicks(PACK_RATE, 0.0f);  // peaky barks: needs the limiter
    for (std::size_t i = 0; i + 6600 < clicks.size(); i += 2205)
        for (std::size_t k = 0; k < 400; ++k)
            clicks[i + k] = float(std::sin(double(k) * 0.3) * 0.5 * std::exp(-double(k) / 50.0));
    std::vector<float> quietNoise(PACK_RATE);
    std::uint32_t x = 12345;
    for (float& v : quietNoise) {
        x = x * 1664525u + 1013904223u;
        v = float((double(x) / 4294967296.0 - 0.5) * 0.01);
    }
    // Gain alone would push the barks over the ceiling.
    ASSERT_GT(peak(clicks) * fromDb(TARGET_LUFS - loudness(clicks, PACK_RATE)), PEAK_CEILING);
    std::vector<std::vector<float>> signals = {sine(440, 1.0, 0.9), sine(3000, 0.3, 0.01), clicks, quietNoise};
    for (std::size_t i = 0; i < signals.size(); ++i) {
        SCOPED_TRACE(i);
        auto s = signals[i];
        double reached = matchLoudness(s, PACK_RATE, TARGET_LUFS);
        EXPECT_NEAR(reached, TARGET_LUFS, 0.05);
        EXPECT_NEAR(loudness(s, PACK_RATE), TARGET_LUFS, 0.05);
        EXPECT_LE(peak(s), PEAK_CEILING);
    }
}

TEST(MatchLoudness, GivesWhatItReachedWhenTheCeilingForbidsTheTarget) {
    // Forty-sample ticks ten times a second: even squared off at the ceiling they are quieter
    // than the target. The peaks still hold, and the answer says how loud it got.
    std::vector<float> ticks(PACK_RATE, 0.0f);
    for (std::size_t i = 0; i < ticks.size(); i += 4410)
        for (std::size_t k = 0; k < 40; ++k) ticks[i + k] = float(std::sin(double(k) * 0.7) * 0.5);
    double reached = matchLoudness(ticks, PACK_RATE, TARGET_LUFS);
    EXPECT_LT(reached, TARGET_LUFS - 0.5);
    EXPECT_DOUBLE_EQ(reached, loudness(ticks, PACK_RATE));
    EXPECT_LE(peak(ticks), PEAK_CEILING);
}

TEST(Limiter, HoldsThePeaksAndLeavesQuietPartsAlone) {
    auto s = sine(200, 1.0, 0.3);
    for (std::size_t i = 20000; i < 20100; ++i) s[i] = 1.5f * (i % 2 ? 1.0f : -1.0f);
    auto before = s;
    limitPeaks(s, PACK_RATE);
    EXPECT_LE(peak(s), PEAK_CEILING);
    EXPECT_FLOAT_EQ(s[5000], before[5000]);
    EXPECT_FLOAT_EQ(s[40000], before[40000]);
}

TEST(ClippedFraction, TellsAClippedRecordingFromOneNormalisedToFullScale) {
    // Something like a call: inharmonic partials and breath, normalised to just under 0 dBFS.
    std::vector<float> call(PACK_RATE);
    std::uint32_t x = 99;
    for (std::size_t i = 0; i < call.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        double t = double(i) / PACK_RATE;
        call[i] = float(std::sin(2 * std::numbers::pi * 310 * t) + 0.7 * std::sin(2 * std::numbers::pi * 737 * t) +
                        0.5 * std::sin(2 * std::numbers::pi * 1913 * t) + 0.4 * (double(x) / 4294967296.0 - 0.5));
    }
    double p = peak(call);
    for (float& v : call) v = float(v * 0.99 / p);
    EXPECT_LT(clippedFraction(call), 0.001);

    // The same recorded 6 dB too hot: flat tops at full scale.
    for (float& v : call) v = std::clamp(v * 2.0f, -1.0f, 1.0f);
    EXPECT_GT(clippedFraction(call), 0.01);
}
