/*
 * Follows sounds from playSound to the samples heard in each ear. playSound turns a duration, kind
 * and code into a SoundObject with its delay and loops, or gives null; stepping the frame loop
 * then takes it from waiting through playing to released. The tests drive this with the fixture's
 * step and run, and runsOf finds the stretches of sound in what the headless audio captured for
 * each ear, so starts and lengths are compared in samples. Sounds share one scheduler and one
 * mixer, and a test that needs an overlong or missing recording first replaces the lookup through
 * ImportSounds::init.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frameworks/core/Engine.h"
#include "game/sounds/SoundManager.h"
#include "game/sounds/SoundScheduler.h"
#include "runtime/core/Random.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/HeadlessAudio.h"
#include "runtime/sound/Mixer.h"
#include "testing/PlaybackFixture.h"

using game::ImportSounds;
using game::SoundManager;
using game::SoundObject;
using game::SoundObjectPtr;

namespace {

using tp::testing::catalogueSound;
using tp::testing::F;
using tp::testing::PlaybackTest;
using tp::testing::runsOf;
using tp::testing::Span;
using tp::testing::toneOf;

}  // namespace

// A name starts late by half of what its repeats leave free, and by nothing if they overrun. For
// 5000 ms, four plays of 1200 ms fill 4800, so it starts (5000 - 4800) / 2 = 100 ms late; for 1000
// ms, two of 700 ms overrun, so it starts on time.
TEST_F(PlaybackTest, RepeatsAndLateStartsFollowTheBands) {
    struct Case {
        double duration;
        const char* kind;
        int code;
        // Counts the plays themselves, not the repeats after the first: 2 with a 1200 ms name
        // sounds for 2400 ms.
        int loops;
        double lateMs;   // how much later than the asked-for delay it starts
        double playsMs;  // how long it sounds
    } cases[] = {
        {3000, "voice", 5, 2, 300, 2400},  // long name twice, centred
        {5000, "voice", 5, 4, 100, 4800},  // as many as fit
        {4000, "voice", 5, 3, 200, 3600},
        {1000, "voice", 5, 2, 0, 1400},    // short name twice, running 400 ms past the window
        {2500, "voice", 1, 1, 650, 1200},  // a 2000 band name once
        {2000, "sound", 5, 1, 0, 2000},    // a noise keeps its delay and plays once
        {4999, "sound", 2, 1, 0, 4000},    // the 4-second band
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.duration));
        // The capture is emptied for each case, otherwise earlier runs would break the
        // one-run-per-ear checks below.
        audio->clearCapture();
        // A reference noise made in the same frame shows where the asked-for delay lands.
        SoundObjectPtr reference = SoundManager::playSound(0.5, 500, 0, SoundManager::SIDE_LEFT, "sound");
        SoundObjectPtr s = SoundManager::playSound(0.5, c.duration, c.code, SoundManager::SIDE_RIGHT, c.kind);
        ASSERT_TRUE(s && reference);
        EXPECT_EQ(s->loops, c.loops);
        EXPECT_NEAR(s->delay, 0.5 + c.lateMs / 1000, 1e-12);
        // The extra 1000 ms cover the half second of asked-for delay and leave time for the
        // completion to be seen.
        run(static_cast<std::int64_t>(c.playsMs + c.lateMs) + 1000);
        const auto left = runsOf(audio->left()), right = runsOf(audio->right());
        ASSERT_EQ(left.size(), 1u);
        ASSERT_EQ(right.size(), 1u);
        // The left ear marks where an unshifted 0.5 s delay lands, so the difference is the
        // lateness alone, whatever time passes before either is heard.
        EXPECT_EQ(right[0].start - left[0].start, F(c.lateMs));
        EXPECT_EQ(right[0].length, F(c.playsMs));
        EXPECT_TRUE(s->isReleased() && reference->isReleased());
    }
}

// No whole play of 4500 ms fits into 4000, so loops is 0, yet the recording is still heard once
// and in full. Its delay grows by half the window: 1 s + 2 s = 3 s.
TEST_F(PlaybackTest, NameLongerThanItsWindowPlaysOnceHalfTheWindowLate) {
    // Lengthens one recording only; other symbols still come from the catalogue.
    ImportSounds::init([](const std::string& symbol) {
        return symbol == "animalVoice4_long" ? toneOf(4500) : catalogueSound(symbol);
    });
    SoundObjectPtr s = SoundManager::playSound(1, 4000, 4, SoundManager::SIDE_LEFT, "voice");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->loops, 0);
    EXPECT_DOUBLE_EQ(s->delay, 3);
    run(9000);
    const auto left = runsOf(audio->left());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].length, F(4500));
}

// A request that selects no recording gives a null pointer. 499 ms lies just under the 500 ms at
// which code 0 does play in the other tests.
TEST_F(PlaybackTest, NothingSelectedPlaysNothing) {
    struct Case {
        double duration;
        const char* kind;
        int code;
    } cases[] = {{499, "sound", 0}, {2000, "sound", 28}, {2000, "voice", -1}, {5000, "sound", 21}, {1500, "voice", 1}};
    for (const Case& c : cases) EXPECT_FALSE(SoundManager::playSound(0, c.duration, c.code, 0, c.kind)) << c.code;
    // A refused request must not leave an entry behind in the scheduler either.
    EXPECT_EQ(game::SoundScheduler::instance().liveCount(), 0u);
}

// The line is written during playSound, as no frame has run yet. Its delay is the adjusted one:
// 0.25 s plus (3000 - 2 * 1200) / 2 = 300 ms gives 0.55.
TEST_F(PlaybackTest, CreationIsTracedWithItsFigures) {
    SoundObjectPtr s = SoundManager::playSound(0.25, 3000, 5, SoundManager::SIDE_LEFT, "voice");
    ASSERT_TRUE(s);
    EXPECT_TRUE(
        traced("    SoundObject. delay: 0.55, duration: 3000, side: 0, length: 1200, loops: 2, class: "
               "animalVoice5_long"));
    s->stop();
}

TEST_F(PlaybackTest, DelayOfZeroStartsAtALaterStepAndCompletesOnce) {
    int done = 0;
    SoundObjectPtr s = SoundManager::playSound(0, 500, 7, SoundManager::SIDE_CENTER, "sound", [&] { ++done; });
    ASSERT_TRUE(s);
    // Even with no delay the sound gets no channel inside playSound; the next step of the frame
    // loop gives it one. Callers must not expect a channel on return.
    EXPECT_FALSE(s->soundChannel);
    EXPECT_TRUE(s->isWaiting());
    step(33);
    EXPECT_TRUE(s->soundChannel);
    EXPECT_TRUE(s->isPlaying());
    run(1000, 33);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(s->isReleased());
    EXPECT_FALSE(s->soundChannel);
    // Both ears, at full level.
    const auto left = runsOf(audio->left()), right = runsOf(audio->right());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left, right);
    EXPECT_EQ(left[0].length, F(500));
    EXPECT_FLOAT_EQ(audio->left()[left[0].start], 0.5f);
    // Nothing more happens to a released sound.
    s->pause();
    s->resume();
    s->stop();
    run(200);
    EXPECT_EQ(done, 1);
}

// A round as the play rules schedule it: the leading ear at once, the trailing ear from an
// engine timer of the lag, each ear's i-th animal i * spacing later; frames of 23 to 43 ms.
struct RoundCase {
    double overlap;
    int perEar;
    // Test names may hold only letters, digits and underscores, so the overlap is written as a
    // whole percentage: 0.25 with one per ear gives overlap25_x1.
    std::string name() const {
        return "overlap" + std::to_string(static_cast<int>(overlap * 100)) + "_x" + std::to_string(perEar);
    }
    // GoogleTest finds this by argument lookup and prints the readable name instead of the raw
    // bytes of the struct.
    friend void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name(); }
};

class RoundOnsets : public PlaybackTest, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(RoundOnsets, EarsStartExactlyTheScheduledSamplesApart) {
    const RoundCase rc = GetParam();
    // All in milliseconds: D is the length of a sound, L the lag of the trailing ear, S the step
    // from one animal to the next in the same ear. At overlap 0.5 they are 2000, 1000 and 3500,
    // which leaves 500 ms between the end of the trailing sound and the next leading one.
    const double D = 2000, L = D * (1 - rc.overlap), S = D + L + 500;
    // The seed comes from the case, so each case gets its own uneven frame times, the same on
    // every run.
    rt::Random jitter(1234 + static_cast<int>(rc.overlap * 100) + rc.perEar);
    int completed = 0;
    auto schedule = [&](int side) {
        // A failing ASSERT leaves only this lambda, not the test; the count of completions further
        // down then fails as well.
        for (int i = 0; i < rc.perEar; ++i)
            ASSERT_TRUE(SoundManager::playSound(i * S / 1000, D, 4 + i, side, "sound", [&] { ++completed; }));
    };
    // Start somewhere in the middle of a frame loop that has been running a while.
    for (int i = 0; i < 7; ++i) step(20 + static_cast<int>(jitter.next() * 21));
    audio->clearCapture();
    schedule(SoundManager::SIDE_LEFT);
    // With full overlap the lag is 0, so both ears are scheduled in the same frame and no timer is
    // used.
    if (rc.overlap == 1)
        schedule(SoundManager::SIDE_RIGHT);
    else
        fw::Engine::addTimerCallback(L / 1000, 1, [&](const rt::Value&) { schedule(SoundManager::SIDE_RIGHT); });
    // The limit of 600 frames turns a completion that is never reported into a failure instead of
    // an endless loop.
    for (int f = 0; f < 600 && completed < 2 * rc.perEar; ++f) step(33 + static_cast<int>(jitter.next() * 21) - 10);
    // Another 300 ms would bring out a completion called twice or a stray sound.
    run(300, 33);
    ASSERT_EQ(completed, 2 * rc.perEar);

    const auto left = runsOf(audio->left()), right = runsOf(audio->right());
    ASSERT_EQ(left.size(), static_cast<std::size_t>(rc.perEar));
    ASSERT_EQ(right.size(), static_cast<std::size_t>(rc.perEar));
    // Every sample outside its own sounds is exactly 0 in each ear; each sound is whole.
    const std::int64_t lead = left[0].start;
    for (int i = 0; i < rc.perEar; ++i) {
        // With overlap 0.5 and two per ear, the left runs start 0 and 3500 ms after the lead and
        // the right ones 1000 and 4500. The timer for the right ear can fire only on a frame, and
        // frames are uneven, so exact equality shows that the onset does not depend on when that
        // frame came.
        EXPECT_EQ(left[i], (Span{lead + F(i * S), F(D)})) << i;
        EXPECT_EQ(right[i], (Span{lead + F(L + i * S), F(D)})) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Overlaps, RoundOnsets,
                         ::testing::Values(RoundCase{0, 1}, RoundCase{0.25, 1}, RoundCase{0.5, 1}, RoundCase{1, 1},
                                           RoundCase{1, 2}, RoundCase{0.5, 2}, RoundCase{0, 2}),
                         [](const auto& param) { return param.param.name(); });

TEST_F(PlaybackTest, PauseKeepsThePlaceAndTheOffsetToTheOtherEar) {
    // Overlap 0.5: the right ear is due 1000 ms after the left. The application leaves the
    // foreground 800 ms into the left sound, for five seconds.
    SoundObjectPtr left = SoundManager::playSound(0, 2000, 9, SoundManager::SIDE_LEFT, "sound");
    SoundObjectPtr right = SoundManager::playSound(1, 2000, 9, SoundManager::SIDE_RIGHT, "sound");
    // A sound is heard LEAD_MS after it is due, so the lead is added to arrive 800 ms into the
    // recording.
    run(static_cast<std::int64_t>(game::SoundScheduler::LEAD_MS) + 800);
    left->pause();
    right->pause();
    EXPECT_TRUE(left->isPaused());
    EXPECT_EQ(left->channelPosition(), 800);
    EXPECT_TRUE(right->isWaiting()) << "a sound waiting for its delay is not paused";
    // The engine pause holds the right ear's remaining delay, which pausing the waiting sound does
    // not do; the mixer pause holds the output.
    fw::Engine::setPause(true);
    mixer->pause();
    run(5000, 33);
    mixer->resume();
    left->resume();
    right->resume();
    fw::Engine::setPause(false);
    run(4000, 33);
    EXPECT_TRUE(left->isReleased() && right->isReleased());

    const auto l = runsOf(audio->left()), r = runsOf(audio->right());
    // The pause cuts the left sound into two runs, while the right one had not begun and stays
    // whole.
    ASSERT_EQ(l.size(), 2u);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(l[0].length, F(800));
    EXPECT_EQ(l[1].length, F(1200)) << "not a sample lost or played twice";
    // The right ear was due 1000 ms after the left and 800 had been played, so 200 ms remain after
    // the resume.
    EXPECT_EQ(r[0].start - l[1].start, F(1000) - F(800));
    EXPECT_EQ(r[0].length, F(2000));
}

TEST_F(PlaybackTest, PausedRepeatedNameStartsAgainWithAllItsRepeats) {
    SoundObjectPtr s = SoundManager::playSound(0, 3000, 5, SoundManager::SIDE_LEFT, "voice");
    ASSERT_EQ(s->loops, 2);
    // The name starts 300 ms late to be centred, and 1500 ms of playing is 300 ms into its second
    // 1200 ms play.
    run(static_cast<std::int64_t>(game::SoundScheduler::LEAD_MS) + 300 + 1500);  // into the second repeat
    s->pause();
    // Unlike a sound that plays once, a repeated one does not keep its place: position 0 means the
    // resume gives the full 2 * 1200 = 2400 ms again.
    EXPECT_EQ(s->channelPosition(), 0);
    run(1000);
    s->resume();
    run(4000);
    EXPECT_TRUE(s->isReleased());
    const auto l = runsOf(audio->left());
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].length, F(1500));
    EXPECT_EQ(l[1].length, F(2400));
}

TEST_F(PlaybackTest, StopBeforeOrDuringPlaybackNeverCallsBack) {
    int done = 0;
    SoundObjectPtr waiting = SoundManager::playSound(0.5, 1000, 3, SoundManager::SIDE_LEFT, "sound", [&] { ++done; });
    SoundObjectPtr playing = SoundManager::playSound(0, 2000, 3, SoundManager::SIDE_RIGHT, "sound", [&] { ++done; });
    // Still short of the 500 ms delay, so the first sound is stopped while waiting.
    run(300);
    waiting->stop();
    run(static_cast<std::int64_t>(game::SoundScheduler::LEAD_MS) + 200);
    playing->stop();
    EXPECT_TRUE(waiting->isReleased() && playing->isReleased());
    // Runs well past the natural end of both, where a completion left behind would show up.
    run(3000);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(runsOf(audio->left()).empty()) << "the stopped waiting sound never played";
    const auto r = runsOf(audio->right());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_LT(r[0].length, F(2000));
}

TEST_F(PlaybackTest, MissingRecordingIsSilenceOfItsLengthAndCompletes) {
    ImportSounds::init([](const std::string& symbol) {
        return symbol == "animalSound6_2s" || symbol == "animalVoice6_long" ? rt::Sound() : catalogueSound(symbol);
    });
    // Notes which sound completed and the mixer clock at that moment, as silence leaves no run to
    // measure.
    std::vector<std::pair<std::string, std::uint64_t>> done;
    // Made in the same frame as the two silences, so its run shows where they begin.
    SoundObjectPtr reference = SoundManager::playSound(0, 500, 0, SoundManager::SIDE_LEFT, "sound");
    SoundObjectPtr noise = SoundManager::playSound(0, 2000, 6, SoundManager::SIDE_LEFT, "sound",
                                                   [&] { done.emplace_back("noise", mixer->clock()); });
    SoundObjectPtr name = SoundManager::playSound(0, 2500, 6, SoundManager::SIDE_RIGHT, "voice",
                                                  [&] { done.emplace_back("name", mixer->clock()); });
    ASSERT_TRUE(noise && name);
    EXPECT_TRUE(traced("animalSound6_2s is missing; 2000 ms of silence"));
    EXPECT_TRUE(traced("animalVoice6_long is missing; 2500 ms of silence"));
    run(1000);
    // A paused silence keeps its place like a sound: 1000 ms more after it goes on.
    name->pause();
    const std::uint64_t pausedAt = mixer->clock();
    run(1000);
    name->resume();
    const std::uint64_t resumedAt = mixer->clock();
    run(3000);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].first, "noise");
    EXPECT_EQ(done[1].first, "name");
    const auto start = static_cast<std::uint64_t>(runsOf(audio->left())[0].start);
    // Completions are seen at the first frame after the silence has been mixed.
    EXPECT_GE(done[0].second, start + F(2000));
    EXPECT_LE(done[0].second, start + F(2010));
    // The silence had used up pausedAt - start by the pause, so at least the rest of its 2500 ms
    // must pass after the resume.
    EXPECT_GE(done[1].second - resumedAt, F(2500) - (pausedAt - start));
    EXPECT_TRUE(runsOf(audio->right()).empty());
    EXPECT_EQ(runsOf(audio->left()).size(), 1u) << "only the reference sounded";
}

// Only unpaused time counts against the 1 s delay: 500 + 400 = 900 ms still waits, and 200 more
// makes 1100 and starts it. The 3000 ms in between add nothing.
TEST_F(PlaybackTest, DelayStandsStillWhileTheFrameLoopIsPaused) {
    SoundObjectPtr s = SoundManager::playSound(1, 500, 2, SoundManager::SIDE_LEFT, "sound");
    run(500);
    fw::Engine::setPause(true);
    run(3000);
    EXPECT_TRUE(s->isWaiting());
    fw::Engine::setPause(false);
    run(400);
    EXPECT_TRUE(s->isWaiting());
    run(200);
    EXPECT_FALSE(s->isWaiting());
    run(1000);
    EXPECT_TRUE(s->isReleased());
}
