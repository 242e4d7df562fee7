/*
 * Checks the score, double-letter, progress and floating-score panels by the state of their
 * display objects, without drawing anything. Each test calls a panel's update or create, runs
 * frames where something moves, and reads back text, position, scale, alpha or clip frame.
 * Movement hangs on the global dispatcher, so the tests also count its enter-frame callbacks to
 * see that a panel takes its own away again. The font type and the pool of floating scores are
 * shared beyond a single panel, which matters for the order of checks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/ui/DoublePanel.h"
#include "game/ui/FloatingScorePanel.h"
#include "game/ui/ProgressBar.h"
#include "game/ui/ScorePanel.h"
#include "game/ui/TextFieldManager.h"
#include "runtime/text/TextField.h"
#include "testing/GameFixture.h"
#include "testing/TowerWorld.h"

using namespace game;

namespace {

class HudPanelsTest : public tp::testing::GameFixture {
protected:
    void SetUp() override { GameFixture::SetUp(); }
    void frames(int n) { tp::testing::runFrames(fw::Engine::dispatcher(), n); }
};

}  // namespace

// Deltas add up on the starting score, and the text is built anew from the total: 900 + 100 gains
// a comma, 1000 - 1 loses it. A total below zero is kept, not cut off at 0.
TEST_F(HudPanelsTest, ScoreShowsItsTotalWithCommasBetweenThousands) {
    struct Case {
        std::int32_t start;
        std::vector<std::int32_t> deltas;
        std::int32_t total;
        const char* text;
    } cases[] = {
        {900, {}, 900, "900"},
        {900, {100}, 1000, "1,000"},
        {1000, {-1}, 999, "999"},
        {0, {500, 500, 100}, 1100, "1,100"},
        {1234567, {0}, 1234567, "1,234,567"},
        {50, {-100}, -50, "-50"},
    };
    for (const auto& c : cases) {
        ScorePanel panel(c.start);
        for (auto d : c.deltas) panel.update(d);
        EXPECT_EQ(panel.score(), c.total);
        EXPECT_EQ(panel.text(), c.text);
    }
    ScorePanel panel;
    EXPECT_DOUBLE_EQ(panel.x(), 900);
    EXPECT_DOUBLE_EQ(panel.y(), 95);
    // The score panel chose the headings font for every later field of the game.
    EXPECT_EQ(TextFieldManager::fontType(), TextFieldManager::FONT_HEADINGS);
    auto field = rt::TextField::create();
    TextFieldManager later(field, true);
    EXPECT_EQ(field->defaultTextFormat().font, "_GoodDog");
    EXPECT_FALSE(field->defaultTextFormat().bold.value_or(false));
    EXPECT_FALSE(field->mouseEnabled()) << "text never takes taps";
    panel.release();
    EXPECT_EQ(panel.numChildren(), 0);
}

// The count goes up and down so that jiggling has to start, stop and start again. Only a count of
// exactly six jiggles: 7 lights all six letters but leaves them still.
TEST_F(HudPanelsTest, DoubleLettersLightInOrderAndJiggleOnlyWhenAllSixAreLit) {
    DoublePanel panel;
    EXPECT_DOUBLE_EQ(panel.x(), 900);
    EXPECT_DOUBLE_EQ(panel.y(), 55);
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(panel.letter(i), nullptr) << i;
        EXPECT_EQ(panel.letter(i)->currentFrame(), 1) << "all unlit at first";
    }
    struct Case {
        int count, lit;
        bool jiggling;
    } cases[] = {{3, 3, false}, {6, 6, true}, {5, 5, false}, {6, 6, true}, {0, 0, false}, {7, 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        panel.update(c.count);
        EXPECT_EQ(panel.litCount(), c.lit);
        EXPECT_EQ(panel.jiggling(), c.jiggling);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(panel.letter(i)->currentFrame(), i < c.lit ? 2 : 1) << i;
        frames(5);
        bool moved = false;
        for (int i = 0; i < 6; ++i) {
            const double dx = panel.letter(i)->x() - panel.home(i).x, dy = panel.letter(i)->y() - panel.home(i).y;
            // The offset from home lies in a half-open range, -2 included and 2 not. It is
            // measured against home, so jiggling does not let a letter wander off over time.
            EXPECT_GE(dx, -2);
            EXPECT_LT(dx, 2);
            EXPECT_GE(dy, -2);
            EXPECT_LT(dy, 2);
            moved = moved || dx != 0 || dy != 0;
        }
        EXPECT_EQ(moved, c.jiggling) << "only jiggling letters leave their home";
    }
    // Starting twice registers one step; stopping puts every letter exactly home.
    const auto callbacks = fw::Engine::dispatcher().enterFrameCount();
    panel.update(6);
    panel.update(6);
    EXPECT_EQ(fw::Engine::dispatcher().enterFrameCount(), callbacks + 1);
    // Lets the letters move first, otherwise the check that they are back home would prove
    // nothing.
    frames(2);
    panel.update(0);
    EXPECT_EQ(fw::Engine::dispatcher().enterFrameCount(), callbacks);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(panel.letter(i)->x(), panel.home(i).x);
        EXPECT_EQ(panel.letter(i)->y(), panel.home(i).y);
    }
    // Releasing a panel while it jiggles must take its callback away too, or the dispatcher would
    // go on calling into a released panel.
    panel.update(6);
    panel.release();
    EXPECT_EQ(fw::Engine::dispatcher().enterFrameCount(), callbacks);
}

TEST_F(HudPanelsTest, ProgressBarFillsByStepsWithinItsEnds) {
    ProgressBar bar;
    EXPECT_DOUBLE_EQ(bar.x(), 800);
    EXPECT_DOUBLE_EQ(bar.y(), 15);
    ASSERT_NE(bar.bar(), nullptr);
    ASSERT_NE(bar.doubleMarker(), nullptr);
    ASSERT_NE(bar.hourglass(), nullptr);
    EXPECT_DOUBLE_EQ(bar.bar()->scaleX(), 0);
    EXPECT_EQ(bar.hourglass()->currentFrame(), 1);
    EXPECT_GT(bar.hourglass()->totalFrames(), 1);

    // Ten steps with the marker at the fourth: 4 / 10 gives a scale of 0.4.
    bar.init(10, 4);
    EXPECT_DOUBLE_EQ(bar.doubleMarker()->scaleX(), 0.4);
    // A position is absolute, not added to the last one, so the bar can also go back: 10, then 0,
    // then 3 gives 1, 0 and 0.3. Positions outside 0 to 10 stop at the ends.
    struct Case {
        double pos, scale;
    } cases[] = {{5, 0.5}, {-2, 0}, {1000, 1}, {10, 1}, {0, 0}, {3, 0.3}};
    for (const auto& c : cases) {
        bar.update(c.pos);
        EXPECT_NEAR(bar.bar()->scaleX(), c.scale, 1e-12) << c.pos;
    }
    // A level of no steps shows an empty bar, never a broken scale.
    bar.init(0, 0);
    bar.update(3);
    EXPECT_DOUBLE_EQ(bar.bar()->scaleX(), 0);
    EXPECT_DOUBLE_EQ(bar.doubleMarker()->scaleX(), 0);
}

TEST_F(HudPanelsTest, FloatingScoresDriftFadeAndComeBackToThePool) {
    auto& pool = FloatingScorePanel::pool();
    // The pool is shared, so it is emptied first; panels left there would upset the counts and the
    // identity checks below.
    pool.release();
    auto layer = rt::Sprite::create();
    auto a = FloatingScorePanel::create(*layer, "100", 200, 300);
    frames(10);
    // A second one while the first still moves is a second panel.
    auto b = FloatingScorePanel::create(*layer, "1,500", 50, 60);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->text(), "1,500");
    EXPECT_TRUE(a->cacheAsBitmap());
    EXPECT_EQ(layer->numChildren(), 2);
    EXPECT_GT(a->x(), 200);
    EXPECT_LT(a->y(), 300);
    EXPECT_LT(a->alpha(), 1);
    EXPECT_GT(a->alpha(), 0);
    // Linear over one second: 330 ms in, a third of the way.
    EXPECT_NEAR(a->x(), 233, 1.5);
    EXPECT_NEAR(a->y(), 267, 1.5);
    EXPECT_NEAR(a->alpha(), 0.67, 0.015);

    // Forty frames of 33 ms are 1320 ms, enough for the second panel to finish its one second as
    // well.
    frames(40);
    EXPECT_EQ(layer->numChildren(), 0);
    EXPECT_EQ(pool.length(), 2u);
    EXPECT_FALSE(a->cacheAsBitmap());
    EXPECT_DOUBLE_EQ(a->x(), 0) << "recycled panels are cleared";
    EXPECT_DOUBLE_EQ(a->alpha(), 1);

    auto c = FloatingScorePanel::create(*layer, "100 x 2", 10, 20);
    auto d = FloatingScorePanel::create(*layer, "100 x 3", 10, 20);
    // Both panels must be reused, but the order in which the pool hands them out is left open.
    EXPECT_TRUE((c == a && d == b) || (c == b && d == a));
    EXPECT_EQ(pool.length(), 0u);
    EXPECT_EQ(c->text(), "100 x 2");
    // A reused panel starts at its new place and fully opaque, with nothing left of its last drift
    // and fade.
    EXPECT_DOUBLE_EQ(c->x(), 10);
    EXPECT_DOUBLE_EQ(c->alpha(), 1);
    frames(40);
    EXPECT_EQ(pool.length(), 2u);
}
