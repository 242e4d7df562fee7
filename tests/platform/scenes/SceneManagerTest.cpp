#include <gtest/gtest.h>

#include "frameworks/utils/FpsCounter.h"
#include "platform/Platform.h"
#include "platform/brigo/Brigo.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "testing/ShellFixture.h"
#include "testing/StageEdges.h"

using platform::Platform;
using platform::SceneManager;

namespace {

using SceneManagerTest = tp::testing::ShellTest;

// Position and scale of a layer, compared exactly and without tolerance, since it is used to show
// that nothing was recalculated.
struct LayerState {
    double scaleX, scaleY, x, y;
    bool operator==(const LayerState&) const = default;
};

LayerState stateOf(const rt::DisplayObject& d) { return {d.scaleX(), d.scaleY(), d.x(), d.y()}; }

}  // namespace

TEST_F(SceneManagerTest, LayersAreStackedInOrderAndTheFirstScreenFollowsTheStore) {
    startShell(1024, 768, {}, true);
    const auto& kids = app->stage().children();
    std::vector<std::string> names;
    for (const auto& k : kids) names.push_back(k->name());
    // The guide character stands between its blocker and the modal window once it is built.
    std::vector<std::string> expected{"_bg", "_contentLayer", "_brigoModal"};
    // The guide's name is taken from the stage itself, so what is checked is that one more layer
    // stands at this place, not what it is called.
    if (SceneManager::brigo()) expected.push_back(names[3]);
    for (const char* n : {"_modalWindow", "_popupLayer"}) expected.push_back(n);
    ASSERT_GE(names.size(), expected.size() + 1);  // the frame counter of a test build on top
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
    // The frame counter comes directly after the expected layers, which is why one more child than
    // those was required above.
    EXPECT_EQ(kids[expected.size()].get(), static_cast<rt::DisplayObject*>(SceneManager::fpsCounter().get()));
    EXPECT_TRUE(Platform::gameDispatcher && Platform::uiDispatcher);
    // No stored player: the add-player screen.
    EXPECT_EQ(currentSceneName(), "activate");
    // The whole log is compared, so the first screen must be made once, initialised and then laid
    // out, with nothing else in between.
    EXPECT_EQ(log, (std::vector<std::string>{"make activate", "init activate", "resize activate"}));
    EXPECT_FALSE(SceneManager::popupLayer()->visible());
    EXPECT_FALSE(SceneManager::modalWindow()->visible());
}

TEST_F(SceneManagerTest, FirstScreen) {
    // A stored player leads to the list unless a code was passed at the start; other parameters
    // make no difference.
    struct Case {
        const char* name;
        bool storedPlayer;
        std::map<std::string, std::string> parameters;
        const char* screen;
    } cases[] = {
        {"no stored player", false, {}, "activate"},
        {"a stored player", true, {}, "userList"},
        {"a stored player and a code parameter", true, {{"code", "ABCD1234"}}, "activate"},
        {"a stored player and other parameters", true, {{"frames", "3"}}, "userList"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeApp(1024, 768, c.parameters);
        // Has to lie between makeApp() and startShell(), because the first screen is chosen from
        // the store while the shell starts.
        if (c.storedPlayer) storePlayer("ABCD1234");
        startShell();
        EXPECT_EQ(currentSceneName(), c.screen);
        // Called by hand so that the next case gets a new application. The test framework calls it
        // once more at the end of the test, so it has to bear a second run.
        TearDown();
        log.clear();
    }
}

TEST_F(SceneManagerTest, ChangeSceneReleasesTheOldScreenAndTendsTheBackground) {
    startShell();
    log.clear();
    // The step with the unknown number 7 still releases the old screen but makes no new one, which
    // leaves the content layer empty and the background visible. The step after it therefore
    // expects no release line.
    struct Step {
        int scene;
        const char* made;  // empty: no screen
        bool background, startGame;
    } steps[] = {
        {SceneManager::SCENE_GAME, "game", false, true},
        {SceneManager::SCENE_HEADPHONE, "headphone", true, false},
        {SceneManager::SCENE_GAME, "game", false, true},
        {SceneManager::SCENE_USER_LIST, "userList", true, false},
        {7, "", true, false},
        {SceneManager::SCENE_ACTIVATE, "activate", true, false},
    };
    std::string previous = "activate";
    for (const auto& s : steps) {
        SCOPED_TRACE(s.scene);
        log.clear();
        SceneManager::changeScene(s.scene);
        std::vector<std::string> expected;
        // The old screen is released before the new one is made, so the two never overlap in the
        // log.
        if (!previous.empty()) expected.push_back("release " + previous);
        if (*s.made) {
            expected.push_back(std::string("make ") + s.made);
            expected.push_back(std::string("init ") + s.made);
        }
        EXPECT_EQ(log, expected);
        EXPECT_EQ(SceneManager::background()->visible(), s.background);
        EXPECT_EQ(SceneManager::isStartGame(), s.startGame);
        EXPECT_EQ(currentSceneName(), s.made);
        EXPECT_EQ(SceneManager::contentLayer()->numChildren(), *s.made ? 1 : 0);
        previous = s.made;
    }
}

TEST_F(SceneManagerTest, LayoutForStageSizes) {
    struct Case {
        const char* name;
        int width, height;
        double scale, contentX, contentY, displayWidth, displayHeight, backgroundScale;
    } cases[] = {
        {"design size", 1024, 768, 1, 0, 0, 1024, 768, 1},
        // The height limits: the background stays at scale 1.
        {"twice the design size", 2048, 1536, 2, 0, 0, 1024, 768, 1},
        // The width limits: centred vertically; the display area is the whole window.
        {"portrait", 768, 1024, 0.75, 0, 224, 1024, 1024 / 0.75, 0.75},
        // Taller than the backdrop's art reaches: it grows until it covers (0 here: checked by
        // the backdrop's own test).
        {"tall portrait", 1080, 1920, 1080.0 / 1024, 0, 960 - 384 * (1080.0 / 1024), 1024, 1920 / (1080.0 / 1024), 0},
        // Wider than the design: centred across, the display area as wide as the window.
        {"wide window", 1600, 600, 600.0 / 768, 800 - 1024 * (600.0 / 768) / 2, 0, 2048, 768, 1},
        {"a little taller than the design", 1280, 1024, 1.25, 0, 32, 1024, 1024 / 1.25, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startShell(c.width, c.height);
        EXPECT_DOUBLE_EQ(Platform::displayScale, c.scale);
        EXPECT_DOUBLE_EQ(Platform::displayWidth, c.displayWidth);
        EXPECT_DOUBLE_EQ(Platform::displayHeight, c.displayHeight);
        for (const auto& layer : {SceneManager::contentLayer(), SceneManager::popupLayer()}) {
            EXPECT_DOUBLE_EQ(layer->scaleX(), c.scale);
            EXPECT_DOUBLE_EQ(layer->scaleY(), c.scale);
            EXPECT_DOUBLE_EQ(layer->x(), c.contentX);
            EXPECT_DOUBLE_EQ(layer->y(), c.contentY);
        }
        if (c.backgroundScale > 0) {
            EXPECT_DOUBLE_EQ(SceneManager::background()->scaleX(), c.backgroundScale);
        }
        EXPECT_DOUBLE_EQ(Platform::getContentXFromScreen(), c.contentX / c.scale);
        EXPECT_DOUBLE_EQ(Platform::getContentYFromScreen(), c.contentY / c.scale);
        // The blocker and the modal window cover the stage unscaled; the two content layers
        // are hit areas over the whole window.
        for (const auto& cover : {SceneManager::brigoModal(), SceneManager::modalWindow()}) {
            const auto b = cover->getBounds(nullptr);
            EXPECT_DOUBLE_EQ(b.width, c.width);
            EXPECT_DOUBLE_EQ(b.height, c.height);
        }
        EXPECT_FALSE(SceneManager::brigoModal()->visible());
        for (const auto& layer : {SceneManager::contentLayer(), SceneManager::popupLayer()}) {
            const auto area = layer->getBounds(nullptr);
            EXPECT_NEAR(area.x, 0, 1e-9);
            EXPECT_NEAR(area.y, 0, 1e-9);
            EXPECT_NEAR(area.width, c.width, 1e-9);
            EXPECT_NEAR(area.height, c.height, 1e-9);
        }
        // The guide stands on the bottom edge, scaled as the content.
        EXPECT_DOUBLE_EQ(SceneManager::brigo()->y(), c.height);
        EXPECT_DOUBLE_EQ(SceneManager::brigo()->scaleX(), c.scale);
        TearDown();
        log.clear();
    }
}

// Whatever the window's shape, the backdrop reaches every edge: wide and tall windows, one
// barely smaller than the design, and stages wider or taller than the backdrop's art reaches.
TEST_F(SceneManagerTest, TheBackdropCoversEveryStageEdgeToEdge) {
    struct Size {
        int width, height;
    } sizes[] = {{1920, 1080}, {2560, 1080}, {1080, 1920}, {800, 600},
                 {1024, 768},  {2048, 1536}, {6400, 900},  {700, 4000}};
    for (int orientation : {Platform::ORIENTATION_LANDSCAPE, Platform::ORIENTATION_PORTRAIT}) {
        makeApp(1024, 768);
        app->stage().setFullScreenSize(1920, 1080);
        app->stage().color = tp::testing::BARE_STAGE_COLOUR;
        startShell(1024, 768, {}, false, orientation);
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " on orientation " +
                         std::to_string(orientation));
            app->stage().setSize(s.width, s.height);
            EXPECT_EQ(tp::testing::bareEdges(app->renderFrame()), "");
        }
        TearDown();
    }
}

// The first layout and every later one take the window's own shape (the full screen's shape
// only tells DISPLAY_WIDE): the design stays centred and the display area is the window.
TEST_F(SceneManagerTest, EveryLayoutTakesTheWindowsOwnShape) {
    makeApp(1136, 640);
    app->stage().setFullScreenSize(1136, 640);
    startShell();
    EXPECT_DOUBLE_EQ(Platform::displayWidth, 1363.2);
    EXPECT_DOUBLE_EQ(Platform::displayHeight, 768);
    EXPECT_DOUBLE_EQ(SceneManager::DISPLAY_WIDE, 1363.2);
    EXPECT_NEAR(SceneManager::contentLayer()->x(), (1136 - 1024 * (640.0 / 768)) / 2, 1e-9);
    log.clear();
    app->stage().setSize(1136, 641);
    app->stage().setSize(1136, 640);
    EXPECT_DOUBLE_EQ(Platform::displayWidth, 1363.2);
    EXPECT_DOUBLE_EQ(Platform::displayScale, 640.0 / 768);
    EXPECT_NEAR(SceneManager::contentLayer()->x(), (1136 - 1024 * (640.0 / 768)) / 2, 1e-9);
    EXPECT_EQ(log, (std::vector<std::string>{"resize activate", "resize activate"}));

    // Turned upright, the window's height is the long side.
    app->stage().setSize(640, 1136);
    EXPECT_DOUBLE_EQ(Platform::displayWidth, 1024);
    EXPECT_DOUBLE_EQ(Platform::displayHeight, 1136 / 0.625);
    EXPECT_DOUBLE_EQ(Platform::displayScale, 640.0 / 1024);
    EXPECT_DOUBLE_EQ(SceneManager::contentLayer()->x(), 0);
    EXPECT_DOUBLE_EQ(SceneManager::contentLayer()->y(), 568 - 768 * 0.625 / 2);

    // A guide out of sight below the window stays out of sight; one standing stays on the edge.
    const auto& brigo = SceneManager::brigo();
    brigo->setY(1136 + 400);
    app->stage().setSize(1136, 640);
    EXPECT_DOUBLE_EQ(brigo->y(), 640 + 400);
    brigo->setY(640);
    app->stage().setSize(800, 1000);
    EXPECT_DOUBLE_EQ(brigo->y(), 1000);
}

// A window can briefly have no width or no height. A scale computed from that would be zero, so
// such a size must be ignored completely: layers, display values and the screen keep their last
// layout.
TEST_F(SceneManagerTest, AZeroSizedStageLeavesEveryLayerAsItWas) {
    // Starts at twice the design size so that falling back to a scale of 1 would show up as a
    // change.
    startShell(2048, 1536);
    auto layers = {SceneManager::background(), SceneManager::contentLayer(), SceneManager::brigoModal(),
                   SceneManager::modalWindow(), SceneManager::popupLayer()};
    std::vector<LayerState> before;
    std::vector<rt::Rectangle> boundsBefore;
    for (const auto& l : layers) {
        before.push_back(stateOf(*l));
        boundsBefore.push_back(l->getBounds(l.get()));
    }
    const double scale = Platform::displayScale, w = Platform::displayWidth, h = Platform::displayHeight;
    log.clear();
    for (auto [sw, sh] : {std::pair{0, 768}, std::pair{1024, 0}, std::pair{0, 0}}) {
        app->stage().setSize(sw, sh);
        std::size_t i = 0;
        for (const auto& l : layers) {
            EXPECT_EQ(stateOf(*l), before[i]);
            const auto b = l->getBounds(l.get());
            EXPECT_DOUBLE_EQ(b.width, boundsBefore[i].width);
            EXPECT_DOUBLE_EQ(b.height, boundsBefore[i].height);
            ++i;
        }
        EXPECT_EQ(Platform::displayScale, scale);
        EXPECT_EQ(Platform::displayWidth, w);
        EXPECT_EQ(Platform::displayHeight, h);
    }
    // The current screen was not told about the empty sizes either.
    EXPECT_TRUE(log.empty());
}

TEST_F(SceneManagerTest, OrientationChangesThatDoNotSuitThePlatformAreRefused) {
    using O = rt::StageOrientationEvent;
    struct Case {
        int platformOrientation;
        std::string_view device;
        bool taken;
    } cases[] = {
        {Platform::ORIENTATION_LANDSCAPE, O::ROTATED_LEFT, true},
        {Platform::ORIENTATION_LANDSCAPE, O::ROTATED_RIGHT, true},
        {Platform::ORIENTATION_LANDSCAPE, O::DEFAULT, false},
        {Platform::ORIENTATION_LANDSCAPE, O::UPSIDE_DOWN, false},
        {Platform::ORIENTATION_LANDSCAPE, O::UNKNOWN, false},
        {Platform::ORIENTATION_PORTRAIT, O::DEFAULT, true},
        {Platform::ORIENTATION_PORTRAIT, O::UPSIDE_DOWN, true},
        {Platform::ORIENTATION_PORTRAIT, O::ROTATED_LEFT, false},
        {Platform::ORIENTATION_PORTRAIT, O::ROTATED_RIGHT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " on orientation " + std::to_string(c.platformOrientation));
        startShell(1024, 768, {}, false, c.platformOrientation);
        // The stage starts upright; a turn to where it already is would be no turn at all.
        if (app->stage().orientation() == c.device) {
            ASSERT_TRUE(app->stage().changeOrientation(
                c.platformOrientation == Platform::ORIENTATION_LANDSCAPE ? O::ROTATED_LEFT : O::UPSIDE_DOWN));
        }
        // Someone listening after the shell does not hear the notice.
        bool heard = false;
        // Added after the shell's own listener, and it must stay silent for accepted turns as well
        // as refused ones: the shell stops the event in both cases.
        app->stage().addEventListener(O::ORIENTATION_CHANGING, [&heard](rt::Event&) { heard = true; });
        EXPECT_EQ(app->stage().changeOrientation(c.device), c.taken);
        EXPECT_FALSE(heard);
        TearDown();
    }
}

// The game is stepped before the interface in the same frame, so interface callbacks see the
// game's state for that frame.
TEST_F(SceneManagerTest, EachFrameStepsTheGameDispatcherThenTheUiDispatcher) {
    startShell();
    std::vector<std::string> order;
    Platform::gameDispatcher->addEnterFrameCallback([&order](double) { order.push_back("game"); });
    Platform::uiDispatcher->addEnterFrameCallback([&order](double) { order.push_back("ui"); });
    app->runFrames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"game", "ui", "game", "ui"}));
    // Paused with the global dispatcher, as when the application is in the background.
    fw::Engine::setPause(true);
    app->runFrames(2);
    // Still the four entries from before the pause: two more frames reached neither dispatcher.
    EXPECT_EQ(order.size(), 4u);
    // The pause is global and outlives this test's shell, so it is lifted before another test
    // runs.
    fw::Engine::setPause(false);
}
