/*
 * Runs the mixer against a headless output, so rendered samples can be compared one by one without
 * a sound device. A test makes a Sound from a WAV fixture or a generated vector, starts it, calls
 * out.mix(n) to render n frames into the capture, and calls mixer.pump() to deliver the callbacks
 * on its own thread. The mixer's clock runs on for the whole test while clearCapture empties the
 * recorded samples, so tests that loop over cases take a base frame and count from it. One test
 * hands the mixing to an SDL device thread instead, and therefore polls with a deadline rather
 * than counting frames.
 */
#include "runtime/sound/Mixer.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "runtime/core/Trace.h"
#include "runtime/sound/HeadlessAudio.h"
#include "runtime/sound/SdlAudioOutput.h"
#include "testing/TempDir.h"

using rt::HeadlessAudio;
using rt::Mixer;
using rt::Sound;
using rt::SoundChannel;

namespace {

// Writes a small WAV fixture the way the asset pipeline would.
void writeWav(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
              int subformat = SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | subformat;
    // libsndfile needs the channels, rate and format filled in before it opens a file for writing.
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion in a helper leaves just the helper: the calling test runs on and then
    // fails at its own checks of the loaded sound.
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    // The count is in frames, not values: 200 interleaved values in 2 channels are 100 frames.
    sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
    sf_close(f);
}

// Sample i is (i + 1) / 1000: every sample non-zero and different, so offsets show.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    // Numerator and divisor are both exact floats, so the quotient is the float nearest to the
    // decimal. That is why tests may compare with == against literals such as 0.441f for i = 440.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i + 1) / 1000.0f;
    return v;
}

// The phase is zero at sample 0 and is worked out in double, narrowed to float at the end. A
// frequency of 0 gives exact zeros, which the stereo cases use for an empty side.
std::vector<float> sine(std::size_t n, double hz, double amplitude, int rate = 44100) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return v;
}

// First and one-past-last frame that is not zero.
std::pair<std::size_t, std::size_t> soundingSpan(const std::vector<float>& s) {
    // With no sounding sample these starting values come back unchanged, so silence reads as first
    // == size and last == 0. Zeros between two sounding samples do not split the span.
    std::size_t first = s.size(), last = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0.0f) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

class MixerTest : public ::testing::Test {
protected:
    // The output holds on to the mixer, so mixer has to stay declared before out: members are
    // built in that order and destroyed in reverse.
    MixerTest() : out(mixer, 512) {
        // Sound::play takes no mixer argument, so the fixture's mixer has to be the current one
        // before a test plays anything.
        mixer.makeCurrent();
        // Capturing from the very first frame makes an index into out.left() equal to the mixer
        // frame until a test clears the capture or pauses.
        out.startCapture();
        rt::Trace::setQuiet(true);
    }
    // The quiet switch is static, so it would carry over into later tests if it were not put back
    // here.
    ~MixerTest() override { rt::Trace::setQuiet(false); }

    Mixer mixer;
    HeadlessAudio out;
    tp::testing::TempDir dir;
};

}  // namespace

TEST_F(MixerTest, DecodesFilesToStereoAtTheMixerRate) {
    const std::string mono = dir.file("mono.wav"), stereo = dir.file("stereo.wav"), slow = dir.file("slow.wav");
    // 441 frames at 44100 Hz are 10 ms, the unit in which length() answers below.
    writeWav(mono, ramp(441), 1, 44100);
    std::vector<float> lr;
    for (int i = 0; i < 100; ++i) {
        lr.push_back(0.25f);
        lr.push_back(-0.5f);
    }
    writeWav(stereo, lr, 2, 44100);
    // 16-bit samples at half the mixer's rate take this file through both integer decoding and
    // resampling.
    writeWav(slow, sine(22050, 441, 0.5, 22050), 1, 22050, SF_FORMAT_PCM_16);

    Sound m = Sound::fromFile(mono);
    ASSERT_EQ(m.frames(), 441u);
    EXPECT_DOUBLE_EQ(m.length(), 10.0);
    EXPECT_EQ(m.channels(), 1);  // kept as one channel, heard on both sides
    EXPECT_EQ(m.sample(0, 0), 0.001f);
    EXPECT_EQ(m.sample(0, 1), 0.001f);
    EXPECT_EQ(m.sample(440, 1), 0.441f);

    Sound s = Sound::fromFile(stereo);
    ASSERT_EQ(s.frames(), 100u);
    EXPECT_EQ(s.sample(5, 0), 0.25f);
    EXPECT_EQ(s.sample(5, 1), -0.5f);

    // One second at 22050 Hz stays one second, and its 441 Hz tone stays 441 Hz.
    Sound r = Sound::fromFile(slow);
    // 22050 frames at 22050 Hz become 22050 * 44100 / 22050 = 44100 frames.
    ASSERT_EQ(r.frames(), 44100u);
    double worst = 0;
    // The edges are left out of the comparison, because a resampling filter has no real neighbours
    // beyond the first and last frame.
    for (std::size_t i = 100; i < 44000; ++i)
        worst = std::max(worst, std::fabs(r.sample(i, 0) - 0.5 * std::sin(2 * std::numbers::pi * 441 * i / 44100.0)));
    EXPECT_LT(worst, 0.01);
}

// Headphone training depends on the sides: a file at another rate keeps its left on the
// left and its right on the right, an empty side stays exactly silent, and of more than two
// channels the first two are the ones heard.
TEST_F(MixerTest, ResampledStereoKeepsEachSideOnItsSide) {
    struct Case {
        const char* what;
        int channels, rate;
        double leftHz, rightHz;  // 0: silent
    } cases[] = {
        {"two tones at 22050 Hz", 2, 22050, 441, 1000},
        {"left only at 48000 Hz", 2, 48000, 441, 0},
        {"right only at 32000 Hz", 2, 32000, 0, 1000},
        {"three channels at 22050 Hz", 3, 22050, 1000, 441},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto frames = static_cast<std::size_t>(c.rate);  // one second
        // The sides differ in both pitch and level, so swapped or blended channels miss the
        // expected wave by far more than 0.01. The third tone is louder still and would show if it
        // were mixed in.
        const std::vector<float> left = sine(frames, c.leftHz, 0.5, c.rate),
                                 right = sine(frames, c.rightHz, 0.25, c.rate), third = sine(frames, 300, 0.8, c.rate);
        std::vector<float> file;
        for (std::size_t i = 0; i < frames; ++i) {
            file.push_back(left[i]);
            file.push_back(right[i]);
            if (c.channels == 3) file.push_back(third[i]);
        }
        const std::string path = dir.file("sides.wav");
        writeWav(path, file, c.channels, c.rate);
        Sound s = Sound::fromFile(path);
        ASSERT_EQ(s.frames(), 44100u);
        ASSERT_EQ(s.channels(), 2);
        for (int side = 0; side < 2; ++side) {
            const double hz = side ? c.rightHz : c.leftHz, amplitude = side ? 0.25 : 0.5;
            double worst = 0;
            for (std::size_t i = 100; i < 44000; ++i) {
                const double expected = hz ? amplitude * std::sin(2 * std::numbers::pi * hz * i / 44100.0) : 0;
                worst = std::max(worst, std::fabs(s.sample(i, side) - expected));
                if (!hz) {
                    // A silent side is compared exactly, since the 0.01 tolerance below would let
                    // faint leakage from the other side pass.
                    ASSERT_EQ(s.sample(i, side), 0.0f) << "side " << side << " frame " << i;
                }
            }
            EXPECT_LT(worst, 0.01) << "side " << side;
        }
    }
}

TEST_F(MixerTest, UnreadableFilesGiveTheSilentSound) {
    // The temporary stream is destroyed at the end of this statement, which closes the file and
    // puts its bytes on disk before the load.
    std::ofstream(dir.file("garbage.wav")) << "RIFF nonsense";
    std::vector<std::string> lines;
    // The sink writes into a local vector by reference, so it has to be removed before the test
    // returns.
    rt::Trace::Sink sink = [&](const std::string& l) { lines.push_back(l); };
    rt::Trace::addSink(sink);
    // Three ways to fail: no such file, a file that is no valid WAV, and a directory.
    for (const std::string& path : {dir.file("missing.wav"), dir.file("garbage.wav"), dir.path()}) {
        SCOPED_TRACE(path);
        Sound s = Sound::fromFile(path);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(s.length(), 0);
    }
    rt::Trace::removeSink(sink);
    // One line per failed load reaches the sink even though the fixture has set the trace quiet.
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Sound::fromFile"), std::string::npos);

    // Playing it completes with the next block and sounds nothing.
    bool done = false;
    SoundChannel c = Sound().play();
    c.setOnComplete([&] { done = true; });
    out.mix(512);
    mixer.pump();
    EXPECT_TRUE(done);
    EXPECT_EQ(soundingSpan(out.left()).first, out.left().size());
}

TEST_F(MixerTest, PanFollowsTheBalanceLawFromTheExactStartFrame) {
    const Sound sound = Sound::fromMono(ramp(1000));
    struct Case {
        double pan;
        float left, right;  // gains
    };
    // Centre keeps both sides at full gain, and moving away lowers just the far side: 0.25 gives
    // left 1 - 0.25 = 0.75 and right 1. A pan outside -1 to 1 is clamped, so -7 sounds like -1.
    const Case cases[] = {{-1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {-0.5, 1, 0.5f}, {0.25, 0.75f, 1}, {-7, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pan);
        out.clearCapture();
        // The clock is not reset between cases, so the start is set relative to it and turned back
        // into a capture index further down.
        const std::uint64_t base = mixer.clock();
        // Starts in the middle of a block.
        const std::uint64_t start = base + 1000 + 37;
        SoundChannel ch = sound.playAt(start, 0, 1, c.pan);
        out.mix(4096);
        mixer.pump();
        EXPECT_EQ(ch.startedAtFrame(), start);
        const auto& L = out.left();
        const auto& R = out.right();
        const std::size_t at = start - base;
        for (std::size_t i = 0; i < L.size(); ++i) {
            const bool inside = i >= at && i < at + 1000;
            const float s = inside ? static_cast<float>(i - at + 1) / 1000.0f : 0.0f;
            ASSERT_EQ(L[i], s * c.left) << "left frame " << i;
            ASSERT_EQ(R[i], s * c.right) << "right frame " << i;
        }
        if (c.right == 0) {
            // Since -0.0f == 0.0f, the comparison above cannot tell a negative zero apart. The
            // sign bit shows whether the muted side was multiplied by -0.
            EXPECT_FALSE(std::signbit(R[at]));
        }
    }
}

TEST_F(MixerTest, TwoEarsKeepTheirOffsetToTheSample) {
    const Sound sound = Sound::fromMono(std::vector<float>(3000, 0.5f));
    // Starting beyond the earliest exact frame ensures that neither ear is moved for being late.
    const std::uint64_t t0 = mixer.earliestExactFrame() + 200;
    const std::uint64_t offset = 1234;
    // The same sound goes hard left and then hard right, so each captured side holds one playback
    // and their distance can be read directly.
    sound.playAt(t0, 0, 1, -1);
    sound.playAt(t0 + offset, 0, 1, 1);
    out.mix(8192);
    EXPECT_EQ(soundingSpan(out.left()), std::make_pair(std::size_t(t0), std::size_t(t0 + 3000)));
    EXPECT_EQ(soundingSpan(out.right()), std::make_pair(std::size_t(t0 + offset), std::size_t(t0 + offset + 3000)));

    // A frame that has already been mixed starts at once, and says when it did start.
    SoundChannel late = sound.playAt(10, 0, 1, 0);
    out.mix(100);
    EXPECT_EQ(late.startedAtFrame(), 8192u);
}

TEST_F(MixerTest, LoopsRepeatFromTheStartPosition) {
    const Sound sound = Sound::fromMono(ramp(882));  // 20 ms
    struct Case {
        double startMs;
        int loops;
        std::size_t frames;  // how long it sounds
    };
    // Loops count playings, and 0 plays once just like 1. Starting at 10 ms skips 441 of the 882
    // frames, so three loops sound for 3 * 441 = 1323 frames.
    const Case cases[] = {{0, 2, 1764}, {0, 0, 882}, {10, 3, 3 * 441}, {0, 1, 882}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startMs << " ms, " << c.loops << " loops");
        out.clearCapture();
        bool done = false;
        SoundChannel ch = sound.play(c.startMs, c.loops, 0);
        ch.setOnComplete([&] { done = true; });
        out.mix(8192);
        mixer.pump();
        EXPECT_TRUE(done);
        EXPECT_EQ(soundingSpan(out.left()), std::make_pair(std::size_t(0), c.frames));
        const std::size_t first = Mixer::framesForMs(c.startMs);
        EXPECT_EQ(out.left()[0], static_cast<float>(first + 1) / 1000.0f);
        // Every repetition starts over at the start position.
        const std::size_t span = 882 - first;
        // The wrap goes back to the start position, not to the beginning: from 10 ms, frame 441 of
        // the output is sample 441 + 441 % 441 = 441 again.
        for (std::size_t i = 0; i < c.frames; ++i) ASSERT_EQ(out.left()[i], sound.sample(first + i % span, 0));
    }
}

TEST_F(MixerTest, CompletionArrivesAfterTheLastSampleAndNotAfterStop) {
    const Sound sound = Sound::fromMono(std::vector<float>(1000, 0.25f));
    int completions = 0;
    SoundChannel ch = sound.play();
    ch.setOnComplete([&] { ++completions; });
    // One frame short of the end, so a completion that came a frame early would be caught.
    out.mix(999);
    mixer.pump();
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(ch.isPlaying());
    out.mix(1);
    EXPECT_EQ(completions, 0) << "delivered only by pump, on the main thread";
    mixer.pump();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(ch.isPlaying());
    // A completed channel reports the full length and does not fall back to zero.
    EXPECT_DOUBLE_EQ(ch.position(), sound.length());
    out.mix(5000);
    mixer.pump();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(mixer.activeCount(), 0u);

    // Stopped halfway: silent from the next block, position frozen, no completion.
    out.clearCapture();
    SoundChannel stopped = sound.play();
    stopped.setOnComplete([&] { ++completions; });
    out.mix(512);
    stopped.stop();
    const double at = stopped.position();
    // Positions are in milliseconds of mixed audio: 512 frames are about 11.61 ms.
    EXPECT_NEAR(at, 512 * 1000.0 / 44100, 1e-9);
    out.mix(2048);
    mixer.pump();
    EXPECT_EQ(completions, 1);
    // The capture was cleared just before play, so 512 is exactly the number of frames rendered
    // before the stop.
    EXPECT_EQ(soundingSpan(out.left()).second, 512u);
    EXPECT_EQ(stopped.position(), at);
    EXPECT_EQ(mixer.activeCount(), 0u);

    // Stopped before it ever reached the mixer.
    SoundChannel never = sound.play();
    never.setOnComplete([&] { ++completions; });
    // No mix lies between play and stop here, so the stop has to cancel a start that is still
    // waiting.
    never.stop();
    out.clearCapture();
    out.mix(2048);
    mixer.pump();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(soundingSpan(out.left()).first, out.left().size());
}

TEST_F(MixerTest, PausingHoldsPositionClockAndWaitingStarts) {
    const Sound sound = Sound::fromMono(std::vector<float>(44100, 0.5f));  // 1 s
    SoundChannel ch = sound.play(0, 1, 0);
    // The clock is still 0, so this start is frame 4510: 100 frames into the block of audio mixed
    // after the pause.
    const std::uint64_t later = mixer.clock() + 4410 + 100;
    SoundChannel waiting = sound.playAt(later, 0, 1, 1);
    out.mix(4410);
    EXPECT_DOUBLE_EQ(ch.position(), 100.0);
    mixer.pause();
    out.clearCapture();
    // The output keeps asking for frames during a pause and gets silence. Two seconds is far past
    // the waiting start, which must not fire because the clock stands still.
    out.mix(44100 * 2);
    mixer.pump();
    EXPECT_DOUBLE_EQ(ch.position(), 100.0);
    EXPECT_EQ(mixer.clock(), 4410u);
    EXPECT_EQ(soundingSpan(out.left()).first, out.left().size()) << "paused output is silent";
    EXPECT_EQ(ch.leftPeak(), 0);
    EXPECT_EQ(waiting.startedAtFrame(), rt::detail::ChannelState::NOT_STARTED);
    EXPECT_TRUE(ch.isPlaying());

    mixer.resume();
    out.clearCapture();
    out.mix(4410);
    EXPECT_DOUBLE_EQ(ch.position(), 200.0);
    EXPECT_EQ(waiting.startedAtFrame(), later);
    // The capture restarted at clock 4410, so index 100 is frame 4510, where the second sound
    // joins: 0.5 + 0.5 = 1.0.
    EXPECT_EQ(out.right()[99], 0.5f);
    EXPECT_EQ(out.right()[100], 1.0f) << "both playing on the right from the scheduled frame";
}

TEST_F(MixerTest, PeaksFollowTheLastBlock) {
    const Sound sound = Sound::fromMono(sine(44100, 441, 0.8));
    struct Case {
        double pan, left, right;
    };
    for (const Case c : {Case{0, 0.8, 0.8}, Case{1, 0, 0.8}, Case{-1, 0.8, 0}, Case{-0.5, 0.8, 0.4}}) {
        SCOPED_TRACE(c.pan);
        SoundChannel ch = sound.play(0, 1, c.pan);
        // 441 Hz has a period of 100 frames, so this covers the crest at sample 25, where the sine
        // reaches its full 0.8.
        out.mix(512);  // more than a period of the tone
        EXPECT_NEAR(ch.leftPeak(), c.left, 1e-3);
        EXPECT_NEAR(ch.rightPeak(), c.right, 1e-3);
        ch.stop();
        // Stopping clears the peak at once, without another mix.
        EXPECT_EQ(ch.leftPeak(), 0);
    }
    // A quiet stretch gives a low peak.
    std::vector<float> stepped(2048, 0.9f);
    std::fill(stepped.begin() + 1024, stepped.end(), 0.1f);
    SoundChannel ch = Sound::fromMono(stepped).play();
    out.mix(512);
    EXPECT_FLOAT_EQ(static_cast<float>(ch.leftPeak()), 0.9f);
    // This covers frames 512 to 1535, half at 0.9 and half at 0.1. The peak must come from the
    // final block and not from the whole call.
    out.mix(1024);
    EXPECT_FLOAT_EQ(static_cast<float>(ch.leftPeak()), 0.1f);
    out.mix(1024);
    mixer.pump();
    EXPECT_EQ(ch.leftPeak(), 0);
}

TEST_F(MixerTest, MoreSoundsThanQueueAndVoicesStillAllComplete) {
    const Sound sound = Sound::fromMono(std::vector<float>(100, 0.001f));
    int completions = 0;
    std::vector<SoundChannel> channels;
    for (int i = 0; i < 3000; ++i) {
        channels.push_back(sound.play());
        // Nothing is mixed until the loop below, so a callback set after play cannot come too
        // late.
        channels.back().setOnComplete([&] { ++completions; });
    }
    // Pumping before each mix lets starts that did not fit earlier move on as voices come free.
    // The limit of 10 rounds makes a stuck sound fail the test instead of hanging it.
    for (int frame = 0; frame < 10 && completions < 3000; ++frame) {
        mixer.pump();
        out.mix(1024);
    }
    mixer.pump();
    EXPECT_EQ(completions, 3000);
    EXPECT_EQ(mixer.activeCount(), 0u);
}

TEST_F(MixerTest, DumpsWhatItMixesToAWavFile) {
    const std::string path = dir.file("dump.wav");
    ASSERT_TRUE(mixer.startDump(path));
    Sound::fromMono(ramp(700)).play(0, 1, -1);
    out.mix(1000);
    mixer.pump();
    // The dump has to be ended before the file is read back, so that its header and last samples
    // are written.
    mixer.stopDump();
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    // The sound lasts 700 frames but 1000 were mixed: the silence after it belongs in the dump
    // too.
    ASSERT_EQ(info.frames, 1000);
    std::vector<float> got(2000);
    sf_readf_float(f, got.data(), 1000);
    sf_close(f);
    for (std::size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(got[2 * i], out.left()[i]);
        ASSERT_EQ(got[2 * i + 1], 0.0f);
    }
}

// The device's own thread mixes; completions still arrive through pump on this thread.
TEST_F(MixerTest, SdlDeviceMixesOnItsThread) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // SDL picks its driver when audio is initialised, so the variable is set before the device
    // opens. The 0 passed to setenv keeps a driver the environment already names.
    rt::SdlAudioOutput device(mixer, 512);
    ASSERT_TRUE(device.open());
    bool done = false;
    SoundChannel ch = Sound::fromMono(std::vector<float>(2205, 0.5f)).play();  // 50 ms
    // The device may already be mixing by now, but a completion waits for pump, which this thread
    // first calls in the loop below.
    ch.setOnComplete([&] { done = true; });
    // One deadline serves both polling loops of this test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < until) {
        mixer.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done);
    EXPECT_GE(mixer.clock(), 2205u);
    // With a live device, a start needs a lead of at least 1024 frames, twice the 512 given to the
    // device, to be exact.
    EXPECT_GE(mixer.earliestExactFrame(), mixer.clock() + 1024);

    // Starts and stops racing the device: each playback ends exactly once, either way.
    const Sound shortSound = Sound::fromMono(std::vector<float>(300, 0.01f));
    int completions = 0, stops = 0;
    for (int i = 0; i < 300; ++i) {
        // Starts fall 0 to 600 frames after the clock and playbacks last 300 to 900 frames, so
        // late starts, waiting starts and repeats are mixed together.
        SoundChannel c = shortSound.playAt(mixer.clock() + static_cast<std::uint64_t>(i % 7) * 100, 0, 1 + i % 3, 0);
        c.setOnComplete([&] { ++completions; });
        if (i % 4 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(300 * (i % 5)));
            // A stop is counted just when the channel still claims to play. If the device finishes
            // it between this check and stop(), the completion must still be dropped, or the sum
            // at the end would exceed 300.
            if (c.isPlaying()) {
                c.stop();
                ++stops;
            }
        }
        // Pumping just every tenth round lets finished sounds pile up between deliveries.
        if (i % 10 == 0) mixer.pump();
    }
    while (mixer.activeCount() > 0 && std::chrono::steady_clock::now() < until) {
        mixer.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(mixer.activeCount(), 0u);
    EXPECT_EQ(completions + stops, 300);
    device.close();
}

TEST_F(MixerTest, AFadedStopEndsJustBeforeItsFrameAndIsNeverCompleted) {
    const Sound sound = Sound::fromMono(std::vector<float>(20000, 0.5f));
    struct Case {
        const char* what;
        std::uint64_t start, fadeEnd;  // from t0
        std::uint64_t played;
    } cases[] = {
        {"under way", 0, 5000, 5000},
        {"in its first frames: the fade is as short as what is left", 0, 600, 600},
        {"before its start: never sounds", 3000, 2000, 0},
        {"past its natural end: it completes, ending at its last sample", 0, 30000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out.clearCapture();
        // Frames in the table count from here, and the capture has just been cleared, so they are
        // also capture indices.
        const std::uint64_t t0 = out.framesMixed();
        SoundChannel ch = sound.playAt(t0 + c.start, 0, 1, -1, rt::SoundBus::Presentation);
        int completed = 0, ended = 0;
        ch.setOnComplete([&] { ++completed; });
        // onEnd fires for a stopped sound as well, where onComplete stays silent. The checks below
        // need exactly one of the first and none of the second.
        ch.setOnEnd([&] { ++ended; });
        ch.fadeOutBy(t0 + c.fadeEnd);
        out.mix(40000);
        mixer.pump();
        EXPECT_EQ(completed, 0) << "a stopped sound is never completed";
        EXPECT_EQ(ended, 1);
        ASSERT_TRUE(ch.ended());
        EXPECT_EQ(ch.framesPlayed(), c.played);
        const auto& left = out.left();
        if (c.played == 0) {
            EXPECT_EQ(soundingSpan(left).second, 0u);
            // A sound cancelled before its start has no end frame and keeps the NOT_STARTED mark.
            EXPECT_EQ(ch.endedAtFrame(), rt::detail::ChannelState::NOT_STARTED);
            continue;
        }
        // The end is one past the last sounding frame, the same convention soundingSpan uses.
        const std::uint64_t end = c.start + c.played;
        EXPECT_EQ(ch.endedAtFrame(), t0 + end);
        EXPECT_EQ(soundingSpan(left), std::make_pair(std::size_t(c.start), std::size_t(end)));
        EXPECT_TRUE(std::all_of(out.right().begin(), out.right().end(), [](float v) { return v == 0.0f; }));
        // Straight down over the fade, never above the recording.
        for (std::uint64_t f = c.start; f < end; ++f) {
            // Counts the frames left including this one, so the last is 1 and its level 0.5 /
            // FADE_FRAMES is small but not zero. A remainder shorter than the fade begins partway
            // down the slope rather than squeezing in a whole one.
            const std::uint64_t left_ = end - f;
            // A fade end at or past the natural end of 20000 frames leaves the recording at full
            // level to its last sample.
            const float expected =
                c.fadeEnd >= 20000 || left_ >= Mixer::FADE_FRAMES ? 0.5f : 0.5f * left_ / Mixer::FADE_FRAMES;
            ASSERT_FLOAT_EQ(left[f], expected) << f;
        }
    }
}

TEST_F(MixerTest, MainSoundsDuckUnderAPresentationAndItCountsTheirOverlap) {
    // Decibels to an amplitude factor: 20 dB down would be 10^-1 = 0.1.
    const float duck = static_cast<float>(std::pow(10.0, -Mixer::DUCK_DB / 20));
    const Sound centred = Sound::fromMono(std::vector<float>(30000, 0.5f));
    const Sound stimulus = Sound::fromMono(std::vector<float>(10000, 0.25f));
    const std::uint64_t t0 = out.framesMixed();
    // The main sound spans frames 2000 to 32000 and the presentation 10000 to 20000, so the level
    // can be read before, during and after the duck.
    centred.playAt(t0 + 2000, 0, 1, 0);
    SoundChannel left = stimulus.playAt(t0 + 10000, 0, 1, -1, rt::SoundBus::Presentation);
    out.mix(40000);
    mixer.pump();
    const auto& r = out.right();  // the main sound alone
    EXPECT_FLOAT_EQ(r[t0 + 9000], 0.5f) << "full level well before";
    for (std::uint64_t f = t0 + 10000; f < t0 + 20000; ++f)
        ASSERT_FLOAT_EQ(r[f], 0.5f * duck) << "ducked throughout " << f;
    // For the level to be down on the first frame of the presentation, the mixer has to act on the
    // scheduled start ahead of time.
    EXPECT_LT(r[t0 + 10000 - 1], 0.5f) << "already going down before the presentation";
    EXPECT_FLOAT_EQ(r[t0 + 20000 + Mixer::DUCK_FRAMES - 1], 0.5f * duck) << "and until a gap after it";
    EXPECT_FLOAT_EQ(r[t0 + 20000 + 2 * Mixer::DUCK_FRAMES + 10], 0.5f) << "then back";
    // The centred main sound is equal on both sides, so subtracting right from left cancels it,
    // ducked or not, and leaves the presentation.
    for (std::uint64_t f = t0 + 10000; f < t0 + 20000; ++f)
        ASSERT_FLOAT_EQ(out.left()[f] - r[f], 0.25f) << "the presentation itself is untouched " << f;
    EXPECT_EQ(left.framesOverlapped(), 10000u);

    // Without a main sound along, no overlap.
    SoundChannel alone = stimulus.playAt(out.framesMixed() + 100, 0, 1, 1, rt::SoundBus::Presentation);
    // The main sound ended at frame 32000, before the 40000 already mixed, so the second
    // presentation plays alone.
    out.mix(12000);
    mixer.pump();
    EXPECT_EQ(alone.framesOverlapped(), 0u);
    EXPECT_EQ(alone.framesPlayed(), 10000u);
}

TEST_F(MixerTest, TheLimiterHoldsTheSumUnderItsCeilingOnTheMainSoundsAlone) {
    // The second value is the ceiling that the peak is held to below.
    mixer.setMix(1.0f, 0.99f);
    const Sound loud = Sound::fromMono(std::vector<float>(10000, 0.9f));
    const Sound centred = Sound::fromMono(std::vector<float>(30000, 0.6f));
    const std::uint64_t t0 = out.framesMixed();
    loud.playAt(t0 + 5000, 0, 1, -1, rt::SoundBus::Presentation);
    centred.playAt(t0, 0, 1, 0);
    centred.playAt(t0, 0, 1, 0);  // 1.2 together: over full scale alone
    out.mix(40000);
    mixer.pump();
    float peak = 0;
    for (std::size_t f = 0; f < out.left().size(); ++f) {
        peak = std::max({peak, std::fabs(out.left()[f]), std::fabs(out.right()[f])});
        if (f >= t0 + 5000 && f < t0 + 15000) {
            // The centred pair cancels in the difference. Had the limiter turned down the whole
            // sum, this would fall below 0.9; instead the main sounds give way and keep at most
            // 0.99 - 0.9 = 0.09.
            ASSERT_NEAR(out.left()[f] - out.right()[f], 0.9f, 1e-6) << "the presentation keeps its level " << f;
        }
    }
    EXPECT_LE(peak, 0.99f);
    // Outside the presentation the pair alone reaches 1.2 for 20000 frames, so limiting has to go
    // on well beyond the 10000 frames of overlap.
    EXPECT_GT(mixer.limitedFrames(), 15000u);
    // 15000 frames after the presentation ended, the main sounds have risen back to the ceiling, a
    // gain of about 0.99 / 1.2 = 0.825.
    EXPECT_NEAR(out.right()[t0 + 30000 - 1], 0.99f, 0.01) << "it lets go slowly, never past the ceiling";
}
