/*
 * Checks that the end of a ShellContext resets the shell's static state. A first context is
 * started and as much as possible is changed under it; when it ends, the stage and application
 * must have lost its children and listeners. A second context must then find the facades at their
 * defaults and be able to start the shell again. One application serves both runs, so whatever the
 * first leaves behind would be met by the second.
 */
#include "platform/ShellContext.h"

#include <gtest/gtest.h>

#include <memory>

#include "frameworks/core/Engine.h"
#include "frameworks/graphics/Rasteriser.h"
#include "frameworks/ui/UIPool.h"
#include "frameworks/ui/UISprite.h"
#include "platform/Platform.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/server/ServerConnection.h"
#include "platform/server/ServerHelper.h"
#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/assets/Assets.h"
#include "runtime/display/Sprite.h"
#include "testing/DataDirScope.h"

namespace {

using platform::Platform;

// Two runs of the shell one after the other on the same application: the second finds
// nothing of the first, neither in the facades nor on the stage.
TEST(ShellContext, ASecondContextFindsNothingLeftFromTheFirst) {
    // Declared first, so the data directory outlives the application and both contexts.
    tp::testing::DataDirScope data;
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    rt::Settings s = rt::Settings::current();
    s.headless = true;
    rt::Application app(s, std::make_unique<rt::HeadlessBackend>(), 1024, 768);
    // Measured before any shell exists, as the count to which the stage must return.
    const int bareChildren = app.stage().numChildren();
    {
        // Ends at the closing brace of this block, and that end is what the test is about.
        platform::ShellContext first;
        fw::Engine::init(app.stagePtr());
        Platform::init(app.stagePtr(), "towerPals", Platform::ORIENTATION_LANDSCAPE, true);
        Platform::sessionHasFinished = true;
        // A width that differs from the default of 1024, so that a value left over cannot pass for
        // a reset one.
        Platform::displayWidth = 1363.2;
        platform::PopupManager::showError("from the first run");
        auto player = std::make_shared<platform::UserData>();
        player->setCode("ABCD1234");
        platform::UserManager::instance().currentUser = player;
        platform::ServerConnection::usingNewApi = true;
        fw::Rasteriser::init(app.stagePtr());
        fw::Rasteriser::ripToLibrary(rt::Sprite::create(), "box");
        // A recycled sprite goes into the pool, giving it the one entry that must be gone later.
        fw::UISprite::create()->recycle();
        fw::Engine::setDebug(false);
        // These are fatal checks that the state really was changed; without them the later
        // expectations could pass on a shell that never started.
        ASSERT_TRUE(platform::SceneManager::currentScene());
        ASSERT_TRUE(platform::PopupManager::isShow());
        ASSERT_EQ(fw::Rasteriser::getTextureCount(), 1);
        ASSERT_EQ(fw::UIPool<fw::UISprite>::size(), 1u);
        ASSERT_GT(app.stage().numChildren(), bareChildren);
        ASSERT_TRUE(app.hasEventListener(rt::Event::ACTIVATE));
    }
    // The stage and the application are as they were before the first run.
    EXPECT_EQ(app.stage().numChildren(), bareChildren);
    EXPECT_FALSE(app.hasEventListener(rt::Event::ACTIVATE));
    EXPECT_FALSE(app.hasEventListener(rt::Event::DEACTIVATE));
    EXPECT_FALSE(app.stage().hasEventListener(rt::Event::RESIZE));
    EXPECT_FALSE(app.stage().hasEventListener(rt::Event::ENTER_FRAME));

    platform::ShellContext second;
    EXPECT_FALSE(Platform::gameDispatcher);
    EXPECT_FALSE(Platform::dataManager);
    EXPECT_FALSE(Platform::sessionHasFinished);
    EXPECT_FALSE(Platform::test);
    // The default is a real width, not zero, so the reset has to restore initial values and not
    // merely clear them.
    EXPECT_EQ(Platform::displayWidth, 1024);
    EXPECT_EQ(Platform::gameCode(), "");
    EXPECT_FALSE(platform::SceneManager::currentScene());
    EXPECT_FALSE(platform::SceneManager::contentLayer());
    EXPECT_FALSE(platform::PopupManager::isShow());
    EXPECT_FALSE(platform::PopupManager::currentPopup());
    EXPECT_FALSE(platform::UserManager::instance().currentUser);
    EXPECT_FALSE(platform::ServerHelper::instance().resultData);
    EXPECT_FALSE(platform::ServerConnection::usingNewApi);
    EXPECT_EQ(platform::DataBaseManager::userCode(), "");
    EXPECT_EQ(fw::Rasteriser::getTextureCount(), 0);
    EXPECT_EQ(fw::UIPool<fw::UISprite>::size(), 0u);
    EXPECT_TRUE(fw::Engine::debugAllowed());
    EXPECT_EQ(fw::Engine::stage(), nullptr);

    // The second starts the shell again, on a frame loop of its own.
    fw::Engine::init(app.stagePtr());
    // The engine is given the stage before the platform starts, as in the first run.
    Platform::init(app.stagePtr(), "towerPals");
    EXPECT_TRUE(platform::SceneManager::currentScene());
    EXPECT_FALSE(platform::PopupManager::isShow());
}

}  // namespace
