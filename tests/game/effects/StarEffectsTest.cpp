/*
 * Tests the star burst at two levels: a single StarEffectParticle stepped by hand, and the whole
 * StarEffects driven by a dispatcher. Each pickup() moves on to the next of three particle sets
 * and resets its particles, after which one frame listener steps whatever is flying. The tests
 * follow that listener through enterFrameCount(): it is 1 while anything flies and 0 once all
 * particles are down or the effect is released.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/effects/StarEffects.h"
#include "testing/GameFixture.h"
#include "testing/TowerWorld.h"

using game::StarEffectParticle;
using game::StarEffects;

namespace {

class StarEffectsTest : public tp::testing::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        dispatcher = std::make_unique<fw::Dispatcher>();
    }
    // The effect goes first because it may still be listening to the dispatcher, and the base
    // class comes last. Some tests have released the effect already, so a second release must do
    // no harm.
    void TearDown() override {
        if (effect) effect->release();
        effect = nullptr;
        dispatcher = nullptr;
        GameFixture::TearDown();
    }
    // Counts what is shown, as a check on aliveCount(), which reports what is flying.
    int visibleIn(int set) const {
        int n = 0;
        for (auto& p : effect->particles(set)) n += p->visible() ? 1 : 0;
        return n;
    }
    std::unique_ptr<fw::Dispatcher> dispatcher;
    std::shared_ptr<StarEffects> effect;
};

}  // namespace

TEST_F(StarEffectsTest, SetsAreUsedInTurnStartingWithTheSecond) {
    effect = std::make_shared<StarEffects>(*dispatcher, 100);
    EXPECT_EQ(effect->numChildren(), StarEffects::PARTICLE_COUNT * StarEffects::EFFECT_COUNT);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(visibleIn(s), 0) << "nothing shows before a burst";

    // The index moves on before the burst, so the first pickup uses set 1 and the order is 1, 2,
    // 0.
    const int expected[] = {1, 2, 0, 1, 2, 0};
    for (int burst = 0; burst < 6; ++burst) {
        effect->pickup();
        EXPECT_EQ(effect->setIndex(), expected[burst]) << "burst " << burst + 1;
        EXPECT_EQ(effect->aliveCount(expected[burst]), 30);
        EXPECT_EQ(visibleIn(expected[burst]), 30);
        // However many bursts fly, the effect steps once a frame.
        EXPECT_EQ(dispatcher->enterFrameCount(), 1u);
        tp::testing::runFrames(*dispatcher, 3);
    }
}

TEST_F(StarEffectsTest, ParticlesLeaveTheCircleAlongTheirAngleAndFadeOverTheirLife) {
    // Angle 0 points down, 90 right, 180 up.
    struct Case {
        // The direction is (sin, cos) with y growing downwards. 276 degrees gives about (-0.99,
        // 0.10), which is left and slightly down.
        double angle, dirX, dirY;
    } cases[] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {276, std::sin(276 * M_PI / 180), std::cos(276 * M_PI / 180)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        StarEffectParticle p(100, c.angle);
        EXPECT_FALSE(p.visible());
        EXPECT_FALSE(p.step(0.1)) << "an idle particle does nothing";
        p.reset();
        EXPECT_NEAR(p.x(), c.dirX * 100, 1e-9);
        EXPECT_NEAR(p.y(), c.dirY * 100, 1e-9);
        EXPECT_TRUE(p.visible());
        EXPECT_DOUBLE_EQ(p.alpha(), 1);
        EXPECT_GE(p.life(), 1);
        EXPECT_LT(p.life(), 2);
        EXPECT_GE(p.speed(), 100);
        EXPECT_LT(p.speed(), 200);
        EXPECT_GE(p.scaleX(), 0.1);
        EXPECT_LT(p.scaleX(), 0.5);
        EXPECT_EQ(p.scaleX(), p.scaleY());

        const double life = p.life(), speed = p.speed(), dt = 0.01;
        double t = 0;
        bool died = false;
        // Lives are shorter than 2 s, so the limit of 3 s is not reached normally. It turns a
        // particle that never dies into a failed assertion instead of an endless loop.
        while (!died && t < 3) {
            const double before = p.alpha();
            died = p.step(dt);
            t += dt;
            // The dying step is left out, because it sets the opacity back to 1.
            if (!died) {
                EXPECT_LT(p.alpha(), before);
                EXPECT_NEAR(p.alpha(), (life - t) / life, 1e-6) << "opacity falls linearly";
            }
        }
        ASSERT_TRUE(died);
        // Death is noticed at the first step on or past the end of the life, up to one step late:
        // a life of 1.234 s ends at t = 1.24.
        EXPECT_NEAR(t, life, dt + 1e-9);
        const double travelled = std::hypot(p.x() - c.dirX * 100, p.y() - c.dirY * 100);
        // The particle still moves in the step it dies in, so the distance follows t and not the
        // exact life.
        EXPECT_NEAR(travelled, speed * t, 1e-6);
        EXPECT_NEAR(travelled, speed * life, speed * dt + 1e-6) << "speed x life beyond the circle";
        // Along the direction only.
        EXPECT_NEAR(p.x(), c.dirX * (100 + travelled), 1e-6);
        EXPECT_NEAR(p.y(), c.dirY * (100 + travelled), 1e-6);
        EXPECT_FALSE(p.visible());
        EXPECT_DOUBLE_EQ(p.alpha(), 1) << "hidden with its opacity set back";
        EXPECT_DOUBLE_EQ(p.life(), 0);
        EXPECT_FALSE(p.step(dt)) << "a particle dies once";
    }
}

TEST_F(StarEffectsTest, ABurstOnAFlyingSetRestartsItAndTheStepEndsWhenAllAreDown) {
    effect = std::make_shared<StarEffects>(*dispatcher, 100);
    effect->setPosition(400, 300);
    effect->pickup();
    tp::testing::runFrames(*dispatcher, 10);
    const auto& first = effect->particles(1)[0];
    EXPECT_GT(first->y(), first->startY()) << "particle 0 heads down";
    // Two more bursts and a fourth that comes back to the flying set.
    effect->pickup();
    effect->pickup();
    effect->pickup();
    // The bursts used sets 1, 2, 0 and then 1 again, while the first one was still in the air.
    EXPECT_EQ(effect->setIndex(), 1);
    for (auto& p : effect->particles(1)) {
        // Restarting puts the particles back on the circle instead of letting them fly on from
        // where they were.
        EXPECT_DOUBLE_EQ(p->x(), p->startX());
        EXPECT_DOUBLE_EQ(p->y(), p->startY());
        EXPECT_DOUBLE_EQ(p->alpha(), 1);
    }
    EXPECT_EQ(effect->aliveCount(1), 30);
    EXPECT_EQ(dispatcher->enterFrameCount(), 1u);

    // Lives are under 2 s: after 2.1 s everything is down and the effect stops stepping.
    tp::testing::runFrames(*dispatcher, 70, 30);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(effect->aliveCount(s), 0) << s;
        EXPECT_EQ(visibleIn(s), 0) << s;
    }
    // 70 frames of 30 ms make 2.1 s, longer than the longest life, so the listener must be gone.
    EXPECT_EQ(dispatcher->enterFrameCount(), 0u);
    EXPECT_FALSE(effect->stepping());

    effect->pickup();
    // Released in mid-flight, the effect has to drop its frame listener and its children itself.
    effect->release();
    EXPECT_EQ(dispatcher->enterFrameCount(), 0u);
    EXPECT_EQ(effect->numChildren(), 0);
}
