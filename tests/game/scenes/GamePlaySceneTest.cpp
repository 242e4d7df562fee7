/*
 * Starts the game headlessly for a player of a chosen stored level and age, then checks what the
 * level scene builds, announces, uploads and draws. The fixture's start() signs the player in and
 * starts the game through its handler; startLevel() on the scene then begins the level itself.
 * Play moves on as a test steps the shell or runs it for some milliseconds. What the scene doesn't
 * show, such as an upload, is looked for in the trace lines the fixture gathers. Tests that need a
 * clean state per case or window size tear the fixture down and set it up again in mid-test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/Const.h"
#include "game/Game.h"
#include "game/LevelView.h"
#include "game/animals/AnimalManager.h"
#include "game/data/LevelDataManager.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/NormalGamePlay.h"
#include "game/gameplay/StackingManager.h"
#include "game/handler/MyHandler.h"
#include "game/objects/Star.h"
#include "game/scenes/GamePlayScene.h"
#include "game/scenes/SceneManager.h"
#include "game/sounds/ImportSounds.h"
#include "game/ui/FloatingScorePanel.h"
#include "game/ui/LevelOverPopup.h"
#include "game/ui/PopupHelper.h"
#include "platform/Platform.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/UserListScene.h"
#include "platform/session/SessionManager.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "testing/HeadlessShell.h"
#include "testing/TextContrast.h"
#include "testing/TowerWorld.h"

namespace {

// The shell up headlessly, a signed-in player of a given stored level and age, and the game
// started through its handler as the game frame does; the service is a closed loopback port.
class LevelScene : public ::testing::Test {
protected:
    void SetUp() override {
        // The earlier settings are kept before the shell is made and put back in TearDown once it
        // is gone, so the shell lives wholly under the closed service.
        saved = tp::testing::useClosedService();
        shell = std::make_unique<tp::testing::HeadlessShell>(windowWidth, windowHeight);
        shell->startShell();
        // Added after startShell(), so the lines traced while the shell starts are not gathered.
        rt::Trace::addSink(sink);
    }
    // Also called from inside tests, followed by a new SetUp(). The sink goes first, so the
    // shutdown's own lines are not gathered, and the game ends while the shell still exists. The
    // handler is null when start() was never called. The count of skipped levels is static and
    // would otherwise carry over into the next case.
    void TearDown() override {
        rt::Trace::removeSink(sink);
        if (handler) handler->endGame();
        handler.reset();
        game.reset();
        game::LevelDataManager::numLevelsSkipped = 0;
        shell.reset();
        rt::Settings::setCurrent(saved);
    }
    // storedLevel is the last level done, so the level to play is the one after it: start(3, 8)
    // leads to level 4 for a child of eight. The user must be current before startGame(), as the
    // scene picks its level by the user's level and age.
    void start(int storedLevel, double age) {
        user = std::make_shared<platform::UserData>();
        user->setCode("AB123456");
        user->setLevel(storedLevel);
        user->setAgeYears(age);
        platform::UserManager::instance().addUser(user);
        platform::UserManager::instance().currentUser = user;
        platform::DataBaseManager::setUserCode(user->code());
        platform::SessionManager::instance().checkSession(user);
        game = std::make_shared<game::Game>();
        handler = std::make_shared<game::MyHandler>(game);
        handler->startGame();
    }
    std::shared_ptr<game::GamePlayScene> scene() const {
        return std::dynamic_pointer_cast<game::GamePlayScene>(game::SceneManager::currentScene());
    }
    // A fresh shell on a window of this size, its game screen up and a level started.
    std::shared_ptr<game::GamePlayScene> levelOnWindow(int w, int h) {
        // The test framework has already run SetUp() with the earlier size, so that shell goes
        // first. The size members have to change before SetUp() reads them.
        TearDown();
        windowWidth = w;
        windowHeight = h;
        SetUp();
        start(3, 8);
        platform::Platform::addHandler(handler);
        platform::SceneManager::changeScene(platform::SceneManager::SCENE_GAME);
        auto s = scene();
        // A scene that did not open comes back as null, which the callers assert on.
        if (s) s->startLevel();
        return s;
    }
    // Finds a part of any line gathered since the fixture was made. TearDown() does not empty the
    // list, so a test that rebuilds the shell must look for text that an earlier case can't have
    // traced.
    bool traced(const std::string& part) const {
        for (auto& t : traces)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    // Marks these animals as already introduced to the player. It has to come after start(), which
    // sets the user code for the database, and before startLevel(), which decides whether the
    // guide has new animals to announce.
    void knowAll(const std::vector<std::int32_t>& codes) {
        for (auto c : codes)
            platform::DataBaseManager::save(game::CageManager::INTRODUCE, std::to_string(c), rt::Value(true));
    }

    rt::Settings saved;
    // Read by SetUp(); a test that wants another window changes them between TearDown() and
    // SetUp().
    int windowWidth = 1024, windowHeight = 768;
    std::unique_ptr<tp::testing::HeadlessShell> shell;
    std::shared_ptr<platform::UserData> user;
    std::shared_ptr<game::Game> game;
    std::shared_ptr<game::MyHandler> handler;
    std::vector<std::string> traces;
    // Kept as a member so that addSink and removeSink are given the same sink.
    rt::Trace::Sink sink = [this](const std::string& line) { traces.push_back(line); };
};

}  // namespace

TEST_F(LevelScene, APlayerPastTheLastLevelGetsTheCongratulationsAtOnce) {
    // Level 45 is the last, so a stored 45 leaves no level to play. The congratulations must come
    // from startGame() alone, as startLevel() is not called here.
    start(45, 8);
    EXPECT_TRUE(traced("GamePlayScene::init - all levels finished"));
    EXPECT_TRUE(platform::PopupManager::isShow()) << "the congratulations";
    ASSERT_TRUE(scene());
    EXPECT_EQ(scene()->cageManager(), nullptr) << "nothing of a level was built";
}

TEST_F(LevelScene, OpenedFromThePlayerListPastTheLastLevelTheFrameGivesWayToTheList) {
    start(45, 8);
    // start() has already opened the game. It is ended here so that changing to the game scene has
    // to start it afresh, as a choice in the player list does.
    handler->endGame();
    platform::Platform::addHandler(handler);
    platform::SceneManager::changeScene(platform::SceneManager::SCENE_GAME);
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::UserListScene>(platform::SceneManager::currentScene()));
    EXPECT_FALSE(scene()) << "the game stopped with its frame";
    EXPECT_TRUE(platform::PopupManager::isShow()) << "the congratulations";
}

TEST_F(LevelScene, StartingTwiceChangesNothing) {
    start(3, 8);
    auto first = scene();
    ASSERT_TRUE(first && first->titleButton());
    EXPECT_TRUE(first->titleButton()->visible()) << "the title panel waits for a tap";
    handler->startGame();
    // Compares the scene objects themselves: a scene rebuilt by the second start would be a
    // different one.
    EXPECT_EQ(scene(), first);
}

TEST_F(LevelScene, AYoungerChildSkipsLevelsAboveItsAgeAndTheyAreNotCounted) {
    start(11, 5);  // next: level 12, for 6 and over
    auto s = scene();
    ASSERT_TRUE(s);
    s->startLevel();
    ASSERT_TRUE(s->levelData());
    // From stored level 11 the next is 12, which a child of five may not play, so the scene takes
    // 13. The stored level moves up to 12 and one level is counted as skipped.
    EXPECT_EQ(s->levelData()->level, 13);
    EXPECT_EQ(user->level(), 12) << "the skipped level counts as done in memory";
    EXPECT_EQ(game::LevelDataManager::numLevelsSkipped, 1);
    // The caption under Continue, once the new animals have been introduced.
    auto* cage = s->cageManager();
    // The limit on steps makes a button that never comes a failed check instead of an endless
    // loop.
    for (int i = 0; i < 3000 && !cage->continueClip(); ++i) shell->app->step();
    ASSERT_TRUE(cage->continueClip());
    // The caption leaves the skipped level out: level 13 less one skipped reads 12.
    EXPECT_TRUE(cage->levelNameText().ends_with(" 12")) << cage->levelNameText();
}

TEST_F(LevelScene, TheGuideAnnouncesNewAnimalsOnlyWhenThereAreAny) {
    struct Case {
        int storedLevel;
        bool known;
        std::string line;
    };
    // The level played is the stored one plus one, and the digit in the sound's name does not
    // always match it: stored level 4 plays level 5 but expects the line ending in 3. Stored level
    // 0 comes twice to show that the same level is silent once its animals are known.
    for (const Case& c :
         {Case{0, false, "SndNewAnimalsLevel1"}, Case{0, true, ""}, Case{1, false, "SndNewAnimalsLevel2"},
          Case{4, false, "SndNewAnimalsLevel3"}, Case{-1, false, ""}}) {
        SCOPED_TRACE(c.storedLevel);
        TearDown();
        SetUp();
        start(c.storedLevel, 8);
        auto s = scene();
        ASSERT_TRUE(s);
        if (c.known) knowAll(game::LevelDataManager::getLevelData(c.storedLevel + 1)->animals);
        s->startLevel();
        EXPECT_EQ(s->lastNewAnimalsLine(), c.line);
    }
}

TEST_F(LevelScene, TheHourglassShowsTheFifthsOfTheDay) {
    start(3, 8);
    auto s = scene();
    ASSERT_TRUE(s);
    s->startLevel();
    // The frame is the fifth of the day the amount falls in: 0.21 is just past the first fifth and
    // gives 2, 0.5 lies in the third and gives 3. A full day and anything beyond it stay on frame
    // 5. The amounts also go down, from 0.5 to 0.21, so the frame must follow the amount given and
    // not just move forward.
    for (auto [amount, frame] : std::vector<std::pair<double, int>>{{0, 1}, {0.5, 3}, {0.21, 2}, {1, 5}, {1.7, 5}}) {
        s->drainHourglass(amount);
        EXPECT_EQ(s->progressBar()->hourglass()->currentFrame(), frame) << amount;
    }
}

TEST_F(LevelScene, ALevelsEndUploadsItsOwnNumberAndTheFinishFlagOnlyForTheLast) {
    struct Case {
        int storedLevel;
        double age;
        std::string line;
    };
    // The third case skips level 12 for a child of five, and the upload must carry the real number
    // 13, not the 12 that the caption shows. Stored level 44 plays 45, the only one here with the
    // finish flag.
    for (const Case& c : {Case{3, 8, "Platform::sendData level 4 score 0 data \"\" finish false"},
                          Case{44, 11, "Platform::sendData level 45 score 0 data \"\" finish true"},
                          Case{11, 5, "Platform::sendData level 13 score 0 data \"\" finish false"}}) {
        SCOPED_TRACE(c.storedLevel);
        // The gathered lines outlive this, but the three expected lines name levels 4, 45 and 13,
        // so one case can't pass on another's upload.
        TearDown();
        SetUp();
        start(c.storedLevel, c.age);
        auto s = scene();
        ASSERT_TRUE(s);
        s->startLevel();
        // Nothing has been earned yet, so the scene's total is 0; a 12345 in the upload would mean
        // the argument had been used.
        s->endLevel(12345, "");
        EXPECT_TRUE(traced(c.line)) << "the score argument is not used; the scene's own total goes up";
    }
}

TEST_F(LevelScene, ALevelsAnimalSoundsAreDecodedWhenItStartsBeforeItsFirstRound) {
    start(3, 8);
    const auto next = game::LevelDataManager::getLevelData(4);
    ASSERT_TRUE(next);
    const std::vector<std::int32_t> animals = next->animals;
    // Ends as the lowest code that is not among the level's animals.
    std::int32_t stranger = 0;
    while (std::find(animals.begin(), animals.end(), stranger) != animals.end()) ++stranger;
    std::map<std::string, std::pair<double, float>> pack;
    for (auto code : animals)
        for (auto& symbol : game::ImportSounds::symbolsOf(code)) pack[symbol] = {300, 0.25f};
    // The stranger's sounds are written too, so if they stay undecoded it is because they were not
    // asked for, not because the pack lacks them.
    for (auto& symbol : game::ImportSounds::symbolsOf(stranger)) pack[symbol] = {300, 0.25f};
    shell->writeSounds(pack);
    // What the lists hold when the first animal sound of the level begins.
    std::vector<std::string> atFirstSound;
    // Acts once, on the first line that tells of a sound beginning. It notes each named sound of
    // the level's animals that has no length yet, then adds "checked", which also makes later
    // lines return at once. A result of exactly one "checked" therefore means that a sound began
    // and nothing was missing; an empty list means that no sound began.
    rt::Trace::Sink watch = [&](const std::string& line) {
        if (!atFirstSound.empty() || line.find("SoundObject::begin") == std::string::npos) return;
        for (auto code : animals)
            for (auto* list : {&game::ImportSounds::_05sSoundList, &game::ImportSounds::_2sSoundList,
                               &game::ImportSounds::_longVoiceList})
                if (auto& e = (*list)[code]; !e.empty() && e.lengthMs() <= 0)
                    atFirstSound.push_back("missing " + e.symbol);
        atFirstSound.push_back("checked");
    };
    rt::Trace::addSink(watch);
    EXPECT_FALSE(game::ImportSounds::loaded(animals[0])) << "nothing is decoded before a level starts";
    auto s = scene();
    ASSERT_TRUE(s);
    s->startLevel();
    ASSERT_EQ(s->levelData()->level, 4);
    for (auto code : animals) EXPECT_TRUE(game::ImportSounds::loaded(code)) << code;
    EXPECT_FALSE(game::ImportSounds::loaded(stranger)) << "another level's animal waits for its level";
    EXPECT_EQ(game::ImportSounds::_longVoiceList[stranger].lengthMs(), 0);
    EXPECT_TRUE(traced("ImportSounds::load: "));
    shell->runMs(8000);
    // The sink refers to this test's local variables, so it must not outlast them.
    rt::Trace::removeSink(watch);
    EXPECT_EQ(atFirstSound, std::vector<std::string>{"checked"}) << "the first round began with every sound ready";
}

TEST_F(LevelScene, AFloatingScoreStartsWhereItWasEarnedOnAnyWindow) {
    // On screen (a right pick, given in window pixels) and in the tower (given in the stack
    // layer's own coordinates).
    const auto panelAt = [](const std::shared_ptr<game::GamePlayScene>& s) -> rt::Point {
        for (int i = 0; i < s->numChildren(); ++i) {
            auto layer = std::dynamic_pointer_cast<rt::DisplayObjectContainer>(s->getChildAt(i));
            for (int j = 0; layer && j < layer->numChildren(); ++j)
                if (auto p = std::dynamic_pointer_cast<game::FloatingScorePanel>(layer->getChildAt(j))) {
                    // Taken out so that the next search finds the next score and not this one. The
                    // place is still right afterwards, as it is worked out from the layer and the
                    // panel's own x and y.
                    layer->removeChild(p);
                    return layer->localToGlobal({p->x(), p->y()});
                }
        }
        ADD_FAILURE() << "no floating score";
        // A function that returns a value can't use the fatal assertions, so the failure is
        // recorded and an empty point returned.
        return {};
    };
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1024, 768}, {1600, 900}, {2048, 1536}, {768, 1024}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto s = levelOnWindow(w, h);
        ASSERT_TRUE(s);
        auto* rules = s->gamePlay();
        ASSERT_TRUE(rules);

        // With true the place is in window pixels, so the panel must stand at 300, 200 whatever
        // the window's scale.
        rules->onFloatingScore("100", 300, 200, true);
        const rt::Point onScreen = panelAt(s);
        EXPECT_NEAR(onScreen.x, 300, 0.01);
        EXPECT_NEAR(onScreen.y, 200, 0.01);

        // With false the same numbers belong to the stack layer, so the expected place is that
        // layer's own conversion to the window.
        rules->onFloatingScore("100", 300, 200, false);
        const rt::Point inTower = panelAt(s), expected = s->stackLayer()->localToGlobal({300, 200});
        EXPECT_NEAR(inTower.x, expected.x, 0.01);
        EXPECT_NEAR(inTower.y, expected.y, 0.01);
    }
}

TEST_F(LevelScene, EveryTextOfTheLevelAndItsEndCanBeRead) {
    start(3, 8);
    auto s = scene();
    ASSERT_TRUE(s);
    // start() goes through the handler without changing the platform's scene, so the game layer
    // may not be on the stage yet, and its texts would not be drawn.
    if (!platform::Platform::gameLayer->stage()) shell->app->stage().addChild(platform::Platform::gameLayer);
    shell->runMs(500);
    EXPECT_EQ(tp::testing::unreadableTexts(*shell->app), "") << "the title panel";
    s->startLevel();
    shell->runMs(3000);
    EXPECT_EQ(tp::testing::unreadableTexts(*shell->app), "") << "the level under way";
    ASSERT_TRUE(s->gamePlay());
    s->gamePlay()->endLevel();
    // Waits for the panel's hint, plus a second, so that its line is among the texts checked.
    shell->runMs(static_cast<std::int64_t>(game::LevelOverPopup::HINT_SECONDS * 1000) + 1000);
    ASSERT_TRUE(game::PopupHelper::instance().showing());
    EXPECT_EQ(tp::testing::unreadableTexts(*shell->app), "") << "the level-over panel and its line";
}

TEST_F(LevelScene, NoStarAheadOfTheTowerShowsOverThePanelsOnAnyWindow) {
    // A tower built up under the panels' corner, where a star placed anywhere in its range
    // around the top would lie in the panels' columns on a window as wide as the world.
    for (auto [w, h] :
         std::vector<std::pair<int, int>>{{1024, 768}, {768, 1024}, {1920, 1080}, {1080, 1920}, {2560, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto s = levelOnWindow(w, h);
        ASSERT_TRUE(s);
        auto* stacking = s->stackingManager();
        ASSERT_TRUE(stacking && s->levelData());
        const double x = game::Const::WORLD_WIDTH - 70;
        int starsSeen = 0;
        for (int member = 0; member < 12; ++member) {
            auto icon = s->animalManager()->createAnimal(game::Animal::ANIMAL_BEE);
            auto a = stacking->addBubbleAnimal(icon, static_cast<std::int32_t>(x), true, false, *s->levelData(), false);
            ASSERT_TRUE(a);
            // Placed 60 above the tower's top and set falling, the bubble lands within a few
            // frames instead of floating first.
            a->skin->setY(stacking->getTowerTopY() - 60);
            a->setState(game::Animal::STATE_FALLDOWN);
            const std::size_t before = stacking->towerList().size();
            // Stops as soon as the tower grows; the assertion below fails if 90 steps were not
            // enough.
            for (int f = 0; f < 90 && stacking->towerList().size() == before; ++f) shell->app->step();
            ASSERT_EQ(stacking->towerList().size(), before + 1) << "member " << member << " landed";
            shell->runMs(700);  // the view has followed the top
            for (const auto& star : stacking->skyObjectList()) {
                if (!star->skin->visible()) continue;
                // Counts sightings, not stars: one that stays visible is counted again after each
                // landing. The check after the loop keeps the test from passing with no star ever
                // compared.
                ++starsSeen;
                const auto b = star->skin->getBounds(nullptr);
                // The three panels have different types; the casts give the list one common type.
                for (const rt::DisplayObject* panel : {static_cast<const rt::DisplayObject*>(s->scorePanel().get()),
                                                       static_cast<const rt::DisplayObject*>(s->doublePanel().get()),
                                                       static_cast<const rt::DisplayObject*>(s->progressBar().get())}) {
                    const auto p = panel->getBounds(nullptr);
                    EXPECT_FALSE(b.intersects(p))
                        << "member " << member << ": a star at " << b.x << "," << b.y << " " << b.width << "x"
                        << b.height << " over a panel at " << p.x << "," << p.y << " " << p.width << "x" << p.height;
                }
            }
        }
        EXPECT_GT(starsSeen, 0);
        EXPECT_TRUE(shell->app->saveSnapshot(
            tp::testing::snapshotPath("stars-by-the-panels-" + std::to_string(w) + "x" + std::to_string(h) + ".png")));
    }
}

TEST_F(LevelScene, TheLevelsViewShowsNothingWithoutALevel) {
    using game::LevelView;
    // start() is not called, so there is no scene, and each question must still get an empty
    // answer.
    EXPECT_FALSE(LevelView::inLevel());
    EXPECT_FALSE(LevelView::titlePanel() || LevelView::panel() || LevelView::continueButton() || LevelView::bubble());
    EXPECT_FALSE(LevelView::hasCage() || LevelView::picking() || LevelView::playsRounds() ||
                 LevelView::levelOverShown());
    EXPECT_TRUE(LevelView::icons().empty());
    EXPECT_TRUE(LevelView::presented().empty());
    EXPECT_EQ(LevelView::towerHeight(), 0u);
    EXPECT_TRUE(LevelView::describe().ends_with(", no level scene")) << LevelView::describe();
}

TEST_F(LevelScene, TheLevelsViewPlacesEachTapWhereItLands) {
    using game::LevelView;
    // On a window of another shape, so that a place in the wrong space misses.
    TearDown();
    windowWidth = 1600;
    windowHeight = 900;
    SetUp();
    start(3, 8);
    const auto level = game::LevelDataManager::getLevelData(4);
    ASSERT_TRUE(level);
    std::map<std::string, std::pair<double, float>> pack;
    for (auto code : level->animals)
        for (auto& symbol : game::ImportSounds::symbolsOf(code)) pack[symbol] = {300, 0.25f};
    shell->writeSounds(pack);
    platform::Platform::addHandler(handler);
    platform::SceneManager::changeScene(platform::SceneManager::SCENE_GAME);
    auto s = scene();
    ASSERT_TRUE(s);
    // Taps the middle of a place given by the view, taken as window coordinates with no
    // conversion; a place in another space would miss on this window.
    const auto tapAt = [&](const rt::Rectangle& at) { shell->tap(at.x + at.width / 2, at.y + at.height / 2); };

    ASSERT_TRUE(LevelView::inLevel());
    const auto title = LevelView::titlePanel();
    ASSERT_TRUE(title) << "the title panel waits for a tap";
    tapAt(*title);
    EXPECT_FALSE(s->titleButton()->visible()) << "the tap reached the title panel";
    EXPECT_FALSE(LevelView::titlePanel());

    // New animals first: the continue button's place ends their introduction.
    bool continued = false;
    // Steps until the cage takes picks, tapping Continue while animals are being introduced. If
    // picking began without an introduction, continued would stay false and fail below.
    for (int i = 0; i < 3000 && !LevelView::picking(); ++i) {
        if (auto next = LevelView::introducing() ? LevelView::continueButton() : std::nullopt) {
            tapAt(*next);
            continued = true;
        }
        shell->app->step();
    }
    ASSERT_TRUE(LevelView::picking()) << LevelView::describe();
    EXPECT_TRUE(continued);
    EXPECT_FALSE(LevelView::introducing());
    ASSERT_TRUE(LevelView::playsRounds());
    auto* rules = dynamic_cast<game::NormalGamePlay*>(s->gamePlay());
    ASSERT_TRUE(rules);
    // The left answers come first and then the right ones; the comparison with the view's list
    // depends on that order.
    std::vector<std::int32_t> presented = rules->correctAnswerLeft();
    presented.insert(presented.end(), rules->correctAnswerRight().begin(), rules->correctAnswerRight().end());
    EXPECT_EQ(LevelView::presented(), presented);

    std::vector<std::int32_t> unpicked, seen;
    for (const auto& icon : s->cageManager()->placedIcons())
        if (!icon->selected) unpicked.push_back(icon->code);
    const auto icons = LevelView::icons();
    for (const auto& icon : icons) seen.push_back(icon.code);
    // Compares order as well as content: the view must list the unpicked icons as the cage has
    // placed them.
    EXPECT_EQ(seen, unpicked);
    ASSERT_FALSE(presented.empty());
    auto right = std::find_if(icons.begin(), icons.end(), [&](const auto& i) { return i.code == presented[0]; });
    ASSERT_NE(right, icons.end());
    ASSERT_TRUE(right->spot);
    tapAt(*right->spot);
    bool picked = false;
    // Looks at the cage's own icons, so the pick is confirmed by the game and not by the view
    // being tested.
    for (const auto& icon : s->cageManager()->placedIcons()) picked |= icon->code == presented[0] && icon->selected;
    EXPECT_TRUE(picked) << "the tap at its place picked the presented animal";
    for (const auto& icon : LevelView::icons()) EXPECT_NE(icon.code, presented[0]) << "a picked animal is not offered";

    // Ends the level directly instead of playing it through; the wait then covers the hint, as the
    // panel is tapped only after it.
    rules->endLevel();
    shell->runMs(LevelView::levelOverHintMs() + 1000);
    ASSERT_TRUE(LevelView::levelOverShown());
    ASSERT_TRUE(LevelView::panelShown());
    const auto panel = LevelView::panel();
    ASSERT_TRUE(panel);
    tapAt(*panel);
    shell->runMs(1000);
    EXPECT_FALSE(LevelView::levelOverShown()) << "the tap on the panel went on";
}
