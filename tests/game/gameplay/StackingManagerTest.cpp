#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/animals/AnimalManager.h"
#include "game/gameplay/StackingManager.h"
#include "game/objects/Bonus.h"
#include "game/objects/Star.h"
#include "runtime/assets/Assets.h"
#include "runtime/display/Sprite.h"
#include "testing/TowerWorld.h"

using namespace game;

namespace {

constexpr double W = 1024, H = 768;
// With H = 768 this is 578, the y on which the first tower member stands; y grows downwards, so a
// taller tower has a smaller top y.
constexpr double BASE = H - 190;

// What the manager reported, in order.
struct Reports {
    // Only "out", "stack" and "end" are logged, because their order matters to the tests; the
    // other callbacks are merely counted.
    std::vector<std::string> log;
    int checks = 0, floats = 0, pops = 0, cantPops = 0, outs = 0, stacks = 0, ends = 0, scrolls = 0, stars = 0;
};

class StackingManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skins of exact sizes: hit clips 100 x 100, normal looks 80 high, stack looks 90.
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/tests/game/fixtures");
        rt::Assets::clear();
        rt::Clock::useVirtual(0);
        dispatcher.step();  // brought to the virtual clock
        levelData.level = 1;
        levelData.skyObjectDistance = 200;
        levelData.skyObjectRange = 100;
        levelData.sublevels.resize(1);
        make();
    }
    void TearDown() override {
        if (manager) manager->release();
        manager = nullptr;
        rt::Assets::setDirectory("");
        rt::Assets::clear();
        rt::Clock::useReal();
    }
    void make() {
        if (manager) manager->release();
        manager = std::make_unique<StackingManager>(layer, animals, levelData, dispatcher, W, H);
        manager->popBubbleCallBack = [this](const AnimalPtr&, bool cantPop) { ++(cantPop ? r.cantPops : r.pops); };
        manager->onBubbleCheck = [this](const AnimalPtr&) { ++r.checks; };
        manager->onBubbleFloat = [this](const AnimalPtr&) { ++r.floats; };
        manager->onBubbleOut = [this](const AnimalPtr&) {
            ++r.outs;
            r.log.push_back("out");
        };
        manager->onBubbleStack = [this](const AnimalPtr&) {
            ++r.stacks;
            r.log.push_back("stack");
        };
        manager->onBubbleEnd = [this] {
            ++r.ends;
            r.log.push_back("end");
        };
        manager->scrollNeeded = [this] { ++r.scrolls; };
        manager->hitStarCallBack = [this](const std::shared_ptr<Star>&) { ++r.stars; };
    }
    // One frame at 30 frames per second, as the level scene steps it.
    void frame() {
        rt::Clock::advance(33);
        manager->update(1.0 / 30);
        dispatcher.step();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    AnimalPtr icon(std::int32_t code = Animal::ANIMAL_BEE) { return animals.createAnimal(code); }
    // A bubble already floating at x (the tutorial's launch).
    AnimalPtr floating(double x, bool wrong = false, bool doubleBubble = false) {
        return manager->addBubbleAnimal(icon(), static_cast<std::int32_t>(x), true, wrong, levelData, doubleBubble);
    }
    // A popped bubble falling from screen height y at x.
    AnimalPtr dropAt(double x, double y, bool wrong = false) {
        auto a = floating(x, wrong);
        a->skin->setX(x);
        a->skin->setY(y);
        a->setState(Animal::STATE_FALLDOWN);
        return a;
    }
    // `n` more members on the tower at x.
    void tower(int n, double x = 500) {
        const std::size_t before = manager->towerList().size();
        for (int i = 0; i < n; ++i) {
            dropAt(x, manager->getTowerTopY() - 60);
            for (int f = 0; f < 60 && manager->getBubbleCount() > 0; ++f) frame();
            ASSERT_EQ(manager->towerList().size(), before + i + 1);
        }
        r = {};
    }
    // How far a bubble's look reaches above its position, swollen by its pulse.
    double lookAbove(const AnimalPtr& a) const {
        return (a->skin->y() - a->skin->getBounds(a->skin->parent()).y) * 1.1;
    }
    // Lets the landing sprays run out.
    void settle() { frames(10); }

    // The manager is declared after the dispatcher, layer, animals and level data it was built
    // from, so it would be destroyed before them even without TearDown.
    fw::Dispatcher dispatcher;
    rt::SpritePtr layer = rt::Sprite::create();
    AnimalManager animals;
    LevelData levelData;
    std::unique_ptr<StackingManager> manager;
    Reports r;
};

}  // namespace

TEST_F(StackingManagerTest, AnEmptyTowerStandsOnTheBaseLine) {
    EXPECT_EQ(manager->TOWER_BASE_POSITION, 578);
    EXPECT_EQ(manager->BOTTOM_POSITION, 918);
    // Half the screen height: 768 / 2 = 384.
    EXPECT_EQ(manager->CHECK_ANSWER_LINE, 384);
    EXPECT_EQ(manager->getTowerHeight(), 0);
    EXPECT_EQ(manager->getTowerTopY(), BASE);
    EXPECT_EQ(manager->getTowerBaseY(), BASE);
    EXPECT_EQ(manager->getTowerTopX(), W * 0.5);
    EXPECT_EQ(manager->getBubbleCount(), 0);
    EXPECT_EQ(manager->getFloatBubbleCount(), 0);
    EXPECT_EQ(manager->getCollectableCount(), 0);
    EXPECT_EQ(manager->popTower(), nullptr);
    EXPECT_EQ(r.scrolls, 0) << "popping an empty tower changes nothing";
    EXPECT_EQ(layer->numChildren(), 1) << "only the star burst";
    EXPECT_EQ(layer->getChildAt(0), manager->starEffects());
}

TEST_F(StackingManagerTest, BubblesAreLaunchedByTheLevelsTier) {
    struct Case {
        std::int32_t level;
        int tier;
    } cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 3}, {43, 15}, {45, 15}};
    layer->setY(50);  // the view has followed the tower up by 50
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        LevelData ld;
        ld.level = c.level;
        const double t = c.tier;
        const double iconCentre = 333.9;  // the cage hands over a centre that need not be whole
        for (int i = 0; i < 20; ++i) {
            auto a = manager->addBubbleAnimal(icon(Animal::ANIMAL_BOBCAT), iconCentre, false, false, ld, false);
            ASSERT_NE(a, nullptr);
            EXPECT_NE(a, manager->towerList().empty() ? nullptr : a);
            EXPECT_EQ(a->code, Animal::ANIMAL_BOBCAT);
            EXPECT_EQ(a->skin->x(), 333) << "x is a whole number";
            EXPECT_EQ(a->skin->y(), H - 50) << "the bottom edge of the screen";
            EXPECT_EQ(a->state(), Animal::STATE_BUBBLE);
            // The whole bubble, swollen by its pulse and at the top of its wobble, floats below
            // the HUD, and its line lies above the check line.
            const double wobble = c.tier < 2 ? 0 : 5 * t + 2 + a->floatingSpeed;
            const double lowest = std::min(StackingManager::HUD_BOTTOM + lookAbove(a) + wobble, 383.0);
            EXPECT_NEAR(a->floatLine, std::clamp(a->floatLine, lowest, std::min(lowest + t * 20, 383.0)), 1e-9);
            EXPECT_LT(a->floatLine, manager->CHECK_ANSWER_LINE);
            EXPECT_GE(a->horizontalSpeed, 5 + 0.5 * t);
            EXPECT_LE(a->horizontalSpeed, 5 + t);
            EXPECT_DOUBLE_EQ(a->floatingSpeed, a->horizontalSpeed + 2);
            EXPECT_EQ(a->wobbleLimit, c.tier < 2 ? 0 : 5 * t);
            EXPECT_EQ(a->skin->parent(), layer.get());
        }
        manager->reset();
    }
    // The tutorial's bubbles start floating at their float line on screen.
    LevelData tutorial;
    auto a = manager->addBubbleAnimal(icon(), 200, true, true, tutorial, true);
    EXPECT_EQ(a->state(), Animal::STATE_FLOAT);
    EXPECT_DOUBLE_EQ(a->skin->y(), StackingManager::HUD_BOTTOM + lookAbove(a) - 50);
    EXPECT_TRUE(a->wrongAnswer);
    EXPECT_TRUE(a->doubleBubble);
    EXPECT_EQ(manager->getFloatBubbleCount(), 1);
    // A code that is no animal launches nothing.
    auto star = std::make_shared<Star>();
    EXPECT_EQ(manager->addBubbleAnimal(star, 10, false, false, tutorial, false), nullptr);
    EXPECT_EQ(manager->getBubbleCount(), 1);
}

TEST_F(StackingManagerTest, ARisingBubbleIsCheckedOnceThenFloatsAtItsLine) {
    LevelData tutorial;  // tier 0: rising 7 a frame, no wobble
    auto a = manager->addBubbleAnimal(icon(), 500, false, false, tutorial, false);
    const double line = StackingManager::HUD_BOTTOM + lookAbove(a);
    ASSERT_NEAR(line, 220.94, 0.01) << "the fixture's bubble";
    int checkedAt = -1, floatedAt = -1;
    for (int f = 1; f <= 120; ++f) {
        const double before = a->skin->y();
        frame();
        if (r.checks == 1 && checkedAt < 0) {
            checkedAt = f;
            EXPECT_LT(a->skin->y(), 384);
            EXPECT_GE(before, 384);
        }
        if (r.floats == 1 && floatedAt < 0) {
            floatedAt = f;
            EXPECT_EQ(a->state(), Animal::STATE_FLOAT);
        }
    }
    // 768 - 7 n < 384 first at n = 55; 768 - 7 n <= 220.94 first at n = 79, floating one frame later.
    EXPECT_EQ(checkedAt, 55);
    EXPECT_EQ(floatedAt, 80);
    EXPECT_EQ(r.checks, 1);
    EXPECT_EQ(r.floats, 1);
    EXPECT_DOUBLE_EQ(a->skin->y(), line);
    EXPECT_NE(a->skin->x(), 500) << "floating sideways";
    EXPECT_EQ(r.ends, 0) << "floating bubbles never end on their own";

    // Floating bubbles keep their place on screen while the layer scrolls; others do not.
    auto rising = manager->addBubbleAnimal(icon(), 300, false, false, tutorial, false);
    const double risingY = rising->skin->y();
    manager->stackLayerMoved(-30);
    EXPECT_DOUBLE_EQ(a->skin->y(), line - 30);
    EXPECT_EQ(rising->skin->y(), risingY);
    layer->setY(30);
    frame();
    EXPECT_DOUBLE_EQ(a->skin->y(), line - 30);
    EXPECT_EQ(r.checks, 1) << "bubbles launched at the top are never checked";
}

TEST_F(StackingManagerTest, EveryRisingBubbleIsCheckedAndFloatsWholeBelowTheHud) {
    // The highest tiers once drew float lines down to 410, below the check line at 384: such a
    // bubble floated unchecked and a wrong round could never drop it.
    struct Case {
        std::int32_t level;
        double height;
        bool belowHud;  // false where the check line leaves no room under the HUD
    } cases[] = {{1, 768, true},  {8, 768, true},  {40, 768, true}, {44, 768, true},
                 {45, 768, true}, {20, 600, true}, {44, 600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " at height " + std::to_string(c.height));
        manager->release();
        manager = std::make_unique<StackingManager>(layer, animals, levelData, dispatcher, W, c.height);
        int checks = 0;
        manager->onBubbleCheck = [&](const AnimalPtr&) { ++checks; };
        LevelData ld;
        ld.level = c.level;
        constexpr int N = 40;
        for (int i = 0; i < N; ++i) manager->addBubbleAnimal(icon(), 100 + i * 20, false, false, ld, i % 2 == 0);
        double highestTop = c.height;
        for (int f = 0; f < 300; ++f) {
            frame();
            for (const auto& a : manager->bubbleList())
                if (a->state() == Animal::STATE_FLOAT)
                    highestTop = std::min(highestTop, a->skin->getBounds(layer.get()).y);
        }
        EXPECT_EQ(checks, N) << "every bubble crossed the check line";
        EXPECT_EQ(manager->getFloatBubbleCount(), N);
        if (c.belowHud) {
            EXPECT_GE(highestTop, StackingManager::HUD_BOTTOM) << "no floating bubble reaches into the HUD";
        }
        for (const auto& a : manager->bubbleList()) EXPECT_LT(a->floatLine, manager->CHECK_ANSWER_LINE);
    }
    // The rule itself, for a look 100 high without wobble and with a wobble of 77.
    struct Line {
        int tier;
        double u, wobble, line;
    } lines[] = {{0, 0.9, 0, 224},   {1, 0, 0, 224},         {1, 0.5, 0, 234},        {15, 0, 77, 301},
                 {15, 0.5, 77, 342}, {15, 0.99, 77, 382.18}, {14, 0.999, 72, 382.913}};
    make();  // at 768 high: the check line at 384
    for (const auto& l : lines)
        EXPECT_NEAR(manager->floatLineFor(l.tier, l.u, 100, l.wobble), l.line, 1e-9) << l.tier << " " << l.u;
}

TEST_F(StackingManagerTest, TheFirstMemberLandsAnywhereOnTheBaseLine) {
    // x = 40 is far from the centre at 512: the first member needs nothing beneath it to land on.
    auto a = dropAt(40, 300);
    frames(60);
    ASSERT_EQ(manager->towerList().size(), 1u);
    EXPECT_EQ(manager->towerList()[0], a);
    EXPECT_EQ(a->skin->x(), 40);
    EXPECT_EQ(a->skin->y(), BASE);
    EXPECT_EQ(a->state(), Animal::STATE_NONE);
    EXPECT_EQ(r.stacks, 1);
    EXPECT_EQ(r.ends, 1);
    EXPECT_EQ(r.scrolls, 1);
    EXPECT_EQ(manager->getBubbleCount(), 0);
    EXPECT_EQ(manager->getTowerBaseY(), BASE);
    // Three quarters of the normal look's height count: 80 * 0.75 = 60, so the top is at 518.
    EXPECT_EQ(manager->getTowerTopY(), BASE - 80 * 0.75);
    EXPECT_EQ(manager->getTowerHeight(), 60);
    EXPECT_EQ(manager->getTowerTopX(), 40);
}

TEST_F(StackingManagerTest, TheLandingWindowIsStrictToThePixel) {
    // Top span: 500 +- 37.5; drop span: x +- 15.
    struct Case {
        double offset;
        bool lands;
    } cases[] = {
        {-60, false},   {-52.5, false}, {-52.49, true}, {-40, true},   {-22.51, true},
        {-22.5, false}, {-22.49, true}, {0, true},      {22.49, true}, {22.5, false},
        {22.51, true},  {37.5, true},   {52.49, true},  {52.5, false}, {53, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        manager->reset();
        tower(1);
        const double topY = manager->towerList().back()->skin->y();
        auto a = dropAt(500 + c.offset, topY - 200);
        int framesToEnd = 0;
        while (manager->getBubbleCount() > 0 && framesToEnd < 100) {
            const int ends = r.ends;
            frame();
            ++framesToEnd;
            if (r.ends > ends) {
                EXPECT_EQ(manager->getBubbleCount(), 0) << "the end comes in the frame it leaves";
            }
        }
        EXPECT_EQ(manager->towerList().size(), c.lands ? 2u : 1u);
        EXPECT_EQ(r.stacks, c.lands ? 1 : 0);
        EXPECT_EQ(r.outs, c.lands ? 0 : 1);
        EXPECT_EQ(r.ends, 1);
        EXPECT_TRUE(a->checkStackTop);
        if (c.lands) {
            // It overlaps the old top by a tenth of the top's hit height.
            EXPECT_DOUBLE_EQ(a->skin->y(), topY - 100 * 0.9 * 0.75);
            EXPECT_EQ(a->skin->x(), 500 + c.offset) << "falling bubbles do not move sideways";
            EXPECT_EQ(manager->towerList()[0]->state(), Animal::STATE_STACK);
            EXPECT_EQ(a->state(), Animal::STATE_NONE);
            EXPECT_DOUBLE_EQ(manager->getTowerHeight(), BASE - (topY - 67.5 - 60));
        } else {
            EXPECT_EQ(a->skin->parent(), nullptr) << "gone from the layer";
        }
    }
}

TEST_F(StackingManagerTest, TwoLandingsInOneFrameEndTheFrameOnce) {
    auto a = dropAt(500, 400);
    // Same height as the first, so both arrive in one frame. The second must already see the first
    // as the tower's top: 20 to the side is within the window, and it ends one step of 67.5
    // higher.
    auto b = dropAt(520, 400);
    frames(60);
    EXPECT_EQ(manager->towerList().size(), 2u);
    EXPECT_EQ(r.log, (std::vector<std::string>{"stack", "stack", "end"}));
    EXPECT_EQ(manager->towerList()[1], b);
    EXPECT_EQ(b->skin->y(), BASE - 67.5);
}

TEST_F(StackingManagerTest, AWrongRoundFallsPastTheTower) {
    tower(2);
    struct Case {
        std::vector<bool> wrong;
        bool fall;
    } cases[] = {{{false, true, false}, true}, {{false, false, false}, false}, {{true}, true}};
    for (const auto& c : cases) {
        r = {};
        std::vector<AnimalPtr> bubbles;
        // All float right above the tower at x = 500, where a correct bubble would land once it
        // fell.
        for (bool w : c.wrong) bubbles.push_back(floating(500, w));
        // A single wrong bubble condemns the whole round: every floating bubble is marked wrong
        // and falls. With none wrong, nothing changes.
        manager->checkWrongAnswer();
        for (auto& b : bubbles) {
            EXPECT_EQ(b->state(), c.fall ? Animal::STATE_FALLDOWN : Animal::STATE_FLOAT);
            EXPECT_EQ(b->wrongAnswer, c.fall);
        }
        frames(90);
        if (c.fall) {
            EXPECT_EQ(r.outs, static_cast<int>(c.wrong.size())) << "all leave, none lands";
            EXPECT_EQ(r.stacks, 0);
            EXPECT_GE(r.ends, 1);
            EXPECT_EQ(manager->getBubbleCount(), 0);
        } else {
            EXPECT_EQ(manager->getFloatBubbleCount(), 3);
            // Correct bubbles would float on for ever, so they are cleared by a reset. That
            // empties the tower as well, hence the rebuild to two members for the check below and
            // the next case.
            manager->reset();
            tower(2);
        }
        EXPECT_EQ(manager->towerList().size(), 2u);
    }
}

TEST_F(StackingManagerTest, TapsPopFloatingBubblesOnlyWhilePoppingIsEnabled) {
    LevelData tutorial;
    // Popping disabled: the can't-pop notice while fewer than the round's answers fly.
    auto rising = manager->addBubbleAnimal(icon(), 500, false, false, tutorial, false);
    // A normal round has two answers, so the notice comes with one bubble in flight and stops with
    // two.
    EXPECT_FALSE(manager->clickEnable());
    manager->onBubbleClick(rising);
    EXPECT_EQ(r.cantPops, 1);
    manager->addBubbleAnimal(icon(), 600, false, false, tutorial, false);
    manager->onBubbleClick(rising);
    EXPECT_EQ(r.cantPops, 1) << "two in flight: nothing";

    // Popping enabled: a rising bubble ignores taps, a floating one falls.
    manager->setClickEnable(true);
    manager->onBubbleClick(rising);
    EXPECT_EQ(rising->state(), Animal::STATE_BUBBLE);
    auto top = floating(300);
    EXPECT_FALSE(manager->clickEnable()) << "every launch disables popping";
    // Has to follow the launch, which switched popping off again.
    manager->setClickEnable(true);
    const double x = top->skin->x();
    // The press reaches the manager through the bubble's own click callback.
    top->clickCallBack(top);
    EXPECT_EQ(top->state(), Animal::STATE_FALLDOWN);
    EXPECT_EQ(r.pops, 1);
    frame();
    // A floating bubble drifts sideways each frame, so an unchanged x shows that the drift stopped
    // with the tap.
    EXPECT_EQ(top->skin->x(), x) << "a popped bubble falls straight down";
    EXPECT_GT(top->skin->y(), 110);

    // With double bubbles allowed and a double bubble first in flight, four answers.
    manager->reset();
    // The flag alone is not enough: the first bubble in flight must be a double one too. The
    // notice then comes with one, two and three bubbles in flight but not with the fourth, which
    // makes 3.
    levelData.doubleBubble = true;
    make();
    r = {};
    std::vector<AnimalPtr> doubles;
    for (int i = 0; i < 4; ++i) {
        doubles.push_back(manager->addBubbleAnimal(icon(), 100 + i * 100, false, false, tutorial, true));
        manager->onBubbleClick(doubles.back());
    }
    EXPECT_EQ(r.cantPops, 3);
}

TEST_F(StackingManagerTest, PoppingTheTowerThrowsMembersOffQuietly) {
    tower(2);
    auto top = manager->towerList().back();
    // The top member leaves the tower list at once and counts as a bubble in flight until it has
    // fallen out. It carries the wrong-answer mark and starts with an upward speed, as negative y
    // is up.
    auto thrown = manager->popTower();
    EXPECT_EQ(thrown, top);
    EXPECT_EQ(thrown->state(), Animal::STATE_DROP);
    EXPECT_TRUE(thrown->wrongAnswer);
    EXPECT_EQ(thrown->_velY, -200);
    EXPECT_EQ(r.scrolls, 1);
    EXPECT_EQ(manager->towerList().back()->state(), Animal::STATE_NONE) << "the new top shows its normal look";
    EXPECT_EQ(manager->getBubbleCount(), 1);
    const double y0 = thrown->skin->y();
    frame();
    EXPECT_LT(thrown->skin->y(), y0) << "it rises briefly";

    auto last = manager->popTower();
    EXPECT_EQ(manager->getTowerHeight(), 0);
    EXPECT_EQ(manager->popTower(), nullptr);
    // Both thrown members leave the screen in this time, yet raise no out, end or stack report,
    // unlike bubbles that miss.
    frames(120);
    EXPECT_EQ(manager->getBubbleCount(), 0);
    EXPECT_EQ(last->skin->parent(), nullptr);
    EXPECT_EQ(r.outs, 0);
    EXPECT_EQ(r.ends, 0);
    EXPECT_EQ(r.stacks, 0);
}

TEST_F(StackingManagerTest, StarsAboveTheTowerPayOneBonusObjectEach) {
    levelData.skyObjectDistance = 200;
    levelData.skyObjectRange = 100;
    make();
    // The first landing places the first star D above the top, within R around it.
    tower(1);
    ASSERT_EQ(manager->skyObjectList().size(), 1u);
    auto first = manager->skyObjectList()[0];
    EXPECT_EQ(first->skin->parent(), layer.get());
    // The tower's top is at 518 after one landing, so the star is at 318.
    EXPECT_DOUBLE_EQ(first->skin->y(), manager->getTowerTopY() - 200);
    EXPECT_GE(first->skin->x(), 450);
    EXPECT_LT(first->skin->x(), 550);

    // Put the star just over the top: the next landing reaches it.
    first->skin->setPosition(500, manager->getTowerTopY() - 10);
    // The star sits at 508. The second landing lifts the top from 518 to 450.5, which passes the
    // star and places the next one at 250.5.
    tower(1);
    EXPECT_FALSE(first->skin->visible());
    EXPECT_EQ(manager->getCollectableCount(), 1);
    EXPECT_EQ(manager->starEffects()->setIndex(), 1) << "a burst at the star";
    EXPECT_DOUBLE_EQ(manager->starEffects()->x(), 500);
    ASSERT_EQ(manager->skyObjectList().size(), 2u) << "the top rose above the hit star: a new one";
    EXPECT_DOUBLE_EQ(manager->skyObjectList()[1]->skin->y(), manager->getTowerTopY() - 200);

    // The bonus object falls from above the screen straight onto the top; it made its
    // first step of 20 in the frame of the landing.
    auto bonus = manager->collectableList()[0];
    EXPECT_EQ(bonus->skin->y(), -110 + 20);
    EXPECT_EQ(bonus->skin->x(), manager->getTowerTopX());
    // A bonus object steps up by the stack look's 90 rather than the hit clip's 100: 90 * 0.9 *
    // 0.75 = 60.75, against 67.5 for an animal.
    const double topY = manager->towerList().back()->skin->y();
    frames(60);
    EXPECT_EQ(manager->getCollectableCount(), 0);
    EXPECT_EQ(manager->towerList().back(), bonus);
    EXPECT_DOUBLE_EQ(bonus->skin->y(), topY - 90 * 0.9 * 0.75) << "placed by the top's stack look";
    // tower() cleared the record after the star was hit, so these entries come from the bonus
    // object's own landing and the star count is zero.
    EXPECT_EQ(r.log, (std::vector<std::string>{"stack", "end"}));
    EXPECT_EQ(r.stars, 0);
}

TEST_F(StackingManagerTest, AStarThatCanShowInTheHudsRowsKeepsLeftOfItsColumns) {
    // The HUD from 800 to 1000 across and down to 120; the fixture's star reaches 20 to each
    // side of its place and 40 above it. The layer only ever moves down from 0, so a star is
    // never seen higher than its own place in the layer.
    const rt::Rectangle hud{800, 10, 200, 110};
    const double clearX = 800 - 4 - 20;

    // Placed by a landing: the top at 900, the star straight above it (no range) and high.
    levelData.skyObjectDistance = 450;
    levelData.skyObjectRange = 0;
    make();
    manager->setHudArea(hud);
    tower(1, 900);
    ASSERT_EQ(manager->skyObjectList().size(), 1u);
    EXPECT_DOUBLE_EQ(manager->skyObjectList()[0]->skin->y(), manager->getTowerTopY() - 450);
    EXPECT_DOUBLE_EQ(manager->skyObjectList()[0]->skin->x(), clearX);

    // Stars already placed when the HUD takes its place (a window changing size).
    struct Case {
        double x, y, expectedX;
        const char* why;
    };
    const Case cases[] = {
        {900, 100, clearX, "in the columns, seen in the rows"},
        {785, 100, clearX, "its right side just in the columns (with the gap)"},
        {700, 100, 700, "left of the columns"},
        {1030, 100, 1030, "right of the columns"},
        {900, 170, 900, "its top below the rows: it only ever goes down"},
        {900, 163, clearX, "its top within the gap under the rows"},
    };
    const auto star = manager->skyObjectList()[0];
    for (const auto& c : cases) {
        star->skin->setPosition(c.x, c.y);
        manager->setHudArea(hud);
        EXPECT_DOUBLE_EQ(star->skin->x(), c.expectedX) << c.why;
        EXPECT_DOUBLE_EQ(star->skin->y(), c.y) << c.why;
    }
    // One the tower has passed is left where it is.
    star->skin->setPosition(900, manager->getTowerTopY() + 10);
    manager->setHudArea({800, 0, 200, 1000});
    EXPECT_DOUBLE_EQ(star->skin->x(), 900);
}

TEST_F(StackingManagerTest, HittingAStarIsReportedOnceAndBonusObjectsThatMissRaiseNothing) {
    tower(1);
    auto star = manager->skyObjectList()[0];
    star->skin->setPosition(500, manager->getTowerTopY() - 10);
    dropAt(500, manager->getTowerTopY() - 60);
    // Long enough for the drop to land and hit the star, but short enough that the bonus object is
    // still falling; the test above needs its 60 frames to see one land.
    frames(30);
    EXPECT_EQ(r.stars, 1);
    EXPECT_EQ(manager->getCollectableCount(), 1);
    EXPECT_EQ(r.log, (std::vector<std::string>{"stack", "end"}));

    // The tower moves away from under the bonus object: it falls out without a word.
    r = {};
    auto bonus = manager->collectableList()[0];
    // 400 to the side of the tower, well outside the landing window of 52.5.
    bonus->skin->setX(900);
    frames(80);
    EXPECT_EQ(manager->getCollectableCount(), 0);
    EXPECT_EQ(bonus->skin->parent(), nullptr);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(r.stars, 0) << "a hidden star is not hit again";

    // With an empty tower a bonus object falls through.
    manager->reset();
    // A reset removes the stars and their skins along with the tower, leaving the star burst as
    // the layer's only child.
    EXPECT_EQ(manager->skyObjectList().size(), 0u);
    EXPECT_EQ(layer->numChildren(), 1);
}

TEST_F(StackingManagerTest, ResetKeepsTheCallbacksAndReleaseForgetsThem) {
    tower(1);
    floating(300);
    // Set after the launch, which disables popping, so that the check below shows the setting
    // surviving the reset.
    manager->setClickEnable(true);
    settle();
    manager->reset();
    EXPECT_EQ(manager->getBubbleCount(), 0);
    EXPECT_TRUE(manager->towerList().empty());
    EXPECT_TRUE(manager->clickEnable());
    EXPECT_EQ(layer->numChildren(), 1) << "only the star burst";
    tower(1);
    EXPECT_EQ(manager->towerList().size(), 1u);
    EXPECT_EQ(r.stacks, 0);
    dropAt(500, manager->getTowerTopY() - 60);
    frames(30);
    EXPECT_EQ(r.stacks, 1) << "the callbacks outlived the reset";

    settle();
    manager->release();
    // Unlike a reset, a release takes the star burst off the layer too and leaves no frame
    // listener on the dispatcher.
    EXPECT_EQ(layer->numChildren(), 0);
    EXPECT_EQ(dispatcher.enterFrameCount(), 0u);
}

TEST_F(StackingManagerTest, CallbacksMayChangeTheWorldInTheMiddleOfAFrame) {
    LevelData tutorial;
    // A bubble launched by a callback is moved in the same pass.
    AnimalPtr late;
    manager->onBubbleFloat = [&](const AnimalPtr&) {
        // The guard limits this to one launch, since the new bubble raises the same callback when
        // it reaches its own line.
        if (!late) late = manager->addBubbleAnimal(icon(), 700, false, false, tutorial, false);
    };
    auto first = manager->addBubbleAnimal(icon(), 300, false, false, tutorial, false);
    for (int f = 0; f < 120 && !late; ++f) frame();
    ASSERT_NE(late, nullptr);
    // One step of 7 up from 768 gives 761: the pass over the bubbles also reaches those added
    // while it runs.
    EXPECT_EQ(late->skin->y(), H - 7) << "it rose in the frame it was launched";

    // A callback that empties the world ends the pass; nothing is touched after it.
    manager->onBubbleOut = [&](const AnimalPtr&) {
        // This replaces the fixture's callback, so it has to count the report itself.
        ++r.outs;
        manager->reset();
    };
    manager->setClickEnable(true);
    dropAt(100, 500, true);
    // Both fall from the same height and would leave in the same frame. The first report resets
    // the world, so the second bubble is gone before it can report and the count stays at 1.
    dropAt(900, 500, true);
    frames(40);
    EXPECT_EQ(r.outs, 1);
    EXPECT_EQ(r.ends, 0) << "the frame that emptied the world raises no end";
    EXPECT_EQ(manager->getBubbleCount(), 0);
    EXPECT_EQ(layer->numChildren(), 1);
    // The bubble still floating from the first half was removed by the same reset.
    EXPECT_EQ(first->skin->parent(), nullptr);
}
