/*
 * Checks a short-lived spray of sparks on a dispatcher stepped by hand, so that its age is known
 * to the frame. The first test follows a whole spray: it is placed next to its host in the parent
 * layer, listens to the dispatcher, and once its life is over has left both. The second drives
 * single particles through update() with no dispatcher or layer, and checks their direction,
 * fading and last step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/effects/TileSparks.h"
#include "runtime/display/Sprite.h"
#include "testing/GameFixture.h"
#include "testing/TowerWorld.h"

using game::SparkParticle;
using game::TileSparks;

namespace {

class TileSparksTest : public tp::testing::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        dispatcher.step();  // brought to the virtual clock
    }
    fw::Dispatcher dispatcher;
};

}  // namespace

TEST_F(TileSparksTest, TwoSpraysFromTheCornersDownAndOutwardGoneAfterTheirLife) {
    auto layer = rt::Sprite::create();
    auto other = rt::Sprite::create();
    layer->addChild(other);
    auto host = rt::Sprite::create();
    host->setPosition(300, 420);
    layer->addChild(host);

    // Held weakly on purpose: a shared pointer kept here would keep the spray alive, and the test
    // could not tell that leaving the layer frees it.
    std::weak_ptr<TileSparks> weak;
    {
        auto spray = TileSparks::start(dispatcher, host, 100);
        weak = spray;
        EXPECT_EQ(spray->parent(), layer.get());
        EXPECT_EQ(layer->getChildIndex(spray.get()), 2) << "above what is there";
        EXPECT_DOUBLE_EQ(spray->x(), 300);
        EXPECT_DOUBLE_EQ(spray->y(), 420);
        for (int i = 0; i < TileSparks::SPARK_COUNT; ++i) {
            const auto& s = spray->sparks()[i];
            const bool left = i < 6;
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(s->x(), left ? -40 : 40);
            EXPECT_DOUBLE_EQ(s->y(), 0);
            // Down (dy >= 0) and outward.
            EXPECT_GE(s->dy(), 0);
            EXPECT_TRUE(left ? s->dx() <= 0 : s->dx() >= 0);
            const double speed = std::hypot(s->dx(), s->dy());
            EXPECT_GE(speed, 100 - 1e-9);
            EXPECT_LT(speed, 200);
            EXPECT_GE(s->spark()->scaleX(), 0.25);
            EXPECT_LT(s->spark()->scaleX(), 1);
        }
        EXPECT_EQ(dispatcher.enterFrameCount(), 1u);
    }
    // Nobody but the layer holds the spray. After 0.18 s it still flies...
    tp::testing::runFrames(dispatcher, 6, 30);
    ASSERT_FALSE(weak.expired());
    EXPECT_GT(weak.lock()->sparks()[0]->alpha(), 0);
    // ... and after 0.2 s it has taken itself away.
    tp::testing::runFrames(dispatcher, 2, 30);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(layer->numChildren(), 2);
    EXPECT_EQ(dispatcher.enterFrameCount(), 0u);
}

TEST_F(TileSparksTest, ASparkFadesAtItsRateAndStopsWhereItFadedOut) {
    struct Case {
        double angle, dirX, dirY;
    } cases[] = {{0, 1, 0}, {90, 0, -1}, {225, -M_SQRT1_2, M_SQRT1_2}, {300, 0.5, std::sqrt(3) / 2}};
    // Screen y grows downward, so the upward angle 90 has dirY -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        SparkParticle s(c.angle, 150, 0.2);
        EXPECT_NEAR(s.dx(), c.dirX * 150, 1e-9);
        EXPECT_NEAR(s.dy(), c.dirY * 150, 1e-9);
        EXPECT_TRUE(s.update(0.05));
        EXPECT_NEAR(s.alpha(), 0.75, 1e-9);
        EXPECT_NEAR(s.x(), c.dirX * 7.5, 1e-9);
        EXPECT_NEAR(s.y(), c.dirY * 7.5, 1e-9);
        EXPECT_TRUE(s.update(0.1));
        // The life is 0.2 s. After 0.05 s alpha is 1 - 0.05 / 0.2 = 0.75; this third step reaches
        // 0.21 s and ends it, while the position stays at 0.15 s times 150, which is 22.5.
        EXPECT_FALSE(s.update(0.06));
        EXPECT_DOUBLE_EQ(s.alpha(), 0);
        EXPECT_NEAR(s.x(), c.dirX * 22.5, 1e-9) << "no move in the step it fades out";
    }
}
