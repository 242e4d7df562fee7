/*
 * Plays talks of the Brigo character in a headless shell and follows them step by step on the
 * shell's clock. A shown talk slides in for 500 ms, speaks for as long as its tone lasts, slides
 * out for another 500 ms and then runs its callback; most expected times below are sums of these
 * three. The fixture shares one character, one input blocker and one callback counter, and the
 * tests watch how the three change together. Poses are read back as the names of visible children,
 * and blinkCount tells when the face has ticked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/brigo/Brigo.h"
#include "runtime/display/Sprite.h"
#include "testing/HeadlessShell.h"
#include "testing/TempDir.h"

using platform::Brigo;

namespace {

// The name of the one visible pose of a part of the character.
std::string pose(const Brigo& brigo, const char* part) {
    // A missing part gives an empty string. Two poses visible at once are joined with "+", so a
    // comparison with a single name fails in that case too; children whose names do not start with
    // "clip_" are left out.
    auto box = brigo.character()->getChild<rt::DisplayObjectContainer>(part);
    if (!box) return "";
    std::string shown;
    for (const auto& c : box->children())
        if (c->visible() && c->name().rfind("clip_", 0) == 0) shown += (shown.empty() ? "" : "+") + c->name();
    return shown;
}

// A 1000 × 600 window holding the input blocker and the character above it, as the screen
// manager lays them out.
class BrigoTest : public ::testing::Test {
protected:
    BrigoTest() : shell(1000, 600) {
        // The blocker is a rectangle over the whole window with a fill of alpha 0, hidden until a
        // talk shows it.
        modal = rt::Sprite::create();
        modal->graphics().beginFill(0, 0);
        modal->graphics().drawRect(0, 0, 1000, 600);
        modal->graphics().endFill();
        modal->setVisible(false);
        shell.app->stage().addChild(modal);
        // Added to the stage after the blocker, so the character lies above it.
        brigo = Brigo::create(modal);
        shell.app->stage().addChild(brigo);
        // 600 is the window's bottom edge; tests that look for the character out of sight expect
        // it at 600 plus its height.
        brigo->setY(600);
        brigo->setHorizonalPosition();
    }
    ~BrigoTest() override { brigo->release(); }

    // The point lies at half the window's width and 150 above its bottom edge, where the character
    // stands by default.
    void tapCharacter() { shell.tap(500, 450); }
    // Shown: the whole character stands on the window's bottom edge, feet and all.
    void expectStanding() const {
        // Checks the place in two ways: the position against standingY, and the drawn bounds
        // against the window, whose bottom edge is 600 and whose top is 0.
        EXPECT_DOUBLE_EQ(brigo->y(), brigo->standingY());
        const auto look = brigo->getBounds(nullptr);
        EXPECT_NEAR(look.y + look.height, 600, 1e-6);
        EXPECT_GE(look.y, 0);
    }

    // Declared first, so it is destroyed last, after the blocker and the character that sit on its
    // stage.
    tp::testing::HeadlessShell shell;
    rt::SpritePtr modal;
    std::shared_ptr<Brigo> brigo;
    int calls = 0;
    // Shared by the tests of the fixture, so those with several talks either reset calls or count
    // on from the earlier value.
    Brigo::Callback counted = [this] { ++calls; };
};

}  // namespace

TEST_F(BrigoTest, MadeHiddenInIdlePosesWithoutItsFlyingParts) {
    EXPECT_FALSE(brigo->visible());
    EXPECT_EQ(pose(*brigo, "clip_hat"), "clip_normal");
    EXPECT_EQ(pose(*brigo, "clip_eyes"), "clip_normal");
    EXPECT_EQ(pose(*brigo, "clip_beak"), "clip_normal");
    auto body = brigo->character()->getChild<rt::DisplayObjectContainer>("clip_body");
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->getChildByName("clip_fly1")->visible());
    EXPECT_FALSE(body->getChildByName("clip_fly2")->visible());
    // Index 0 is drawn first, so the frame lies behind the character.
    EXPECT_EQ(brigo->getChildIndex(brigo->frame().get()), 0);
    EXPECT_EQ(brigo->getChildIndex(brigo->character().get()), 1);
    EXPECT_EQ(brigo->character()->currentFrame(), 1);
    EXPECT_FALSE(brigo->frame()->visible());
}

TEST_F(BrigoTest, PlacesAndModes) {
    struct Case {
        void (Brigo::*place)();
        double x;
    };
    // The places are fractions of the window's width: 0.75, 0.25 and 0.5 of 1000.
    for (const Case c : {Case{&Brigo::setRight, 750}, Case{&Brigo::setLeft, 250}, Case{&Brigo::setCenter, 500}}) {
        (brigo.get()->*c.place)();
        EXPECT_DOUBLE_EQ(brigo->x(), c.x);
    }
    brigo->setRight();
    // Resizing is followed by a call to setHorizonalPosition, which works the place out again:
    // 0.75 of 2000 is 1500.
    shell.app->stage().setSize(2000, 600);
    brigo->setHorizonalPosition();
    EXPECT_DOUBLE_EQ(brigo->x(), 1500) << "the fraction is kept across resizes";

    // The half figure is the character's frame 2 together with the visible frame behind it;
    // turning it off has to undo both.
    brigo->setHalf(true);
    EXPECT_EQ(brigo->character()->currentFrame(), 2);
    EXPECT_TRUE(brigo->frame()->visible());
    brigo->setHalf(false);
    EXPECT_EQ(brigo->character()->currentFrame(), 1);
    EXPECT_FALSE(brigo->frame()->visible());
}

TEST_F(BrigoTest, ShownTalkSlidesInSpeaksAndSlidesOutBeforeItsCallback) {
    struct Case {
        const char* name;
        bool skip;
        bool tapWhileSpeaking;
        std::int64_t callbackAfterMs;  // from the start of the talk, give or take a frame
    };
    // The sums read slide-in, voice, slide-out. A tap 300 ms into the voice cuts the talk to 1300
    // ms where skipping is allowed, and leaves it at 2000 ms where it is not.
    const Case cases[] = {
        {"skippable, not tapped", true, false, 500 + 1000 + 500},
        {"skippable, tapped", true, true, 500 + 300 + 500},
        {"not skippable, tapped", false, true, 500 + 1000 + 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        // The cases share one shell whose clock runs on, so times are taken from the start of each
        // talk.
        const std::int64_t start = rt::Clock::millisSinceStart();
        brigo->talk(tp::testing::HeadlessShell::tone(1000), Brigo::FEELING_NORMAL, c.skip, counted);
        EXPECT_TRUE(brigo->visible());
        EXPECT_TRUE(modal->visible());
        EXPECT_DOUBLE_EQ(brigo->y(), 600 + brigo->height()) << "starts out of sight";
        // Halfway through the 500 ms slide the character must be strictly between its start and
        // the bottom edge.
        shell.runMs(250);
        EXPECT_GT(brigo->y(), 600);
        EXPECT_LT(brigo->y(), 600 + brigo->height());
        // Now 550 ms in, just past the slide, so the character stands and the voice has begun.
        shell.runMs(300);
        expectStanding();
        EXPECT_TRUE(brigo->talking());
        std::int64_t finishedAt = -1;
        // Brings the talk to 800 ms, which is 300 ms into the voice, the moment the tapped case
        // reckons with.
        shell.runMs(250);
        if (c.tapWhileSpeaking) tapCharacter();
        EXPECT_EQ(brigo->talking(), !(c.skip && c.tapWhileSpeaking));
        // The bound of 200 steps keeps a lost callback from hanging the test; finishedAt then
        // stays -1 and fails the time check below.
        for (int i = 0; i < 200 && finishedAt < 0; ++i) {
            shell.app->step();
            if (calls > 0) finishedAt = rt::Clock::millisSinceStart() - start;
            // The blocker has to stay up through the slide-out, right until the callback has run.
            if (calls == 0) {
                EXPECT_TRUE(modal->visible());
            }
        }
        EXPECT_NEAR(static_cast<double>(finishedAt), static_cast<double>(c.callbackAfterMs), 120);
        EXPECT_FALSE(brigo->visible());
        EXPECT_FALSE(modal->visible());
        EXPECT_EQ(pose(*brigo, "clip_beak"), "clip_normal");
        EXPECT_EQ(pose(*brigo, "clip_hat"), "clip_normal");
        EXPECT_EQ(pose(*brigo, "clip_eyes"), "clip_normal");
        // Runs on well past the end, so that a second call would be counted.
        shell.runMs(1500);
        EXPECT_EQ(calls, 1) << "the callback runs once";
    }
}

TEST_F(BrigoTest, LeftStandingTheCallbackRunsAtTheEndOfTheSound) {
    // The last argument, false, leaves the character standing after the voice instead of sliding
    // it out.
    brigo->talk(tp::testing::HeadlessShell::tone(400), Brigo::FEELING_NORMAL, true, counted, false);
    // The 400 ms tone ends at 900 ms. At 850 ms the callback must still be waiting, and at 1000 ms
    // it must have run.
    shell.runMs(500 + 350);
    EXPECT_EQ(calls, 0);
    shell.runMs(150);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(brigo->visible());
    expectStanding();
    // The blocker goes when the voice ends, even though the character stays in view.
    EXPECT_FALSE(modal->visible());
    EXPECT_EQ(pose(*brigo, "clip_beak"), "clip_normal");
    // A talk that goes on from where the character stands does not drop below the screen.
    brigo->talk(tp::testing::HeadlessShell::tone(200), Brigo::FEELING_NORMAL, true, counted, true, true);
    expectStanding();
    // Leaves ample room for the 200 ms tone and the 500 ms slide-out; there is no slide-in this
    // time.
    shell.runMs(1500);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(brigo->visible());
}

TEST_F(BrigoTest, HiddenTalkNeverShowsTheCharacterOrTheBlocker) {
    brigo->setY(600);
    brigo->talkHidden(tp::testing::HeadlessShell::tone(300), counted);
    EXPECT_TRUE(brigo->talking());
    // Twelve steps have to outlast the 300 ms tone, since the callback is expected straight after
    // the loop.
    for (int i = 0; i < 12; ++i) {
        shell.app->step();
        EXPECT_FALSE(brigo->visible());
        EXPECT_FALSE(modal->visible());
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(brigo->talking());
    EXPECT_DOUBLE_EQ(brigo->y(), 600) << "a hidden talk leaves the character where it was";
}

TEST_F(BrigoTest, CancelledSoundsRunNoCallbackOrSlideOutFirst) {
    // Cancelled while speaking: the character stays up with the blocker, nothing runs.
    brigo->talk(tp::testing::HeadlessShell::tone(1000), Brigo::FEELING_NORMAL, true, counted);
    // 200 ms into the voice, with the slide-in over.
    shell.runMs(700);
    brigo->cancelSound();
    EXPECT_FALSE(brigo->channel());
    shell.runMs(2000);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(brigo->visible());
    EXPECT_TRUE(modal->visible());
    expectStanding();
    tapCharacter();
    EXPECT_EQ(calls, 0) << "with no sound a tap skips nothing";
    // The next talk slides in from below again.
    brigo->talk(tp::testing::HeadlessShell::tone(100), Brigo::FEELING_NORMAL, true, counted);
    // The character was still standing, yet a talk without the flag to go on from there starts
    // below the window.
    EXPECT_DOUBLE_EQ(brigo->y(), 600 + brigo->height());
    // Cancelled during the slide-in: nothing plays, it slides out and the callback runs.
    shell.runMs(200);
    // 200 ms into the slide-in, before the voice has started.
    brigo->cancelSound();
    // At 510 ms the slide-in has just ended, and the cancelled voice must not have begun. The
    // slide-out then needs 500 ms, which the 600 ms below cover.
    shell.runMs(310);
    EXPECT_FALSE(brigo->talking());
    EXPECT_FALSE(brigo->channel());
    shell.runMs(600);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(brigo->visible());
    EXPECT_FALSE(modal->visible());
    // calcel slides out and runs nothing, leaving visibility and blocker to the caller.
    calls = 0;
    brigo->talk(tp::testing::HeadlessShell::tone(2000), Brigo::FEELING_NORMAL, true, counted);
    // 300 ms into the voice; the 1000 ms after calcel are twice what the slide-out takes.
    shell.runMs(800);
    brigo->calcel();
    shell.runMs(1000);
    EXPECT_EQ(calls, 0);
    EXPECT_DOUBLE_EQ(brigo->y(), 600 + brigo->height());
    EXPECT_TRUE(modal->visible());
}

// A talk started while the character slides belongs to itself: the slide finishes the shown
// talk it was part of, with that talk's callback, and the new talk's callback waits for its own
// sound. A shown talk that cuts a slide short finishes the earlier talk first.
TEST_F(BrigoTest, ATalkStartedDuringASlideLeavesTheSlideToItsOwnTalk) {
    using tp::testing::HeadlessShell;
    struct Case {
        const char* name;
        std::int64_t startAfterMs;  // from the start of the shown talk (500 in, 300 speaking, 500 out)
        bool hidden;
        std::int64_t earlierDoneAfterMs;  // from the start of the new talk
        std::int64_t newDoneAfterMs;
    };
    // The shown talk slides out from 800 to 1300 ms. A hidden talk begun at 1000 ms sees it finish
    // 300 ms later; one begun at 200 ms sees the other 300 ms of the slide-in and then a 500 ms
    // slide-out, without the earlier voice. A shown talk finishes the earlier one at once, hence
    // 0.
    const Case cases[] = {
        {"hidden talk during the slide-out", 500 + 300 + 200, true, 300, 1000},
        {"hidden talk during the slide-in", 200, true, 300 + 500, 1000},
        {"shown talk during the slide-out", 500 + 300 + 200, false, 0, 500 + 1000 + 500},
        {"shown talk during the slide-in", 200, false, 0, 500 + 1000 + 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both callbacks hold references to these counters, so each case has to run its talks to
        // the end before the next one begins.
        int earlier = 0, later = 0;
        brigo->talk(HeadlessShell::tone(300), Brigo::FEELING_NORMAL, true, [&earlier] { ++earlier; });
        shell.runMs(c.startAfterMs);
        ASSERT_EQ(earlier, 0);
        const std::int64_t start = rt::Clock::millisSinceStart();
        if (c.hidden)
            brigo->talkHidden(HeadlessShell::tone(1000), [&later] { ++later; });
        else
            brigo->talk(HeadlessShell::tone(1000), Brigo::FEELING_NORMAL, true, [&later] { ++later; });
        // A shown talk runs the earlier callback inside the call to talk, before a single step, so
        // that time is noted as 0 here.
        std::int64_t earlierAt = earlier ? 0 : -1, laterAt = -1;
        for (int i = 0; i < 300 && laterAt < 0; ++i) {
            shell.app->step();
            const std::int64_t now = rt::Clock::millisSinceStart() - start;
            if (earlier && earlierAt < 0) {
                earlierAt = now;
                if (c.hidden) {
                    // The shown talk is over; the hidden one speaks on unseen.
                    EXPECT_FALSE(brigo->visible());
                    EXPECT_FALSE(modal->visible());
                    EXPECT_TRUE(brigo->talking());
                }
            }
            if (later) laterAt = now;
            // The voice may lag the clock by less than 100 ms. Were it started again when the
            // slide-in arrives at 300 ms, its position would fall back to about 0, far below the
            // 200 that are asked for.
            if (c.hidden && brigo->talking()) {
                // The hidden voice runs on: the slide-in's arrival does not start it again.
                EXPECT_GT(brigo->channel().position(), static_cast<double>(now) - 100);
            }
        }
        EXPECT_NEAR(static_cast<double>(earlierAt), static_cast<double>(c.earlierDoneAfterMs), 60);
        EXPECT_NEAR(static_cast<double>(laterAt), static_cast<double>(c.newDoneAfterMs), 120);
        // Long enough for a callback run twice, or for a leftover slide, to show in the checks
        // below.
        shell.runMs(2500);
        EXPECT_EQ(earlier, 1);
        EXPECT_EQ(later, 1);
        EXPECT_FALSE(brigo->visible());
        EXPECT_FALSE(modal->visible());
        EXPECT_FALSE(brigo->talking());
    }
}

TEST_F(BrigoTest, FaceFollowsTheLeftPeakOfThePlayingChannel) {
    struct Case {
        float level;
        bool yell;
    };
    // The mixer keeps levels as 32-bit floats: 0.2 exactly is the edge.
    for (const Case c : {Case{0.1f, false}, Case{0.2f, false}, Case{0.2001f, true}, Case{0.9f, true}}) {
        SCOPED_TRACE(c.level);
        // The talk is hidden, yet the poses of the face are set all the same, so they can be read
        // without a slide-in.
        brigo->talkHidden(tp::testing::HeadlessShell::tone(1000, c.level));
        for (int tick = 0; tick < 6; ++tick) {
            // Steps until the count changes, so the pose is read right after a tick. The 1000 ms
            // tone has to last for all six ticks.
            const std::int32_t before = brigo->blinkCount();
            while (brigo->blinkCount() == before) shell.app->step();
            const std::string beak = pose(*brigo, "clip_beak");
            const std::string hat = pose(*brigo, "clip_hat");
            if (c.yell) {
                EXPECT_TRUE(beak == "clip_yell1" || beak == "clip_yell2") << beak;
                EXPECT_TRUE(hat == "clip_jiggle1" || hat == "clip_jiggle2") << hat;
            } else {
                // "clip_talk" has 9 characters, so a length of 10 allows exactly one more after
                // it, as in clip_talk1.
                EXPECT_TRUE(beak.rfind("clip_talk", 0) == 0 && beak.size() == 10) << beak;
                EXPECT_EQ(hat, "clip_normal");
            }
        }
        // Ends this tone early, so that the next level is not measured while the last one still
        // sounds.
        brigo->cancelSound();
        shell.runMs(200);
    }
}

TEST_F(BrigoTest, EyesBlinkOnEveryThirdTickAndTheCountRunsAcrossTalks) {
    std::vector<std::string> seen;
    // Steps for the given time and compares the eyes after each step with those of the step
    // before. What is allowed depends on whether a tick was counted, a callback ran, or neither
    // happened.
    auto watch = [&](std::int64_t ms) {
        std::int32_t last = brigo->blinkCount();
        std::string eyes = pose(*brigo, "clip_eyes");
        int callsBefore = calls;
        const std::int64_t end = rt::Clock::millisSinceStart() + ms;
        while (rt::Clock::millisSinceStart() < end) {
            shell.app->step();
            const std::string now = pose(*brigo, "clip_eyes");
            if (brigo->blinkCount() != last) {
                last = brigo->blinkCount();
                // A blink pose is chosen when the count is a multiple of 3. On the two ticks
                // between, the eyes must keep the pose they had, so a blink pose set on tick 3 is
                // still there on ticks 4 and 5.
                if (last % 3 == 0)
                    EXPECT_TRUE(now == "clip_normalBlink1" || now == "clip_normalBlink2") << last << " " << now;
                else
                    EXPECT_EQ(now, eyes) << "tick " << last;
                seen.push_back(now);
            } else if (calls == callsBefore) {
                EXPECT_EQ(now, eyes);
            } else {
                EXPECT_EQ(now, "clip_normal") << "a finished talk returns to the idle pose";
            }
            callsBefore = calls;
            eyes = now;
        }
    };
    brigo->talk(tp::testing::HeadlessShell::tone(700), Brigo::FEELING_NORMAL, true, counted);
    // Covers the slide-in and the whole voice; at least 6 ticks must be counted by then, enough
    // for two blinks.
    watch(500 + 700);
    const std::int32_t afterFirst = brigo->blinkCount();
    EXPECT_GE(afterFirst, 6);
    // Covers the 500 ms slide-out, at whose end the callback sets the eyes back to the idle pose.
    watch(700);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(brigo->blinkCount(), afterFirst) << "no ticks count between talks";
    brigo->talk(tp::testing::HeadlessShell::tone(500), Brigo::FEELING_ANGRY, true, counted);
    // Skips the slide-in, after which the voice starts and ticks are counted again.
    shell.runMs(500);
    while (brigo->blinkCount() % 3 != 2) shell.app->step();
    // From a remainder of 2 a single tick makes the count a multiple of 3, and 110 ms leave room
    // for just that one.
    shell.runMs(110);
    EXPECT_EQ(brigo->blinkCount() % 3, 0) << "the count goes on from the last talk";
    const std::string angry = pose(*brigo, "clip_eyes");
    EXPECT_TRUE(angry == "clip_angryBlink1" || angry == "clip_angryBlink2") << angry;
}

TEST_F(BrigoTest, PauseAndResumeKeepTheSoundsPosition) {
    brigo->talk(tp::testing::HeadlessShell::tone(1000), Brigo::FEELING_NORMAL, true, counted);
    // The slide-in and then 400 ms of voice, which is the position read after the pause.
    shell.runMs(500 + 400);
    brigo->pause();
    const double at = brigo->channel().position();
    EXPECT_NEAR(at, 400, 60);
    // Capture starts only after the pause, so the samples hold nothing of the voice heard before
    // it and must be exactly 0.
    shell.app->headlessAudio()->startCapture();
    shell.runMs(3000);
    EXPECT_EQ(calls, 0) << "a paused voice does not end";
    for (float s : shell.app->headlessAudio()->left()) ASSERT_EQ(s, 0.0f);
    brigo->resume();
    shell.runMs(100);
    EXPECT_GT(brigo->channel().position(), at);
    EXPECT_NEAR(brigo->channel().position(), at + 100, 60);
    // After resuming, 100 ms of voice have gone by and about 500 are left, followed by a 500 ms
    // slide-out; the 1200 ms leave some 200 to spare.
    shell.runMs(600 + 500 + 100);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(brigo->visible());
    // Pausing after the voice has ended does not bring its end back on resume.
    brigo->talkHidden(tp::testing::HeadlessShell::tone(100), counted);
    // The 100 ms tone is over by now and has run its callback, so the pause below finds no voice
    // to hold.
    shell.runMs(300);
    EXPECT_EQ(calls, 2);
    brigo->pause();
    brigo->resume();
    shell.runMs(1000);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(brigo->visible());
}

TEST(BrigoClips, BrokenClipsGiveTheStandInAndStillTalk) {
    tp::testing::HeadlessShell shell(800, 600);
    tp::testing::TempDir empty;
    rt::Assets::clear();
    rt::Assets::setDirectory(empty.path());
    // Made without an input blocker, so the talk below must also work where there is none.
    auto brigo = Brigo::create(nullptr);
    shell.app->stage().addChild(brigo);
    int calls = 0;
    brigo->talk(tp::testing::HeadlessShell::tone(200), Brigo::FEELING_ANGRY, true, [&] { ++calls; });
    // The talk needs 500 + 200 + 500 = 1200 ms with its slides.
    shell.runMs(1500);
    EXPECT_EQ(calls, 1);
    brigo->setHalf(true);
    // Called by hand here, as there is no fixture destructor to do it.
    brigo->release();
    rt::Assets::clear();
}

TEST_F(BrigoTest, SnapshotsOfTheWholeAndTheHalfFigure) {
    const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
    std::filesystem::create_directories(dir);
    // At 0.6 the tone is above the edge of 0.2, so the face yells; 3000 ms keep it speaking
    // through both pictures.
    brigo->talk(tp::testing::HeadlessShell::tone(3000, 0.6f), Brigo::FEELING_NORMAL, true, counted, false);
    // 400 ms into the voice, with the character standing in full.
    shell.runMs(900);
    EXPECT_TRUE(shell.app->saveSnapshot(dir + "/brigo_whole.png"));
    brigo->setHalf(true);
    brigo->setLeft();
    shell.runMs(100);
    EXPECT_TRUE(shell.app->saveSnapshot(dir + "/brigo_half_left.png"));
}
