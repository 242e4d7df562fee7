#include <gtest/gtest.h>

#include <vector>

#include "game/gameplay/ScrollManager.h"
#include "runtime/display/Sprite.h"
#include "testing/GameFixture.h"
#include "testing/TowerWorld.h"

using game::ScrollManager;

namespace {

// A background of the given height, its reference point at its top edge's centre.
rt::SpritePtr background(double height) {
    auto bg = rt::Sprite::create();
    bg->graphics().beginFill(0x6fb4ec);
    bg->graphics().drawRect(-512, 0, 1024, height);
    return bg;
}

class ScrollManagerTest : public tp::testing::GameFixture {
protected:
    void SetUp() override { GameFixture::SetUp(); }
    // Past the end of every 0.5 s tween.
    void settle() { tp::testing::runFrames(fw::Engine::dispatcher(), 20); }
    rt::SpritePtr layer = rt::Sprite::create();
};

}  // namespace

TEST_F(ScrollManagerTest, TheViewFollowsATowerTallerThanTheLineAndTheBackgroundDriftsByItsFactor) {
    struct Case {
        double bgHeight, towerHeight, factor, layerY, bgY;
    } cases[] = {
        // H = 768: follows once the tower is taller than 268.
        {3000, 268, 1, 0, -2232},
        {3000, 269, 1, 1, -2231},
        {3000, 400, 1, 132, -2232 + 132},
        {3000, 368, 0.7, 100, -2232 + 70},
        {3000, 368, 1, 100, -2232 + 100},
        {3000, 0, 0.7, 0, -2232},
        // A background only 50 taller than the display stops with its top at the screen's.
        {818, 368, 1, 100, 0},
        {818, 300, 1, 32, -18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bgHeight << " " << c.towerHeight << " " << c.factor);
        auto bg = background(c.bgHeight);
        ScrollManager scroll(layer, bg, 1024, 768);
        EXPECT_DOUBLE_EQ(bg->x(), 512);
        EXPECT_DOUBLE_EQ(bg->y(), 768 - c.bgHeight);
        scroll.reposMap(c.towerHeight, c.factor);
        settle();
        EXPECT_NEAR(layer->y(), c.layerY, 1e-9);
        EXPECT_NEAR(bg->y(), c.bgY, 1e-9);
        // With the base line at H - 190, a followed tower's top stays at screen height 310.
        if (c.layerY > 0) {
            EXPECT_NEAR(768 - 190 - c.towerHeight + layer->y(), 310, 1e-9);
        }
        scroll.release();
        layer->setY(0);
    }
}

TEST_F(ScrollManagerTest, EveryMoveOfTheLayerReportsHowFarItMoved) {
    auto bg = background(3000);
    ScrollManager scroll(layer, bg, 1024, 768);
    std::vector<double> moves;
    scroll.onMoveStackLayer = [&](double dy) { moves.push_back(dy); };

    scroll.setStackY(0);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], 0) << "writing the current value reports dy = 0";

    moves.clear();
    scroll.reposMap(400);  // to 132, eased in and out over 0.5 s
    tp::testing::runFrames(fw::Engine::dispatcher(), 8, 33);
    double sum = 0;
    for (double dy : moves) {
        EXPECT_LE(dy, 0) << "a layer moving down reports negative distances";
        sum += dy;
    }
    EXPECT_EQ(moves.size(), 8u) << "one report a frame";
    EXPECT_NEAR(sum, -layer->y(), 1e-9);
    EXPECT_GT(layer->y(), 0);
    EXPECT_LT(layer->y(), 132);
    settle();
    EXPECT_DOUBLE_EQ(layer->y(), 132);

    // A new scroll while one runs: the newer one's target is where the layer ends.
    scroll.reposMap(600);
    tp::testing::runFrames(fw::Engine::dispatcher(), 4, 33);
    scroll.reposMap(300);
    settle();
    EXPECT_DOUBLE_EQ(layer->y(), 32);
    EXPECT_DOUBLE_EQ(bg->y(), -2232 + 32);

    // Released, it stops its tweens and moves nothing more.
    scroll.reposMap(900);
    tp::testing::runFrames(fw::Engine::dispatcher(), 2, 33);
    const double held = layer->y(), heldBg = bg->y();
    scroll.release();
    settle();
    EXPECT_DOUBLE_EQ(layer->y(), held);
    EXPECT_DOUBLE_EQ(bg->y(), heldBg);
}
