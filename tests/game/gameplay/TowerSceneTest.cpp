#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "game/animals/AnimalManager.h"
#include "game/effects/TileSparks.h"
#include "game/gameplay/ScrollManager.h"
#include "game/gameplay/StackingManager.h"
#include "game/objects/Star.h"
#include "game/ui/DoublePanel.h"
#include "game/ui/FloatingScorePanel.h"
#include "game/ui/ProgressBar.h"
#include "game/ui/ScorePanel.h"
#include "runtime/display/Stage.h"
#include "runtime/render/Renderer.h"
#include "testing/GameFixture.h"
#include "testing/TowerWorld.h"

using namespace game;

namespace {

std::uint32_t pixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
}

// How many pixels of a region are gold (the stars' colour): red and green high, blue low.
int goldPixels(cairo_surface_t* s, int cx, int cy, int radius) {
    int n = 0;
    for (int y = std::max(0, cy - radius); y < std::min(768, cy + radius); ++y)
        for (int x = std::max(0, cx - radius); x < std::min(1024, cx + radius); ++x) {
            const std::uint32_t p = pixelAt(s, x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            n += r > 220 && g > 170 && b < 110 ? 1 : 0;
        }
    return n;
}

}  // namespace

// The tower world as the level scene lays it out: background, HUD, stack layer, floating
// scores; ten animals dropped one by one onto the tower while the view follows it.
using TowerScene = tp::testing::GameFixture;

TEST_F(TowerScene, TenAnimalsAndAStarBurst) {
    for (const char* symbol : {"BackGround", "ScoreClip", "DoubleClip", "ProgressClip", "StarParticle", "Spark",
                               "StarRes", "BonusObject", "Bee", "Cow", "Pig"})
        EXPECT_TRUE(rt::Assets::hasClip(symbol)) << symbol;

    auto stage = rt::Stage::create(1024, 768);
    auto background = rt::Assets::clip("BackGround");
    auto lowerUi = rt::Sprite::create();
    auto stackLayer = rt::Sprite::create();
    auto ui = rt::Sprite::create();
    stage->addChild(background);
    stage->addChild(lowerUi);
    stage->addChild(stackLayer);
    stage->addChild(ui);
    auto score = std::make_shared<ScorePanel>(0);
    auto letters = std::make_shared<DoublePanel>();
    auto progress = std::make_shared<ProgressBar>();
    lowerUi->addChild(letters);
    lowerUi->addChild(progress);
    lowerUi->addChild(score);
    progress->init(10, 4);

    fw::Dispatcher gameDispatcher;
    AnimalManager animals;
    LevelData level;
    level.level = 1;
    level.skyObjectDistance = 200;
    level.skyObjectRange = 100;
    level.sublevels.resize(1);
    StackingManager stacking(stackLayer, animals, level, gameDispatcher);
    ScrollManager scroll(stackLayer, background);
    scroll.onMoveStackLayer = [&](double dy) { stacking.stackLayerMoved(dy); };
    stacking.scrollNeeded = [&] { scroll.reposMap(stacking.getTowerHeight(), 0.7); };
    int landed = 0, starsHit = 0;
    stacking.onBubbleStack = [&](const AnimalPtr& a) {
        ++landed;
        score->update(500);
        FloatingScorePanel::create(*ui, "500", a->skin->x() + 60, a->skin->y() - 140 + stackLayer->y());
    };
    stacking.hitStarCallBack = [&](const std::shared_ptr<Star>&) { ++starsHit; };
    scroll.reposMap(0);

    rt::Renderer renderer;
    cairo_surface_t* burst = nullptr;
    bool sparksShot = false;
    int burstFrame = -1, frame = 0;
    auto step = [&] {
        ++frame;
        tp::testing::runFrames(gameDispatcher, 1);
        stacking.update(1.0 / 30);
    };
    const int codes[] = {Animal::ANIMAL_COW,  Animal::ANIMAL_PIG,     Animal::ANIMAL_BEE,  Animal::ANIMAL_DOG,
                         Animal::ANIMAL_SEAL, Animal::ANIMAL_SHEEP,   Animal::ANIMAL_DUCK, Animal::ANIMAL_TIGER,
                         Animal::ANIMAL_OWL,  Animal::ANIMAL_ELEPHANT};
    int i = 0;
    while ((i < 10 || stacking.getBubbleCount() > 0) && frame < 3000) {
        if (stacking.getBubbleCount() == 0) {
            auto icon = animals.createAnimal(codes[i++ % 10]);
            const double x = stacking.getTowerTopX() + (i % 3 - 1) * 12;
            auto bubble = stacking.addBubbleAnimal(icon, static_cast<std::int32_t>(x), true, false, level, false);
            step();  // it floats for a frame first
            stacking.setClickEnable(true);
            bubble->clickCallBack(bubble);
        }
        const int hitsBefore = starsHit;
        step();
        progress->update(static_cast<double>(stacking.towerList().size()));
        letters->update(static_cast<int>(stacking.towerList().size() % 7));
        if (starsHit > hitsBefore && burstFrame < 0) burstFrame = frame;
        // A picture of the sprays two frames after the fourth landing.
        if (!sparksShot && landed == 4 && gameDispatcher.enterFrameCount() > 0) {
            step();
            int sprays = 0;
            for (const auto& c : stackLayer->children()) sprays += std::dynamic_pointer_cast<TileSparks>(c) ? 1 : 0;
            EXPECT_EQ(sprays, 1);
            cairo_surface_t* f = renderer.renderStage(*stage);
            ASSERT_EQ(cairo_surface_write_to_png(f, tp::testing::snapshotPath("tower_landing_sparks.png").c_str()),
                      CAIRO_STATUS_SUCCESS);
            sparksShot = true;
        }
        // A picture of the burst a few frames after the first star was reached.
        if (burstFrame > 0 && frame == burstFrame + 8 && !burst) {
            cairo_surface_t* f = renderer.renderStage(*stage);
            ASSERT_EQ(cairo_surface_write_to_png(f, tp::testing::snapshotPath("tower_star_burst.png").c_str()),
                      CAIRO_STATUS_SUCCESS);
            burst = f;
            // The burst is on screen around the star: a ring of gold.
            const auto& fx = stacking.starEffects();
            const rt::Point centre = fx->localToGlobal({0, 0});
            EXPECT_GT(goldPixels(f, static_cast<int>(centre.x), static_cast<int>(centre.y), 160), 200);
            int shown = 0;
            for (auto& p : fx->particles(fx->setIndex())) shown += p->visible() ? 1 : 0;
            EXPECT_EQ(shown, 30);
        }
    }
    EXPECT_GE(starsHit, 1);
    ASSERT_NE(burst, nullptr) << "a star was reached";

    // Let the bonus objects land and the view settle on the finished tower.
    for (int f = 0; f < 90; ++f) step();
    EXPECT_EQ(stacking.getCollectableCount(), 0);
    cairo_surface_t* done = renderer.renderStage(*stage);
    ASSERT_EQ(cairo_surface_write_to_png(done, tp::testing::snapshotPath("tower_ten_animals.png").c_str()),
              CAIRO_STATUS_SUCCESS);
    // Ten animals and a bonus object for each star reached.
    EXPECT_EQ(stacking.towerList().size(), 10u + starsHit);
    EXPECT_EQ(landed, static_cast<int>(stacking.towerList().size()));
    EXPECT_EQ(score->score(), 500 * landed);

    // Followed: the top stands at screen height 310 once the tower is taller than H - 500.
    const double topOnScreen = stacking.getTowerTopY() + stackLayer->y();
    ASSERT_GT(stacking.getTowerHeight(), 268);
    EXPECT_NEAR(topOnScreen, 310, 0.5);
    EXPECT_GT(stackLayer->y(), 0);
    EXPECT_NEAR(background->y(), scroll.backgroundHome() + stackLayer->y() * 0.7, 0.5);
    // The sky at the top is the background's, not the placeholder's magenta.
    const std::uint32_t sky = pixelAt(done, 20, 300);
    EXPECT_LT((sky >> 16) & 0xFF, 200);
    EXPECT_GT(sky & 0xFF, 150);

    scroll.release();
    stacking.release();
    score->release();
    letters->release();
    progress->release();
    for (int f = 0; f < 40; ++f) tp::testing::runFrames(gameDispatcher, 1);
    EXPECT_EQ(gameDispatcher.enterFrameCount(), 0u);
}
