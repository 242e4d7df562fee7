/*
 * Runs the headphone check on a headless shell and judges it by the sound that reaches each ear.
 * The fixture writes test sounds and a stored player before it starts the shell. A test then opens
 * the scene through SceneManager, steps frames until the guide has finished and the scene listens,
 * and taps ears. What the scene says of itself, such as the ear it expects and its answer counts,
 * is compared with the captured audio. The recording handler, registered with Platform, tells when
 * the game starts and ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/brigo/Brigo.h"
#include "platform/scenes/GameScene.h"
#include "platform/scenes/HeadphoneSetupScene.h"
#include "platform/scenes/SceneManager.h"
#include "testing/HeadlessShell.h"

using platform::HeadphoneSetupScene;
using platform::Platform;
using platform::SceneManager;

namespace {

// Every tap sound has a level of its own, so that what was heard tells what was played.
constexpr float WHICH_SIDE = 0.5f, TURN_AROUND = 0.8f;
// Gives 0.31 for n = 1 up to 0.35 for n = 5. All of them stay below WHICH_SIDE and TURN_AROUND, so
// one peak is enough to tell a plain tap from a spoken hint.
float tapLevel(int n) { return 0.3f + 0.01f * static_cast<float>(n); }

// The loudest absolute sample on each side. A side stays at 0 only if no sample other than zero
// was captured there, which is what lets the tests ask for exact silence.
struct Heard {
    float left = 0, right = 0;
};

class HeadphoneSetupSceneTest : public ::testing::Test {
protected:
    HeadphoneSetupSceneTest() {
        std::map<std::string, std::pair<double, float>> pack = {{"SndTapWhichSide", {300, WHICH_SIDE}},
                                                                {"SndTapTurnHeadphonesAround", {250, TURN_AROUND}}};
        for (int n = 1; n <= 5; ++n) pack["SndTap" + std::to_string(n)] = {120, tapLevel(n)};
        shell.writeSounds(pack);
        tp::testing::HeadlessShell::storePlayer("ABCD1234", "Mia", true);
        shell.startShell();
        handler = std::make_shared<tp::testing::RecordingHandler>();
        Platform::addHandler(handler);
        // front() needs a list that is not empty; the player stored above provides the entry.
        platform::UserManager::instance().currentUser = platform::UserManager::instance().list().front();
    }

    // The result is null when the change of scene ended on another kind of scene.
    std::shared_ptr<HeadphoneSetupScene> open() {
        SceneManager::changeScene(SceneManager::SCENE_HEADPHONE);
        return std::dynamic_pointer_cast<HeadphoneSetupScene>(SceneManager::currentScene());
    }
    // Lets the guide finish its instruction and slide away.
    void untilChecking(const HeadphoneSetupScene& scene) {
        // The limit of 120 steps turns a guide that never finishes into a failed assertion instead
        // of an endless loop. The ASSERT leaves only this helper, not the test that called it.
        for (int i = 0; i < 120 && !scene.listening(); ++i) shell.app->step();
        ASSERT_TRUE(scene.listening());
    }
    // What both ears heard over the next frames.
    Heard listen(std::int64_t ms = 200) {
        auto* out = shell.app->headlessAudio();
        // Clearing first keeps sound from an earlier capture out of the peaks.
        out->clearCapture();
        out->startCapture();
        shell.runMs(ms);
        out->stopCapture();
        Heard h;
        // Samples swing both ways, so the absolute value counts: -0.3 and 0.2 give a peak of 0.3.
        for (float s : out->left()) h.left = std::max(h.left, std::abs(s));
        for (float s : out->right()) h.right = std::max(h.right, std::abs(s));
        return h;
    }
    // The side is the ear to tap, not the ear that is expected. A test gives a wrong answer by
    // passing the opposite of expectingLeft().
    void tapEar(const HeadphoneSetupScene& scene, bool left) {
        shell.tap(*scene.clip()->getChildByName(left ? "clip_earLeft" : "clip_earRight"));
    }
    bool onGameFrame() const {
        return std::dynamic_pointer_cast<platform::GameScene>(SceneManager::currentScene()) != nullptr;
    }

    // Constructed before the fixture's constructor body but not started until startShell(), which
    // leaves room to store sounds and a player first.
    tp::testing::HeadlessShell shell;
    std::shared_ptr<tp::testing::RecordingHandler> handler;
};

}  // namespace

TEST_F(HeadphoneSetupSceneTest, TheGuideSpeaksFirstAndTapsWaitForIt) {
    auto scene = open();
    ASSERT_TRUE(scene);
    EXPECT_TRUE(SceneManager::brigo()->visible());
    EXPECT_TRUE(SceneManager::brigoModal()->visible());
    EXPECT_FALSE(scene->clip()->getChildByName("clip_continueButton")->visible());
    shell.runMs(600);
    EXPECT_TRUE(SceneManager::brigo()->talking());
    // The blocker covers the screen; even past it nothing is listened to yet.
    tapEar(*scene, true);
    tapEar(*scene, false);
    shell.tap(*scene->clip()->getChildByName("clip_close"));
    EXPECT_FALSE(scene->listening());
    // Neither counter goes below zero, so a sum of 0 means that neither of the two ear taps was
    // counted.
    EXPECT_EQ(scene->correctAnswers() + scene->wrongAnswers(), 0);
    EXPECT_EQ(SceneManager::currentScene(), scene);
    untilChecking(*scene);
    EXPECT_FALSE(SceneManager::brigo()->visible());
    EXPECT_FALSE(SceneManager::brigoModal()->visible());
}

TEST_F(HeadphoneSetupSceneTest, TheTapGoesToOneEarAndTheOtherIsExactlySilent) {
    auto scene = open();
    untilChecking(*scene);
    // The check has started and the tap is sounding.
    const bool left = scene->expectingLeft();
    // The expected side is read before this capture, because both peaks are sorted by it
    // afterwards.
    const Heard first = listen();
    const float tap = left ? first.left : first.right;
    // Which of the five taps is played is left open: any peak from 0.31 to 0.35 passes, with a
    // small tolerance for sample rounding.
    EXPECT_GE(tap, tapLevel(1) - 1e-4f);
    EXPECT_LE(tap, tapLevel(5) + 1e-4f);
    EXPECT_EQ(left ? first.right : first.left, 0.0f) << "the other ear hears nothing at all";
    EXPECT_DOUBLE_EQ(scene->channel().pan(), left ? -1 : 1);
    // A correct answer moves the tap, the same sound, to the other ear.
    tapEar(*scene, left);
    // If the left ear was expected first, the same peak must now be on the right and the left must
    // be at 0.
    const Heard second = listen();
    EXPECT_FLOAT_EQ(left ? second.right : second.left, tap);
    EXPECT_EQ(left ? second.left : second.right, 0.0f);
    EXPECT_EQ(scene->expectingLeft(), !left);
}

TEST_F(HeadphoneSetupSceneTest, AnswersCountOnceForEachEarAndWrongOnesReplay) {
    // From the side expected at the start: which ear is tapped each time.
    enum Tap { Right, Wrong };
    struct Case {
        const char* name;
        std::vector<Tap> taps;
    };
    const Case cases[] = {
        {"both right", {Right, Right}},
        {"four wrong, the fifth, then right twice", {Wrong, Wrong, Wrong, Wrong, Wrong, Right, Right}},
        {"right, many wrong, right", {Right, Wrong, Wrong, Wrong, Wrong, Wrong, Wrong, Wrong, Right}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler outlives each case, so calls left from the case before would spoil the exact
        // comparison at the end.
        handler->calls.clear();
        auto scene = open();
        untilChecking(*scene);
        // The peaks are not used. The call lets 200 ms pass, so that the opening tap has sounded
        // before the first answer.
        listen();
        int wrong = 0, right = 0;
        for (std::size_t i = 0; i < c.taps.size(); ++i) {
            SCOPED_TRACE(i);
            // Must be read before the tap, since a right answer flips it.
            const bool expected = scene->expectingLeft();
            tapEar(*scene, c.taps[i] == Right ? expected : !expected);
            if (c.taps[i] == Right) {
                ++right;
            } else {
                ++wrong;
            }
            // The second right answer ends the check and leads to the game, so the scene's
            // counters and sounds are no longer examined.
            if (right == 2) break;
            EXPECT_EQ(scene->correctAnswers(), right);
            EXPECT_EQ(scene->wrongAnswers(), wrong);
            EXPECT_EQ(scene->expectingLeft(), c.taps[i] == Right ? !expected : expected)
                << "only a right answer moves the tap";
            const Heard h = listen();
            const float sounded = scene->expectingLeft() ? h.left : h.right;
            const float silent = scene->expectingLeft() ? h.right : h.left;
            // Wrong answers are counted across right ones. In the third case the taps at i = 1 to
            // 7 are wrong, so the fifth wrong one is at i = 5 and the two after it sound a plain
            // tap again. Testing the kind of tap as well keeps a right answer that follows five
            // wrong ones, as in the second case, from expecting the hint.
            if (c.taps[i] == Wrong && wrong % 5 == 0)
                EXPECT_FLOAT_EQ(sounded, TURN_AROUND) << "every fifth wrong tap: turn the headphones around";
            else
                EXPECT_LT(sounded, TURN_AROUND);
            EXPECT_GT(sounded, 0.0f);
            EXPECT_EQ(silent, 0.0f);
        }
        EXPECT_TRUE(onGameFrame());
        EXPECT_EQ(handler->calls, std::vector<std::string>{"startGame"});
        // Leaving the game frame is what adds endGame to the calls.
        SceneManager::changeScene(SceneManager::SCENE_USER_LIST);
        EXPECT_EQ(handler->calls, (std::vector<std::string>{"startGame", "endGame"}));
    }
}

TEST_F(HeadphoneSetupSceneTest, ClosingStopsAnOpenLogSessionAndShowsThePlayerList) {
    // Closing has to work with and without a running session; either way none may be left.
    for (bool sessionOpen : {true, false}) {
        SCOPED_TRACE(sessionOpen);
        if (sessionOpen) Platform::dataManager->startSession("ABCD1234");
        auto scene = open();
        untilChecking(*scene);
        shell.tap(*scene->clip()->getChildByName("clip_close"));
        EXPECT_FALSE(Platform::dataManager->session());
        EXPECT_NE(SceneManager::currentScene(), scene);
        EXPECT_FALSE(onGameFrame());
        // The local pointer keeps the closed scene alive, so its state after release can still be
        // read.
        EXPECT_EQ(scene->listening(), false) << "released";
        EXPECT_FALSE(scene->channel());
    }
}

TEST_F(HeadphoneSetupSceneTest, SnapshotWhileTheGuideSpeaks) {
    const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
    std::filesystem::create_directories(dir);
    auto scene = open();
    shell.runMs(700);
    // Only the saving is checked; the pictures are not compared with anything.
    EXPECT_TRUE(shell.app->saveSnapshot(dir + "/headphones_guide.png"));
    untilChecking(*scene);
    EXPECT_TRUE(shell.app->saveSnapshot(dir + "/headphones_check.png"));
}

TEST_F(HeadphoneSetupSceneTest, EveryTapIsMarkedRightOrWrongOverTheTappedEar) {
    auto scene = open();
    untilChecking(*scene);
    EXPECT_EQ(scene->mark(), nullptr) << "no mark before the first answer";
    struct Case {
        bool right;
    };
    // Two wrong answers in a row tap the same ear twice, so the mark has to come back where it has
    // just faded. The right answer then needs it over the other ear.
    for (const Case& c : {Case{false}, Case{false}, Case{true}}) {
        SCOPED_TRACE(c.right ? "the ear that heard it" : "the other ear");
        const bool left = c.right ? scene->expectingLeft() : !scene->expectingLeft();
        tapEar(*scene, left);
        // Fatal on failure, because the lines below dereference the mark.
        ASSERT_TRUE(scene->mark());
        EXPECT_EQ(scene->markSaysRight(), c.right);
        EXPECT_TRUE(scene->mark()->visible());
        EXPECT_DOUBLE_EQ(scene->mark()->alpha(), 1);
        EXPECT_TRUE(scene->mark()->stage()) << "on screen";
        const auto ear = scene->clip()->getChildByName(left ? "clip_earLeft" : "clip_earRight")->getBounds(nullptr);
        const auto mark = scene->mark()->getBounds(nullptr);
        // Both rectangles are in stage coordinates. Only the centre of the mark has to lie within
        // the ear, so the mark may reach past its edge.
        EXPECT_TRUE(ear.contains(mark.x + mark.width / 2, mark.y + mark.height / 2)) << "over the tapped ear";
        // MARK_SECONDS is turned into milliseconds, with 100 ms more as a margin for the fade to
        // end.
        shell.runMs(static_cast<std::int64_t>(HeadphoneSetupScene::MARK_SECONDS * 1000) + 100);
        EXPECT_DOUBLE_EQ(scene->mark()->alpha(), 0) << "and gone after a moment";
    }
    // The picture of a wrong tap, for looking at.
    tapEar(*scene, !scene->expectingLeft());
    shell.runMs(100);
    shell.app->saveSnapshot(std::string(TP_BINARY_DIR) + "/snapshots/headphones_wrong_mark.png");
}
