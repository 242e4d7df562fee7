#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "runtime/sound/Resampler.h"
#include "runtime/sound/Sound.h"

namespace {

std::vector<float> tone(double hz, int rate, std::size_t frames, int channels = 1) {
    std::vector<float> s(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * std::size_t(channels) + std::size_t(c)] =
                float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / rate) * (c == 1 ? -1 : 1));
    return s;
}

// Level of one frequency in mono samples (Goertzel, windowed), as an amplitude.
double levelAt(const std::vector<float>& mono, double hz, int rate) {
    const std::size_t n = mono.size(), from = n / 10, to = n - n / 10;
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i - from) / double(to - from));
        re += mono[i] * w * std::cos(2 * std::numbers::pi * hz * double(i) / rate);
        im += mono[i] * w * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
    }
    return 2 * std::hypot(re, im) / (double(to - from) * 0.5);
}

}  // namespace

// Another rate is converted without images or folding: what an interpolator leaves behind
// would be a second, false tone in the child's ear.
TEST(Resampler, KeepsTheToneAndAddsNoOther) {
    struct Case {
        int rate;
        double hz;
        double falseHz;  // where an image (up) or a fold (down) would land
    };
    const Case cases[] = {{22050, 9000, 22050 - 9000}, {11025, 4000, 11025 - 4000}, {48000, 18000, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto out = rt::resampleFrames(tone(c.hz, c.rate, std::size_t(c.rate)), 1, c.rate, 44100);
        ASSERT_EQ(out.size(), 44100u);
        EXPECT_NEAR(levelAt(out, c.hz, 44100), 0.5, 0.02);
        if (c.falseHz < 22050) {
            EXPECT_LT(levelAt(out, c.falseHz, 44100), 0.5 * 0.001);  // -60 dB
        }
        // The sounds the game loads go the same way.
        EXPECT_EQ(rt::Sound::fromSamples(tone(c.hz, c.rate, std::size_t(c.rate)), 1, c.rate).frames(), 44100u);
    }
    // A tone the new rate cannot carry is removed, not folded down.
    auto high = rt::resampleFrames(tone(23000, 48000, 48000), 1, 48000, 44100);
    EXPECT_LT(levelAt(high, 44100 - 23000, 44100), 0.5 * 0.001);
}

TEST(Resampler, KeepsTheChannelsApartAndTheLengthExact) {
    auto stereo = tone(1000, 32000, 3200, 2);
    auto out = rt::resampleFrames(stereo, 2, 32000, 44100);
    ASSERT_EQ(out.size(), 4410u * 2);
    for (std::size_t i = 200; i < 4200; ++i) EXPECT_NEAR(out[2 * i], -out[2 * i + 1], 1e-4);
    EXPECT_TRUE(rt::resampleFrames({}, 1, 22050, 44100).empty());
    EXPECT_TRUE(rt::resampleFrames(stereo, 2, 0, 44100).empty());
}
