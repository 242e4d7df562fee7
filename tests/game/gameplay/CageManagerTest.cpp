/*
 * Exercises the row of animal icons at the bottom of the display: its layout, the picks a round
 * accepts, and the introduction of animals the player has not met. Each test lays out a level's
 * animals, taps icons by dispatching presses to their skins, and lets virtual time pass with
 * run(). Results are read from the callbacks the fixture counts, from the captured audio of both
 * ears and from the store, where met animals are remembered. The store needs its data directory
 * and a user code before a cage reads or writes it, which fixes the order of the setup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/animals/AnimalManager.h"
#include "game/data/LevelData.h"
#include "game/data/LevelDataManager.h"
#include "game/gameplay/CageManager.h"
#include "game/sounds/SoundManager.h"
#include "platform/database/DataBaseManager.h"
#include "runtime/display/BitmapData.h"
#include "runtime/text/TextField.h"
#include "testing/DataDirScope.h"
#include "testing/PlaybackFixture.h"

using game::Animal;
using game::AnimalPtr;
using game::CageManager;
using platform::DataBaseManager;
using tp::testing::F;
using tp::testing::runsOf;

namespace {

constexpr double W = 1024, H = 768;

// A cage on its own layer, for a level of the given animals, with a player's store.
class CageTest : public tp::testing::PlaybackTest {
protected:
    // The data directory has to exist before the store opens in it, and the user code is set
    // before anything is saved. The cage gets nullptr for the tower world, since nothing here
    // stacks. The level needs one sub-level, because the layout takes its answer count from there.
    void SetUp() override {
        PlaybackTest::SetUp();
        data = std::make_unique<tp::testing::DataDirScope>();
        DataBaseManager::init("cagetest");
        DataBaseManager::setUserCode("AB123456");
        layer = rt::Sprite::create();
        cage = std::make_unique<CageManager>(layer, nullptr, W, H);
        cage->brigoTalkHidden = [this](const rt::Sound&) { ++talks; };
        cage->cancelBrigoSound = [this] { ++cancels; };
        cage->selectCallBack = [this](const AnimalPtr& a) { picks.push_back(a->code); };
        level.level = 5;
        level.sublevels.resize(1);
    }
    // Undone in reverse: the cage lets go of the icons before the animals are released, and the
    // store is closed before its directory goes. The skipped-level count is static and would
    // otherwise carry over into the next test. Some tests have already released the cage or closed
    // the store, so both calls must bear being repeated.
    void TearDown() override {
        cage->release();
        cage.reset();
        animals.release();
        game::LevelDataManager::numLevelsSkipped = 0;
        DataBaseManager::close();
        data.reset();
        PlaybackTest::TearDown();
    }
    // The order of the codes is the order of the icons, so index i in tap() and in getAnimals()
    // means the i-th code given here. It may be called again on the same cage, which then replaces
    // its row.
    void lay(std::vector<std::int32_t> codes) {
        level.animals = std::move(codes);
        animals.initAnimals(&level);
        cage->updateAnimal(animals, level);
    }
    // Takes a position in the row, not an animal code; the press goes straight to the skin, so no
    // hit test is involved.
    void tap(std::size_t i) {
        rt::PointerEvent press(rt::PointerEvent::PRESS, 0, 0, true);
        animals.getAnimals()[i]->skin->dispatchEvent(press);
    }
    static void markIntroduced(std::int32_t code, bool yes = true) {
        DataBaseManager::save(CageManager::INTRODUCE, std::to_string(code), rt::Value(yes));
    }
    // Falls back to false, so an animal without an entry counts as not yet met.
    static bool isIntroduced(std::int32_t code) {
        return DataBaseManager::load(CageManager::INTRODUCE, std::to_string(code), rt::Value(false)).toBoolean();
    }

    std::unique_ptr<tp::testing::DataDirScope> data;
    rt::SpritePtr layer;
    std::unique_ptr<CageManager> cage;
    game::AnimalManager animals;
    game::LevelData level;
    std::vector<std::int32_t> picks;
    int talks = 0, cancels = 0;
};

}  // namespace

// Icons stand 140 apart around the row's middle, at (i - (n - 1) / 2) * 140: six icons start at
// -2.5 * 140 = -350, nine at -4 * 140 = -560. Nine are wider than the 1024 display, so the row
// itself is scaled while the icons keep scale 1.
TEST_F(CageTest, IconsAreCentredAndAWideRowIsScaledToTheDisplay) {
    struct Case {
        std::vector<std::int32_t> codes;
        std::vector<double> centres;
        bool scaled;
    } cases[] = {
        {{4}, {0}, false},
        {{0, 1, 2, 3, 4, 5}, {-350, -210, -70, 70, 210, 350}, false},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, {-560, -420, -280, -140, 0, 140, 280, 420, 560}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes.size());
        lay(c.codes);
        const auto& row = cage->iconRow();
        ASSERT_EQ(row->numChildren(), static_cast<int>(c.codes.size())) << "the previous icons are gone";
        EXPECT_DOUBLE_EQ(row->x(), W / 2);
        double tallest = 0;
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            const AnimalPtr& a = animals.getAnimals()[i];
            EXPECT_DOUBLE_EQ(a->skin->x(), c.centres[i]);
            EXPECT_DOUBLE_EQ(a->skin->y(), 0);
            EXPECT_EQ(a->state(), Animal::STATE_SELECT);
            EXPECT_DOUBLE_EQ(a->skin->scaleX(), 1);
            tallest = std::max(tallest, a->currentClip()->height());
        }
        if (c.scaled) {
            EXPECT_LT(row->scaleX(), 1);
            EXPECT_NEAR(row->width(), W, 1e-9);
        } else {
            EXPECT_DOUBLE_EQ(row->scaleX(), 1);
            EXPECT_LE(row->width(), W);
        }
        EXPECT_DOUBLE_EQ(row->scaleY(), row->scaleX());
        // The offset follows the tallest icon at the row's scale, so a shrunken row still sits at
        // the same place relative to the bottom edge.
        EXPECT_NEAR(row->y(), H - 75 + tallest * 0.5 * row->scaleX(), 1e-9);
        EXPECT_FALSE(cage->enable());
        EXPECT_EQ(cage->answerCount(), 2);
    }
}

TEST_F(CageTest, PicksCountUpToTheRoundsAnswers) {
    lay({0, 1, 2, 3, 4});
    tap(0);
    EXPECT_TRUE(picks.empty()) << "answering is off until the round's sounds have been heard";

    cage->setEnable(true);
    tap(0);
    tap(0);  // the same icon again counts for nothing
    EXPECT_EQ(picks, (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(cage->enable());
    tap(1);
    EXPECT_EQ(picks, (std::vector<std::int32_t>{0, 1}));
    EXPECT_FALSE(cage->enable());
    for (auto& a : animals.getAnimals()) EXPECT_FALSE(a->selected);
    tap(2);
    EXPECT_EQ(picks.size(), 2u);

    // Double mode: four different icons in one round.
    picks.clear();
    cage->updateAnswerCount(4);
    cage->setEnable(true);
    // The second tap on icon 3 is ignored, so four picks come out of five taps and the fourth one
    // closes the cage.
    for (std::size_t i : {3u, 2u, 3u, 1u, 0u}) tap(i);
    EXPECT_EQ(picks, (std::vector<std::int32_t>{3, 2, 1, 0}));
    EXPECT_FALSE(cage->enable());

    // Enabling in the middle of a round starts the count again.
    picks.clear();
    cage->setEnable(true);
    tap(4);
    tap(3);
    tap(2);
    // Three of four answers were given when the count restarts. The selected marks survive this,
    // so icons 4, 3 and 2 stay taken, and two new picks leave the round open at 2 of 4.
    cage->setEnable(true);
    EXPECT_EQ(cage->answersGiven(), 0);
    tap(1);
    tap(0);
    tap(4);  // still selected from before: not taken again
    EXPECT_EQ(picks, (std::vector<std::int32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(cage->answersGiven(), 2);
    EXPECT_TRUE(cage->enable());

    // A new level's layout takes the answer count from its sub-level and stops answering.
    level.sublevels[0].answerCount = 3;
    cage->updateAnimal(animals, level);
    EXPECT_EQ(cage->answerCount(), 3);
    EXPECT_FALSE(cage->enable());
}

TEST_F(CageTest, IntroducesEachNewAnimalWithItsNoiseThenItsName) {
    // Goose (longest noise 1 s), rooster (2 s); the bird was met before.
    markIntroduced(21);
    lay({27, 21, 26});
    EXPECT_EQ(cage->introduceCount(), 2);
    int continued = 0;
    cage->showIntroduce([&] { ++continued; });
    ASSERT_TRUE(cage->arrow());
    // The goose is the first of three icons, one spacing left of the middle; the rooster, third,
    // is one spacing to the right.
    EXPECT_DOUBLE_EQ(cage->arrow()->x(), W / 2 - 140);
    EXPECT_DOUBLE_EQ(cage->arrow()->y(), H);
    EXPECT_TRUE(isIntroduced(27)) << "remembered before it is heard";
    EXPECT_FALSE(isIntroduced(26));
    EXPECT_EQ(cage->introduceCount(), 1);

    // Goose noise 1000 ms, its name's window 2000 ms, and 300 ms more to be well into the
    // rooster's turn. The bird between them is skipped, as it is already in the store.
    run(1000 + 2000 + 300, 33);
    EXPECT_TRUE(isIntroduced(26));
    EXPECT_DOUBLE_EQ(cage->arrow()->x(), W / 2 + 140) << "the arrow moved on to the rooster";
    EXPECT_FALSE(cage->introductionMode());
    run(2000 + 2000 + 500, 33);

    // Noise then name for each, both ears alike; each name starts 400 ms into its 2 s window.
    const auto left = runsOf(audio->left()), right = runsOf(audio->right());
    EXPECT_EQ(left, right);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0].length, F(1000));
    EXPECT_EQ(left[1].start - left[0].start, F(1000 + 400));
    EXPECT_EQ(left[1].length, F(1200));
    EXPECT_EQ(left[2].length, F(2000));
    EXPECT_EQ(left[3].start - left[2].start, F(2000 + 400));

    // Then Continue with the level's name, and the guide's hint.
    EXPECT_TRUE(cage->introductionMode());
    EXPECT_FALSE(cage->arrow());
    ASSERT_TRUE(cage->continueClip());
    EXPECT_DOUBLE_EQ(cage->continueClip()->x(), W / 2);
    EXPECT_DOUBLE_EQ(cage->continueClip()->y(), H / 2 - 100);
    EXPECT_DOUBLE_EQ(cage->continueClip()->scaleX(), 1);
    ASSERT_TRUE(cage->levelNameClip());
    EXPECT_DOUBLE_EQ(cage->levelNameClip()->y(), H / 2 + 50);
    EXPECT_EQ(cage->levelNameText(), "level 5");
    EXPECT_EQ(talks, 1);
    EXPECT_EQ(continued, 0);

    // The callback handed to showIntroduce() runs here, not when the last sound ends: the player
    // decides when play goes on.
    cage->pressContinue();
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(cage->introductionMode());
    EXPECT_FALSE(cage->continueClip());
    EXPECT_FALSE(cage->levelNameClip());
    EXPECT_EQ(layer->numChildren(), 1) << "only the icon row is left";
    EXPECT_GE(cancels, 1);
}

TEST_F(CageTest, WithEveryAnimalMetContinueShowsAtOnce) {
    for (int code : {0, 1, 2}) markIntroduced(code);
    // Two skipped levels are taken off the shown number: level 5 reads as 5 - 2 = 3.
    game::LevelDataManager::numLevelsSkipped = 2;
    lay({0, 1, 2});
    EXPECT_EQ(cage->introduceCount(), 0);
    cage->showIntroduce({});
    EXPECT_TRUE(cage->introductionMode());
    EXPECT_FALSE(cage->arrow());
    EXPECT_TRUE(cage->continueClip());
    EXPECT_DOUBLE_EQ(cage->continueClip()->scaleX(), 0) << "it grows in";
    run(600, 33);
    EXPECT_DOUBLE_EQ(cage->continueClip()->scaleX(), 1);
    EXPECT_EQ(cage->levelNameText(), "level 3") << "the level as the player counts it";
    EXPECT_EQ(talks, 1);
    EXPECT_TRUE(runsOf(audio->left()).empty());

    // A tap now plays the animal again and changes nothing in the store.
    markIntroduced(1, false);
    // The entry was just cleared so that a replay that wrote to the store would show up below as
    // animal 1 being marked again.
    tap(1);
    EXPECT_EQ(cancels, 1);
    run(5000 + 2000 + 1000, 33);
    const auto heard = runsOf(audio->left());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].length, F(5000)) << "the bobcat's longest noise";
    EXPECT_FALSE(isIntroduced(1));
    EXPECT_TRUE(cage->introductionMode());
    EXPECT_TRUE(picks.empty());

    // A click on Continue (press and release on the button) ends the introduction.
    rt::MovieClipPtr button = cage->continueClip();
    // The button is held by its own shared pointer, so its parent can still be checked after the
    // cage has dropped it.
    rt::PointerEvent press(rt::PointerEvent::PRESS, 0, 0, true), release(rt::PointerEvent::RELEASE, 0, 0, true);
    button->dispatchEvent(press);
    EXPECT_EQ(button->currentFrame(), 2);
    button->dispatchEvent(release);
    EXPECT_FALSE(cage->introductionMode());
    EXPECT_FALSE(button->parent());
}

TEST_F(CageTest, TapDuringARepeatStopsItAndStartsTheOther) {
    for (int code : {4, 5}) markIntroduced(code);
    lay({4, 5});
    cage->showIntroduce({});
    tap(0);
    // One second into a noise of five, so the second tap has something to interrupt.
    run(1000, 33);
    tap(1);
    run(200, 33);
    cage->pressContinue();  // stops whatever still plays
    run(8000, 33);
    const auto heard = runsOf(audio->left());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_LT(heard[0].length, F(5000)) << "the chicken was cut short by the chimp";
    EXPECT_LT(heard[1].length, F(5000)) << "Continue stopped the chimp";
    EXPECT_EQ(game::SoundScheduler::instance().liveCount(), 0u);
}

TEST_F(CageTest, LeavingDuringTheNoiseDoesNotIntroduceItAgain) {
    lay({9, 12});
    cage->showIntroduce({});
    // Half a second in, the first animal is already stored as met and the second has not had its
    // turn. A new cage for the same player therefore has one introduction left.
    run(500, 33);
    cage->pauseSounds();
    cage->release();
    EXPECT_EQ(game::SoundScheduler::instance().liveCount(), 0u) << "a released cage is called back by nothing";
    EXPECT_TRUE(isIntroduced(9));
    EXPECT_FALSE(isIntroduced(12));

    auto again = std::make_unique<CageManager>(rt::Sprite::create(), nullptr, W, H);
    again->updateAnimal(animals, level);
    EXPECT_EQ(again->introduceCount(), 1);
    again->release();
}

TEST_F(CageTest, AnimalWithoutANoiseIsIntroducedByItsNameAtOnce) {
    // Both sound lists are emptied for this animal, which makes its longest noise 0 ms. The
    // introduction must then go straight to the name and not wait for a noise that never ends.
    game::ImportSounds::_1sSoundList[27] = {};
    game::ImportSounds::_05sSoundList[27] = {};
    ASSERT_EQ(game::SoundManager::findLongestDuration(27), 0);
    lay({27});
    cage->showIntroduce({});
    run(3000, 33);
    const auto heard = runsOf(audio->left());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].length, F(1200));
    EXPECT_TRUE(cage->introductionMode());
}

TEST_F(CageTest, WithoutAStoreTheIntroductionStillMovesOn) {
    // Nothing can be saved or loaded from here on, so both animals count as new and the sequence
    // must advance by its own timing.
    DataBaseManager::close();
    lay({27, 26});
    cage->showIntroduce({});
    // Goose 1000 + 2000 ms, rooster 2000 + 2000 ms, and a second to spare.
    run(1000 + 2000 + 2000 + 2000 + 1000, 33);
    EXPECT_TRUE(cage->introductionMode());
    EXPECT_EQ(runsOf(audio->left()).size(), 4u);
}

TEST_F(CageTest, HideAndShowSlideByTheCagesHeight) {
    lay({0, 1});
    // Measured before hiding, as the slide distance is the layer's own height.
    const double h = layer->height();
    cage->hide();
    run(300, 33);
    EXPECT_DOUBLE_EQ(layer->y(), h);
    cage->show();
    run(300, 33);
    EXPECT_DOUBLE_EQ(layer->y(), 0);
    cage->setVisible(false);
    EXPECT_FALSE(layer->visible() || cage->visible());
}

TEST_F(CageTest, SnapshotOfTheCageWithContinue) {
    // All but animal 22 are met, so the first picture shows one introduction under way and the
    // second, ten seconds later, the Continue button.
    for (int code : {3, 8, 13, 15, 18}) markIntroduced(code);
    lay({3, 8, 13, 15, 18, 22});
    cage->showIntroduce({});
    run(600, 33);
    auto stage = rt::Sprite::create();
    stage->graphics().beginFill(0xBFE6FF);
    stage->graphics().drawRect(0, 0, W, H);
    stage->addChild(layer);
    rt::BitmapData bd(static_cast<int>(W), static_cast<int>(H), false, 0);
    bd.draw(*stage);
    const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(bd.savePng(dir + "/cage_introduction.png"));
    run(10000, 33);
    // Wiped to opaque black first, so that nothing of the first picture remains in the second. The
    // pictures are written for a person to look at; the test checks just that saving works.
    bd.fillRect({0, 0, W, H}, 0xFF000000);
    bd.draw(*stage);
    EXPECT_TRUE(bd.savePng(dir + "/cage_continue.png"));
}
