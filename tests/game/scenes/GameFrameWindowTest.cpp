// The game frame on windows of every common shape, played by a child who always picks right:
// a round with bubbles and a tower, the level-over panel and the end-of-day popup, each drawn
// and checked for bare edges, panels out of sight and a cage narrower than the window; and
// the same after the window changes size in the middle of a level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/data/LevelDataManager.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/NormalGamePlay.h"
#include "game/gameplay/StackingManager.h"
#include "game/handler/MyHandler.h"
#include "game/objects/Star.h"
#include "game/scenes/GamePlayScene.h"
#include "game/scenes/SceneManager.h"
#include "game/ui/LevelOverPopup.h"
#include "game/ui/PopupHelper.h"
#include "platform/Platform.h"
#include "platform/brigo/Brigo.h"
#include "platform/data/LevelDataManager.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/core/Settings.h"
#include "testing/HeadlessShell.h"
#include "testing/StageEdges.h"
#include "testing/TowerWorld.h"

namespace {

struct Shape {
    int width, height;
    // Another size the window takes in the middle of the level (0: none).
    int resizedWidth = 0, resizedHeight = 0;
};

std::string nameOf(const Shape& s) {
    std::string n = std::to_string(s.width) + "x" + std::to_string(s.height);
    if (s.resizedWidth > 0) n += "-to-" + std::to_string(s.resizedWidth) + "x" + std::to_string(s.resizedHeight);
    return n;
}

// Shown by name in the test's full name, not as bytes.
void PrintTo(const Shape& s, std::ostream* os) { *os << nameOf(s); }

class GameFrameWindow : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override {
        saved = tp::testing::useClosedService();
        shell = std::make_unique<tp::testing::HeadlessShell>(GetParam().width, GetParam().height);
        shell->app->stage().color = tp::testing::BARE_STAGE_COLOUR;
        shell->startShell();

        user = std::make_shared<platform::UserData>();
        user->setCode("AB123456");
        user->setLevel(0);
        user->setAgeYears(8);
        platform::UserManager::instance().addUser(user);
        platform::UserManager::instance().currentUser = user;
        platform::DataBaseManager::setUserCode(user->code());
        // Every animal already met: the level starts without the guide's introductions.
        for (int code = 0; code < 28; ++code)
            platform::DataBaseManager::save(game::CageManager::INTRODUCE, std::to_string(code), rt::Value(true));
        game = std::make_shared<game::Game>();
        handler = std::make_shared<game::MyHandler>(game);
        platform::Platform::addHandler(handler);
        platform::SceneManager::changeScene(platform::SceneManager::SCENE_GAME);
    }
    void TearDown() override {
        if (handler) handler->endGame();
        handler.reset();
        game.reset();
        game::LevelDataManager::numLevelsSkipped = 0;
        shell.reset();
        rt::Settings::setCurrent(saved);
    }

    std::shared_ptr<game::GamePlayScene> scene() const {
        return std::dynamic_pointer_cast<game::GamePlayScene>(game::SceneManager::currentScene());
    }
    double stageWidth() const { return shell->app->stage().stageWidth(); }
    double stageHeight() const { return shell->app->stage().stageHeight(); }

    static bool shown(const rt::DisplayObject& d) {
        for (const rt::DisplayObject* o = &d; o; o = o->parent())
            if (!o->visible() || o->alpha() <= 0) return false;
        return true;
    }

    // One action of a child who always picks right, as a finger would do it; false when there
    // was nothing to do.
    bool act() {
        auto s = scene();
        if (!s) return false;
        if (const auto& brigo = platform::SceneManager::brigo();
            brigo && platform::SceneManager::brigoModal()->visible() && shown(*brigo)) {
            shell->tap(stageWidth() / 2, stageHeight() / 2);  // the guide's words are skipped
            return true;
        }
        if (s->titleButton() && s->titleButton()->visible() && s->titleClip() && shown(*s->titleClip())) {
            shell->tap(*s->titleClip());
            return true;
        }
        auto* cage = s->cageManager();
        if (cage && cage->introductionMode() && cage->continueClip() && shown(*cage->continueClip()) &&
            cage->continueClip()->scaleX() >= 1) {
            shell->tap(*cage->continueClip());
            return true;
        }
        auto* rules = dynamic_cast<game::NormalGamePlay*>(s->gamePlay());
        if (rules && cage && cage->enable() && cage->answersGiven() < cage->answerCount()) {
            std::vector<std::int32_t> presented = rules->correctAnswerLeft();
            presented.insert(presented.end(), rules->correctAnswerRight().begin(), rules->correctAnswerRight().end());
            for (const auto& icon : cage->placedIcons())
                if (!icon->selected && std::find(presented.begin(), presented.end(), icon->code) != presented.end()) {
                    shell->tap(*icon->skin);
                    return true;
                }
        }
        auto* stacking = s->stackingManager();
        if (stacking && stacking->clickEnable())
            for (const auto& bubble : stacking->bubbleList())
                if (bubble->state() == game::Animal::STATE_FLOAT && bubble->skin && shown(*bubble->skin)) {
                    shell->tap(*bubble->skin);
                    return true;
                }
        return false;
    }

    // Plays on, an action every half second, until `done` holds or `ms` of play have passed.
    template <class Done>
    bool playUntil(Done done, std::int64_t ms) {
        const std::int64_t end = rt::Clock::millisSinceStart() + ms;
        std::int64_t next = 0;
        while (rt::Clock::millisSinceStart() < end) {
            if (done()) return true;
            shell->app->step();
            if (done()) return true;
            const std::int64_t now = rt::Clock::millisSinceStart();
            if (now >= next && act()) next = now + 500;
        }
        return done();
    }

    bool roundInPlay() const {
        auto s = scene();
        auto* stacking = s ? s->stackingManager() : nullptr;
        return stacking && stacking->towerList().size() >= 3 && stacking->getFloatBubbleCount() >= 2;
    }
    std::shared_ptr<game::LevelOverPopup> levelOver() const {
        auto& popups = game::PopupHelper::instance();
        if (!popups.showing() || !popups.layer() || popups.layer()->numChildren() == 0) return nullptr;
        return std::dynamic_pointer_cast<game::LevelOverPopup>(popups.layer()->children().back());
    }

    // What is wrong with the frame as the window shows it now, one line per fault.
    std::vector<std::string> faults() {
        std::vector<std::string> out;
        const double sw = stageWidth(), sh = stageHeight(), scale = platform::Platform::displayScale;
        const auto inside = [&](const rt::DisplayObject& d, const std::string& what) {
            const auto b = d.getBounds(nullptr);
            if (b.width <= 0 || b.height <= 0) return;
            if (b.x < -0.5 || b.y < -0.5 || b.x + b.width > sw + 0.5 || b.y + b.height > sh + 0.5)
                out.push_back(what + " reaches out of the window: " + std::to_string(b.x) + "," + std::to_string(b.y) +
                              " " + std::to_string(b.width) + "x" + std::to_string(b.height));
        };
        if (auto edges = tp::testing::bareEdges(shell->app->renderFrame()); !edges.empty())
            out.push_back("the stage shows at the edges: " + edges);
        auto s = scene();
        if (!s) {
            out.push_back("no level scene");
            return out;
        }
        // The panels: inside the window and in its top right-hand corner.
        const rt::DisplayObject* panels[] = {s->scorePanel().get(), s->doublePanel().get(), s->progressBar().get()};
        const char* names[] = {"the score panel", "the double panel", "the progress bar"};
        double right = 0, top = sh;
        for (int i = 0; i < 3; ++i) {
            if (!panels[i]) continue;
            inside(*panels[i], names[i]);
            const auto b = panels[i]->getBounds(nullptr);
            right = std::max(right, b.x + b.width);
            top = std::min(top, b.y);
        }
        if (sw - right > 48 * scale || top > 48 * scale)
            out.push_back("the panels stand away from the top right-hand corner: " + std::to_string(sw - right) +
                          " from the right, " + std::to_string(top) + " from the top");
        // The cage's band from edge to edge along the bottom, its icons in the middle.
        if (auto* cage = s->cageManager(); cage && cage->visible()) {
            const auto band = s->cageLayer()->getBounds(nullptr);
            if (band.x > 0.5 || band.x + band.width < sw - 0.5)
                out.push_back("the cage is narrower than the window: " + std::to_string(band.x) + " to " +
                              std::to_string(band.x + band.width));
            if (band.y + band.height < sh - 0.5)
                out.push_back("the cage does not stand on the bottom edge: " + std::to_string(band.y + band.height));
            const auto icons = cage->iconRow()->getBounds(nullptr);
            if (!cage->placedIcons().empty() && std::abs(icons.x + icons.width / 2 - sw / 2) > 1)
                out.push_back("the cage's icons are off centre by " +
                              std::to_string(icons.x + icons.width / 2 - sw / 2));
        }
        if (auto* stacking = s->stackingManager()) {
            // The view follows the tower's top: a tall tower's base goes out at the bottom.
            if (!stacking->towerList().empty() && stacking->towerList().back()->skin)
                inside(*stacking->towerList().back()->skin, "the top of the tower");
            for (const auto& a : stacking->bubbleList())
                if (a->skin && a->state() == game::Animal::STATE_FLOAT) inside(*a->skin, "a floating bubble");
            // The star ahead of the tower; those it has passed go out at the bottom with it.
            if (const auto& stars = stacking->skyObjectList();
                !stars.empty() && stars.back()->skin && shown(*stars.back()->skin))
                inside(*stars.back()->skin, "the star above the tower");
            // No star, passed or ahead, is drawn over a panel.
            for (const auto& star : stacking->skyObjectList()) {
                if (!star->skin || !shown(*star->skin)) continue;
                const auto b = star->skin->getBounds(nullptr);
                for (int i = 0; i < 3; ++i)
                    if (panels[i] && b.intersects(panels[i]->getBounds(nullptr)))
                        out.push_back(std::string("a star lies over ") + names[i] + ": " + std::to_string(b.x) + "," +
                                      std::to_string(b.y));
            }
        }
        if (const auto& brigo = platform::SceneManager::brigo(); brigo && shown(*brigo) && brigo->y() <= sh) {
            inside(*brigo, "the guide");
            const auto b = brigo->getBounds(nullptr);
            if (b.y + b.height < sh - 2 * scale)
                out.push_back("the guide floats above the bottom edge by " + std::to_string(sh - b.y - b.height));
        }
        if (auto panel = levelOver()) {
            inside(*panel, "the level-over panel");
            const auto b = panel->panel()->getBounds(nullptr);
            // Centred but for its shadow, which falls to one side.
            if (std::abs(b.x + b.width / 2 - sw / 2) > 16 * scale)
                out.push_back("the level-over panel is off centre by " + std::to_string(b.x + b.width / 2 - sw / 2));
        }
        if (const auto& popup = platform::PopupManager::currentPopup();
            popup && platform::PopupManager::isShow() && popup->clip()) {
            inside(*popup->clip(), "the popup");
            const auto b = popup->clip()->getBounds(nullptr);
            if (std::abs(b.x + b.width / 2 - sw / 2) > 16 * scale)
                out.push_back("the popup is off centre by " + std::to_string(b.x + b.width / 2 - sw / 2));
        }
        return out;
    }

    // Where the play stands, to tell why it did not get on.
    std::string where() const {
        auto s = scene();
        if (!s) return "no scene";
        auto* cage = s->cageManager();
        auto* stacking = s->stackingManager();
        return std::string("title ") + (s->titleButton() && s->titleButton()->visible() ? "shown" : "gone") +
               ", rules " + (s->gamePlay() ? "made" : "none") + ", cage " +
               (cage ? (cage->introductionMode() ? "introducing"
                        : cage->enable()         ? "taking picks"
                                                 : "closed")
                     : "none") +
               ", tower " + std::to_string(stacking ? stacking->towerList().size() : 0) + ", bubbles " +
               std::to_string(stacking ? stacking->getBubbleCount() : 0) + ", guide's blocker " +
               (platform::SceneManager::brigoModal()->visible() ? "up" : "down") + ", at " +
               std::to_string(rt::Clock::millisSinceStart()) + " ms";
    }

    void look(const std::string& moment) {
        const std::string name = "frame-" + nameOf(GetParam()) + "-" + moment + ".png";
        EXPECT_TRUE(shell->app->saveSnapshot(tp::testing::snapshotPath(name)));
        const auto found = faults();
        std::string all;
        for (const auto& f : found) all += "\n  " + f;
        EXPECT_TRUE(found.empty()) << moment << ":" << all;
    }

    rt::Settings saved;
    std::unique_ptr<tp::testing::HeadlessShell> shell;
    std::shared_ptr<platform::UserData> user;
    std::shared_ptr<game::Game> game;
    std::shared_ptr<game::MyHandler> handler;
};

}  // namespace

TEST_P(GameFrameWindow, TheWorldFillsTheWindowAndEveryPanelStaysInSight) {
    const Shape& shape = GetParam();
    ASSERT_TRUE(scene()) << "the level scene opened";
    look("title");

    // The guide speaks over the level scene as it does before new animals, standing on the
    // window's bottom edge.
    shell->writeSounds({{"SndNewAnimalsLevel1", {3000, 0.2f}}});
    bool spoken = false;
    platform::Platform::brigoTalk(rt::Assets::sound("SndNewAnimalsLevel1"), false, [&spoken] { spoken = true; });
    shell->runMs(1000);
    ASSERT_TRUE(platform::SceneManager::brigo()->visible());
    look("guide");
    ASSERT_TRUE(playUntil([&spoken] { return spoken; }, 10000)) << "the guide finished";

    // Three animals on the tower and two bubbles of the next round afloat.
    ASSERT_TRUE(playUntil([this] { return roundInPlay(); }, 10 * 60 * 1000))
        << "a round with a tower came: " << where();
    if (shape.resizedWidth > 0) {
        look("round-before");
        shell->app->stage().setSize(shape.resizedWidth, shape.resizedHeight);
        // The scroll's tweens settle in half a second.
        shell->runMs(600);
        ASSERT_TRUE(playUntil([this] { return roundInPlay(); }, 10 * 60 * 1000));
    }
    look("round");

    ASSERT_TRUE(playUntil([this] { return levelOver() != nullptr; }, 30 * 60 * 1000)) << "the level ended";
    shell->runMs(1000);
    look("level-over");

    // The day's time runs out as the next level is tested.
    platform::PopupManager::showExpireTodaySession(
        platform::LevelDataManager::sharedManager().getString("popup", "expiretodaysession"));
    shell->runMs(1000);
    look("day-end");
}

INSTANTIATE_TEST_SUITE_P(Shapes, GameFrameWindow,
                         ::testing::Values(Shape{1024, 768}, Shape{1280, 800}, Shape{1920, 1080}, Shape{2560, 1080},
                                           Shape{768, 1024}, Shape{1080, 1920}, Shape{1024, 768, 1920, 1080},
                                           Shape{1920, 1080, 768, 1024}),
                         [](const ::testing::TestParamInfo<Shape>& param) {
                             std::string n = nameOf(param.param);
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });
