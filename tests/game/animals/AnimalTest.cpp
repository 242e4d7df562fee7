/*
 * Takes animals through their life: made by code or around a hand-built skin, switched between
 * looks by state, pulsed by tweens, moved step by step, pressed and released. A test sets a state
 * or calls floatStep and then reads positions, scales and visible clips back from the skin. Tweens
 * advance through calls to frame with a length in milliseconds, so their turning points can be
 * told to within a frame. Tests release the animals they make themselves, while those listed by
 * initAnimals are left to the manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/Const.h"
#include "game/animals/Animal.h"
#include "game/animals/AnimalManager.h"
#include "game/data/LevelData.h"
#include "game/objects/Bonus.h"
#include "game/objects/Star.h"
#include "runtime/display/BitmapData.h"
#include "runtime/display/Sprite.h"
#include "testing/GameFixture.h"

using game::Animal;
using game::AnimalManager;
using game::AnimalPtr;

namespace {

// The looks that a state switches on and off. clip_hit is left out because it stays visible in
// each state, and listing it would add it to every expected result.
const char* LOOKS[] = {"clip_normal", "clip_float", "clip_bubble", "clip_drop", "clip_stack", "clip_select"};

// The looks of the skin that are visible, in the order of LOOKS.
std::vector<std::string> visibleLooks(const Animal& a) {
    std::vector<std::string> out;
    // A look the skin lacks gives an empty pointer and is passed over, so this also works for
    // skins with few children.
    for (const char* name : LOOKS)
        if (auto c = a.child(name); c && c->visible()) out.push_back(name);
    return out;
}

// A skin that has only the named children, each a small box.
rt::MovieClipPtr skinWith(std::initializer_list<const char*> names) {
    auto skin = rt::MovieClip::create();
    for (const char* n : names) {
        auto part = rt::MovieClip::create();
        part->setName(n);
        part->graphics().beginFill(0x336699);
        // The box spans x from -10 to 10 and y from -20 to 0, so the part's origin lies in the
        // middle of one edge and the part has a real size.
        part->graphics().drawRect(-10, -20, 20, 20);
        skin->addChild(part);
    }
    return skin;
}

// Gives each test a manager of its own, since gtest builds a new fixture object per test. The
// manager is released before the base fixture is torn down, so its animals go while the things the
// base set up still stand.
class AnimalTest : public tp::testing::GameFixture {
protected:
    AnimalManager manager;
    void TearDown() override {
        manager.release();
        GameFixture::TearDown();
    }
};

}  // namespace

// Both lookups are static, so no fixture is needed. Name and skin are separate columns: code 3 is
// named Cat Purr but wears the skin Cat, and code 16 is Snake with AnimalSnake. A code without an
// animal gives empty strings; 28 is the first one past the last animal and -1 lies below the
// first.
TEST(AnimalNames, TableNamesAndSkinsAndNothingElse) {
    struct Case {
        int code;
        const char* name;
        const char* skin;
    } cases[] = {
        {0, "Bee", "Bee"},
        {2, "Cat Meow", "Meow"},
        {3, "Cat Purr", "Cat"},
        {8, "Craw", "Craw"},
        {13, "HorseRun", "HorseRun"},
        {16, "Snake", "AnimalSnake"},
        {23, "Hawk", "Eagle"},
        {26, "Rooster", "Hen"},
        {27, "Goose", "Goose"},
        {28, "", ""},
        {100, "", ""},
        {101, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnimalManager::getName(c.code), c.name) << c.code;
        EXPECT_EQ(AnimalManager::getSkinSymbol(c.code), c.skin) << c.code;
    }
}

// Builds all 28 animals and checks that the table, the assets and the made animal agree. Unlike
// LOOKS, the list of clips here includes clip_hit, because every real skin must bring it too.
TEST_F(AnimalTest, EveryAnimalHasItsOwnSkinWithEveryLook) {
    std::set<std::string> skins;
    for (int code = 0; code < 28; ++code) {
        const std::string symbol = AnimalManager::getSkinSymbol(code);
        ASSERT_TRUE(rt::Assets::hasClip(symbol)) << symbol;
        AnimalPtr a = manager.createAnimal(code);
        ASSERT_TRUE(a) << code;
        EXPECT_EQ(a->code, code);
        EXPECT_EQ(a->name, AnimalManager::getName(code));
        EXPECT_EQ(a->skin->name(), symbol);
        for (const char* look :
             {"clip_normal", "clip_float", "clip_bubble", "clip_drop", "clip_stack", "clip_select", "clip_hit"})
            EXPECT_TRUE(a->child(look)) << symbol << " " << look;
        // A set keeps equal names once, so two codes sharing a skin would leave 27 entries and
        // fail the count after the loop.
        skins.insert(symbol);
        a->release();
    }
    EXPECT_EQ(skins.size(), 28u);
    EXPECT_TRUE(rt::Assets::hasClip(game::Bonus::SKIN_SYMBOL));
    EXPECT_TRUE(rt::Assets::hasClip(game::Star::SKIN_SYMBOL));
}

TEST_F(AnimalTest, CodesThatAreNoAnimalMakeNone) {
    for (int code : {100, 101, 28, -1}) EXPECT_FALSE(manager.createAnimal(code)) << code;

    game::LevelData level;
    level.animals = {0, 1, 99};
    // Code 99 makes no animal and leaves no gap: three codes give a list of two, with codes 0 and
    // 1 at indexes 0 and 1.
    manager.initAnimals(&level);
    ASSERT_EQ(manager.getAnimals().size(), 2u);
    EXPECT_EQ(manager.getAnimals()[0]->code, 0);
    EXPECT_EQ(manager.getAnimals()[1]->code, 1);

    // A new level releases the old animals, whose skins stay for the cage to take away.
    AnimalPtr old = manager.getAnimals()[0];
    // Stands in for the cage as the parent of the skin, so that the test can see whether releasing
    // the animal also takes its skin out of the display tree.
    auto holder = rt::Sprite::create();
    holder->addChild(old->skin);
    int clicks = 0;
    old->clickCallBack = [&](const AnimalPtr&) { ++clicks; };
    level.animals = {5};
    manager.initAnimals(&level);
    ASSERT_EQ(manager.getAnimals().size(), 1u);
    EXPECT_EQ(manager.getAnimals()[0]->code, 5);
    // An emptied callback shows that the old animal was released, although the test still holds a
    // pointer to it.
    EXPECT_FALSE(old->clickCallBack);
    EXPECT_EQ(old->skin->parent(), holder.get());

    // Without level data nothing changes.
    manager.initAnimals(nullptr);
    EXPECT_EQ(manager.getAnimals().size(), 1u);
}

// Pins the values an animal starts with. Both directions are invalid at first, which tells
// floatStep that it has not yet run for this animal; the first call then chooses them.
TEST_F(AnimalTest, NewAnimalShowsItsPlainLookAtThreeQuarters) {
    AnimalPtr a = manager.createAnimal(Animal::ANIMAL_DOG);
    EXPECT_EQ(a->state(), Animal::STATE_NONE);
    EXPECT_EQ(visibleLooks(*a), std::vector<std::string>{"clip_normal"});
    EXPECT_EQ(a->currentClip(), a->child("clip_normal"));
    EXPECT_DOUBLE_EQ(a->skin->scaleX(), game::Const::SCALE_FACTOR);
    EXPECT_DOUBLE_EQ(a->skin->scaleY(), game::Const::SCALE_FACTOR);
    EXPECT_EQ(a->horizontalDirection, Animal::DIRECTION_INVALID);
    EXPECT_EQ(a->verticalDirection, Animal::DIRECTION_INVALID);
    EXPECT_DOUBLE_EQ(a->floatingSpeed, 7);
    EXPECT_DOUBLE_EQ(a->falldownSpeed, 20);
    EXPECT_DOUBLE_EQ(a->horizontalSpeed, 5);
    EXPECT_DOUBLE_EQ(a->verticalSpeed, 2);
    EXPECT_DOUBLE_EQ(a->floatLine, 110);
    a->release();
}

// One animal walks through all states in a row, so each state must also hide what the one before
// it showed. Bubble and float share a look made of two clips, of which clip_float is the current
// one. State 42 is not known and falls back to the plain look, yet state() still reports 42.
TEST_F(AnimalTest, EachStateShowsItsLook) {
    struct Case {
        int state;
        std::vector<std::string> visible;
        const char* current;
    } cases[] = {
        {Animal::STATE_BUBBLE, {"clip_float", "clip_bubble"}, "clip_float"},
        {Animal::STATE_FLOAT, {"clip_float", "clip_bubble"}, "clip_float"},
        {Animal::STATE_DROP, {"clip_drop"}, "clip_drop"},
        {Animal::STATE_FALLDOWN, {"clip_drop"}, "clip_drop"},
        {Animal::STATE_STACK, {"clip_stack"}, "clip_stack"},
        {Animal::STATE_SELECT, {"clip_select"}, "clip_select"},
        {Animal::STATE_INTRODUCE, {"clip_normal"}, "clip_normal"},
        {Animal::STATE_NONE, {"clip_normal"}, "clip_normal"},
        {42, {"clip_normal"}, "clip_normal"},
    };
    AnimalPtr a = manager.createAnimal(Animal::ANIMAL_PIG);
    auto hit = a->child("clip_hit");
    for (const Case& c : cases) {
        // Puts the scale off on purpose, so that the 0.75 below must come from this call of
        // setState and not be left over from the round before.
        a->skin->setScaleX(1);
        a->setState(c.state);
        EXPECT_EQ(a->state(), c.state);
        EXPECT_EQ(visibleLooks(*a), c.visible) << c.state;
        EXPECT_EQ(a->currentClip(), a->child(c.current)) << c.state;
        EXPECT_DOUBLE_EQ(a->skin->scaleX(), 0.75) << c.state;
        EXPECT_TRUE(hit->visible()) << "the hit clip is never hidden";
    }
    EXPECT_EQ(a->hitClip(), hit);
    EXPECT_EQ(a->normalClip(), a->child("clip_normal"));
    EXPECT_EQ(a->stackClip(), a->child("clip_stack"));
    a->release();
}

// Covers hand-built skins that lack some or all looks. What is visible and what currentClip gives
// are two separate results: in the drop state the first skin shows clip_normal while clip_stack is
// current. These animals do not come from the manager, so they are released by hand at the end.
TEST_F(AnimalTest, SkinsWithoutSomeLooksFallBack) {
    // Only a plain and a tower look: the others show the plain one, the tower one counts.
    Animal partial(skinWith({"clip_normal", "clip_stack"}), 3, "Cat Purr");
    partial.setState(Animal::STATE_DROP);
    EXPECT_TRUE(partial.child("clip_normal")->visible());
    EXPECT_FALSE(partial.child("clip_stack")->visible());
    EXPECT_EQ(partial.currentClip(), partial.child("clip_stack"));
    partial.setState(Animal::STATE_FLOAT);
    EXPECT_EQ(partial.currentClip(), partial.child("clip_stack"));

    // No look on the cage: nothing shows and the current clip stays.
    partial.setState(Animal::STATE_NONE);
    // The plain state before this made clip_normal current in place of clip_stack. Without that
    // step, a clip that stays could not be told from one chosen again as the tower look.
    partial.setState(Animal::STATE_SELECT);
    EXPECT_FALSE(partial.child("clip_normal")->visible());
    EXPECT_FALSE(partial.child("clip_stack")->visible());
    EXPECT_EQ(partial.currentClip(), partial.child("clip_normal"));

    // Only a plain look: it is also the one a fall makes current.
    Animal plain(skinWith({"clip_normal"}), 3, "Cat Purr");
    plain.setState(Animal::STATE_STACK);
    EXPECT_EQ(plain.currentClip(), plain.child("clip_normal"));
    EXPECT_EQ(plain.stackClip(), plain.child("clip_normal"));

    // No named child at all: the whole skin stands for every look.
    Animal bare(skinWith({}), 3, "Cat Purr");
    for (int s : {Animal::STATE_BUBBLE, Animal::STATE_STACK, Animal::STATE_SELECT, Animal::STATE_DROP}) {
        bare.setState(s);
        EXPECT_EQ(bare.currentClip(), bare.skin);
    }
    EXPECT_EQ(bare.normalClip(), bare.skin);
    EXPECT_EQ(bare.hitClip(), bare.skin);
    EXPECT_EQ(bare.stackClip(), bare.skin);
    partial.release();
    plain.release();
    bare.release();
}

// Runs with one ring and with two, because the outer ring has to be hidden for a single bubble as
// well as shown for a double one.
TEST_F(AnimalTest, DoubleBubbleShowsTheOuterRing) {
    for (bool isDouble : {false, true}) {
        AnimalPtr a = manager.createAnimal(Animal::ANIMAL_COW, isDouble);
        auto bubble = a->child("clip_bubble")->asContainer();
        ASSERT_TRUE(bubble);
        EXPECT_EQ(bubble->getChildByName("clip_outer")->visible(), isDouble);
        EXPECT_EQ(a->doubleBubble, isDouble);
        a->release();
    }
}

// Watches the pulse over five seconds and records its bounds and turning points. The tween count
// is compared with the one taken before the pulse began, so tweens that other objects may own do
// not disturb it.
TEST_F(AnimalTest, BubblePulsesAsOnePairOfChainsBetweenItsBounds) {
    AnimalPtr a = manager.createAnimal(Animal::ANIMAL_SEAL);
    auto bubble = a->child("clip_bubble");
    const std::size_t before = fw::Engine::dispatcher().tweenCount();
    a->setState(Animal::STATE_BUBBLE);
    // Float shows the bubble just as the state before it did. The pulse must not be started on top
    // of the running one, so two calls still add two tweens, one chain for each axis, and not
    // four.
    a->setState(Animal::STATE_FLOAT);
    EXPECT_EQ(fw::Engine::dispatcher().tweenCount(), before + 2);

    // The starting values lie outside the range of the pulse, so the first frame replaces all four
    // of them.
    double minX = 9, maxX = 0, minY = 9, maxY = 0;
    std::vector<int> turnsX;  // frames at which the horizontal scale changed direction
    double lastX = bubble->scaleX(), lastDx = 0;
    for (int f = 1; f <= 150; ++f) {  // five seconds at 30 fps
        // Three frames last 33 + 33 + 34 = 100 ms, so 150 frames make exactly 5000 ms and rounding
        // does not add up.
        frame(f % 3 == 0 ? 34 : 33);
        minX = std::min(minX, bubble->scaleX());
        maxX = std::max(maxX, bubble->scaleX());
        minY = std::min(minY, bubble->scaleY());
        maxY = std::max(maxY, bubble->scaleY());
        const double dx = bubble->scaleX() - lastX;
        // A turn is a change of sign between two movements. Frames without movement are skipped
        // and do not overwrite lastDx, so a short rest at the peak still counts as one turn.
        if (lastDx != 0 && dx != 0 && (dx > 0) != (lastDx > 0)) turnsX.push_back(f);
        if (dx != 0) lastDx = dx;
        lastX = bubble->scaleX();
    }
    EXPECT_EQ(fw::Engine::dispatcher().tweenCount(), before + 2);
    EXPECT_NEAR(maxX, 1.1, 1e-9);
    EXPECT_NEAR(minX, 0.9, 1e-9);
    EXPECT_NEAR(maxY, 1.1, 1e-9);
    EXPECT_NEAR(minY, 0.9, 1e-9);
    // Across: swell for 1 s, shrink for 1 s, swell again.
    ASSERT_GE(turnsX.size(), 2u);
    // One second is 30 frames, so the peak falls on frame 30 and frame 31 is the first to move
    // back; the next turn follows 30 frames later at 61. One frame of tolerance is allowed on
    // either side.
    EXPECT_NEAR(turnsX[0], 31, 1);
    EXPECT_NEAR(turnsX[1], 61, 1);

    // Another look stops the pulse; release leaves no tween behind.
    a->setState(Animal::STATE_STACK);
    EXPECT_EQ(fw::Engine::dispatcher().tweenCount(), before);
    EXPECT_FALSE(bubble->visible());
    // Starts the pulse again so that release has running tweens to remove; after the tower look
    // there were none left.
    a->setState(Animal::STATE_BUBBLE);
    a->release();
    EXPECT_EQ(fw::Engine::dispatcher().tweenCount(), before);
}

TEST_F(AnimalTest, PulseFollowsTheBubblesOwnScale) {
    auto skin = skinWith({"clip_float", "clip_bubble"});
    skin->getChildByName("clip_bubble")->setScaleX(0.5);
    Animal a(skin, 1, "Bobcat");
    a.setState(Animal::STATE_BUBBLE);
    double maxX = 0, minX = 9;
    for (int f = 0; f < 90; ++f) {
        frame(33);
        maxX = std::max(maxX, a.child("clip_bubble")->scaleX());
        minX = std::min(minX, a.child("clip_bubble")->scaleX());
    }
    EXPECT_NEAR(maxX, 0.55, 1e-9);
    EXPECT_NEAR(minX, 0.45, 1e-9);
    a.release();
}

// The first floatStep moves nothing: it takes the current height into wobbleY and chooses a
// direction. Which one it chooses is left open, so the test sets left itself before it checks the
// path.
TEST_F(AnimalTest, FloatTurnsPastTheBoundsAndLeavesTheFirstFrameInPlace) {
    AnimalPtr a = manager.createAnimal(Animal::ANIMAL_OWL);
    a->skin->setPosition(100, 300);
    a->horizontalSpeed = 10;
    a->floatStep(60, 140);
    EXPECT_DOUBLE_EQ(a->skin->x(), 100);
    EXPECT_DOUBLE_EQ(a->wobbleY, 300);
    ASSERT_NE(a->horizontalDirection, Animal::DIRECTION_INVALID);

    // Start going left, then walk and note where the direction turns.
    a->horizontalDirection = Animal::DIRECTION_LEFT;
    std::vector<double> xs;
    for (int i = 0; i < 16; ++i) {
        a->floatStep(60, 140);
        xs.push_back(a->skin->x());
        EXPECT_DOUBLE_EQ(a->skin->y(), 300) << "no wobble without a limit";
    }
    // A bound counts as passed only when x lies beyond it. At 60 the animal is not yet past 60 and
    // goes on to 50, then turns; on the other side it reaches 150 before it comes back to 140.
    const std::vector<double> expected = {90, 80, 70, 60, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 140};
    EXPECT_EQ(xs, expected);
    a->release();
}

// With steps of 2 and a limit of 10 the offset still moves on from 10 and turns at 12, so both
// ends lie one step past the limit. Sixty steps are ample, as reaching both ends takes 6 + 12 =
// 18.
TEST_F(AnimalTest, WobbleTurnsOneStepPastItsLimit) {
    AnimalPtr a = manager.createAnimal(Animal::ANIMAL_FROGS);
    a->skin->setPosition(500, 200);
    a->wobbleLimit = 10;
    a->verticalSpeed = 2;
    a->floatStep(0, 1000);
    ASSERT_NE(a->verticalDirection, Animal::DIRECTION_INVALID);
    a->verticalDirection = Animal::DIRECTION_UP;
    a->wobbleOffset = 0;
    double lo = 0, hi = 0;
    for (int i = 0; i < 60; ++i) {
        a->floatStep(0, 1000);
        lo = std::min(lo, a->wobbleOffset);
        hi = std::max(hi, a->wobbleOffset);
        // The height is the base taken by the first step plus the present offset, so wobbling does
        // not make the animal drift.
        EXPECT_DOUBLE_EQ(a->skin->y(), 200 + a->wobbleOffset);
    }
    EXPECT_DOUBLE_EQ(lo, -12);
    EXPECT_DOUBLE_EQ(hi, 12);
    a->release();
}

// When the scene shifts, floating animals move along and the others stay. The base height wobbleY
// has to move together with the skin, from 110 to 140 here, since floatStep sets the height from
// that base and would otherwise pull the animal back.
TEST_F(AnimalTest, SceneMovesOnlyFloatingBubbles) {
    struct Case {
        int state;
        double dy;
    } cases[] = {{Animal::STATE_FLOAT, 30},
                 {Animal::STATE_BUBBLE, 0},
                 {Animal::STATE_FALLDOWN, 0},
                 {Animal::STATE_NONE, 0},
                 {Animal::STATE_STACK, 0}};
    for (const Case& c : cases) {
        AnimalPtr a = manager.createAnimal(Animal::ANIMAL_DUCK);
        a->skin->setPosition(300, 110);
        a->setState(c.state);
        a->wobbleY = 110;
        a->moveSceneVerticallyBy(30);
        EXPECT_DOUBLE_EQ(a->skin->y(), 110 + c.dy) << c.state;
        EXPECT_DOUBLE_EQ(a->wobbleY, 110 + c.dy) << c.state;
        a->release();
    }
}

TEST_F(AnimalTest, PressReportsTheAnimalUntilReleased) {
    AnimalPtr a = manager.createAnimal(Animal::ANIMAL_HORSE);
    std::vector<Animal*> pressed;
    a->clickCallBack = [&](const AnimalPtr& who) { pressed.push_back(who.get()); };
    rt::PointerEvent press(rt::PointerEvent::PRESS, 0, 0, true);
    a->currentClip()->dispatchEvent(press);  // a press on a look bubbles up to the skin
    rt::PointerEvent up(rt::PointerEvent::RELEASE, 0, 0, true);
    // Letting the pointer go is a different event from a press and must not report the animal a
    // second time.
    a->skin->dispatchEvent(up);
    EXPECT_EQ(pressed, std::vector<Animal*>{a.get()});

    a->release();
    // The skin outlives the animal's release and still receives events, so this press shows that
    // the callback is no longer reached.
    rt::PointerEvent again(rt::PointerEvent::PRESS, 0, 0, true);
    a->skin->dispatchEvent(again);
    EXPECT_EQ(pressed.size(), 1u);
}

// Frames count from 1, so the lowest and highest drawn must be 1 and the total. Each frame has to
// come up at least once, which means the 60 draws must stay well above the number of frames in the
// bonus skin.
TEST_F(AnimalTest, BonusShowsARandomFrameAndStarIsASkyObject) {
    std::set<int> frames;
    for (int i = 0; i < 60; ++i) {
        auto b = manager.createRandomBonus();
        EXPECT_EQ(b->code, Animal::ANIMAL_BONUS);
        EXPECT_EQ(b->name, "");
        EXPECT_EQ(b->state(), Animal::STATE_NONE);
        frames.insert(b->skin->currentFrame());
        b->release();
    }
    const int total = rt::Assets::clip(game::Bonus::SKIN_SYMBOL)->totalFrames();
    EXPECT_GT(total, 1);
    EXPECT_EQ(static_cast<int>(frames.size()), total);
    EXPECT_EQ(*frames.begin(), 1);
    EXPECT_EQ(*frames.rbegin(), total);

    game::Star star;
    EXPECT_EQ(star.code, Animal::ANIMAL_SKY);
    EXPECT_EQ(star.name, "");
    EXPECT_EQ(star.skin->name(), game::Star::SKIN_SYMBOL);
    star.release();
}

// Draws all skins into one picture to be looked at; the test itself checks just that the file
// could be saved.
TEST_F(AnimalTest, SnapshotOfEverySkinInItsLooks) {
    // One row per look: plain, in a double bubble, falling, in the tower; 28 columns in two halves.
    const int states[] = {Animal::STATE_NONE, Animal::STATE_FLOAT, Animal::STATE_DROP, Animal::STATE_STACK};
    auto sheet = rt::Sprite::create();
    sheet->graphics().beginFill(0xBFE6FF);
    sheet->graphics().drawRect(0, 0, 1400, 1000);
    std::vector<AnimalPtr> made;
    for (int code = 0; code < 28; ++code) {
        for (int row = 0; row < 4; ++row) {
            AnimalPtr a = manager.createAnimal(code, row == 1);
            a->setState(states[row]);
            const int band = code / 14;
            // Code 17, for example, gives band 1 and column 3, so x is 350 and its four rows start
            // at y 620. The last row lies at 980 and the last column at 1350, both inside the
            // sheet.
            a->skin->setPosition(50 + (code % 14) * 100, 120 + band * 500 + row * 120);
            sheet->addChild(a->skin);
            made.push_back(a);
        }
    }
    rt::BitmapData bd(1400, 1000, false, 0);
    bd.draw(*sheet);
    const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(bd.savePng(dir + "/animal_skins.png"));
    // The animals are released after the drawing, so that their skins are still in the look that
    // was set when the sheet is drawn.
    for (auto& a : made) a->release();
}

// Points the assets at a folder that does not exist. The animal is still made and takes its name
// from the table, while its skin has none of the named looks, so the skin itself is the current
// clip in each state.
TEST_F(AnimalTest, MissingSkinGivesThePlaceholderThatStandsForEveryLook) {
    rt::Assets::setDirectory(std::string(TP_BINARY_DIR) + "/no-such-assets");
    AnimalPtr a = manager.createAnimal(Animal::ANIMAL_TIGER);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "Tiger");
    for (int s : {Animal::STATE_BUBBLE, Animal::STATE_FLOAT, Animal::STATE_STACK, Animal::STATE_SELECT}) {
        a->setState(s);
        EXPECT_EQ(a->currentClip(), a->skin) << s;
    }
    EXPECT_GT(a->hitClip()->width(), 0) << "the placeholder still has a size for the landing tests";
    a->release();
}
