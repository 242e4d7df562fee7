/*
 * Opens the screens one after another with an empty asset directory, lets each run, taps it and
 * moves on, so a screen that relies on a missing clip would fail here. The trace sink collects
 * what is reported as missing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/core/Trace.h"
#include "testing/HeadlessShell.h"
#include "testing/TempDir.h"

using platform::SceneManager;

// Screens whose clips are missing show the stand-in and say so, and never crash.
TEST(BrokenScreenClips, EveryScreenOpensOnTheStandInAndCanBeLeft) {
    tp::testing::HeadlessShell shell;
    tp::testing::HeadlessShell::storePlayer("MIAA0001", "Mia", false);
    tp::testing::TempDir empty;
    std::vector<std::string> lines;
    rt::Trace::Sink sink([&lines](const std::string& l) { lines.push_back(l); });
    rt::Trace::addSink(sink);
    // Cached assets are cleared and the directory switched before the shell starts, so no screen
    // finds a clip loaded earlier.
    rt::Assets::clear();
    rt::Assets::setDirectory(empty.path());
    shell.startShell();
    platform::UserManager::instance().currentUser = platform::UserManager::instance().list().front();
    for (int scene : {SceneManager::SCENE_USER_LIST, SceneManager::SCENE_ACTIVATE, SceneManager::SCENE_HEADPHONE,
                      SceneManager::SCENE_GAME, SceneManager::SCENE_USER_LIST}) {
        SCOPED_TRACE(scene);
        // Emptied on each pass, so the lines checked below come from this screen and not from the
        // one before.
        lines.clear();
        SceneManager::changeScene(scene);
        ASSERT_TRUE(SceneManager::currentScene());
        shell.runMs(2000);
        if (scene != SceneManager::SCENE_GAME) {
            EXPECT_FALSE(lines.empty()) << "a trace line tells what is missing";
        }
        shell.tap(512, 384);
        shell.runMs(100);
    }
    // The add-player screen still validates on its stand-in.
    SceneManager::changeScene(SceneManager::SCENE_ACTIVATE);
    auto activate = std::dynamic_pointer_cast<platform::ActivateScene>(SceneManager::currentScene());
    ASSERT_TRUE(activate);
    EXPECT_EQ(activate->code(), "");
    // Called directly, since the tests can't count on a clip to tap here. The empty code still
    // brings up a popup.
    activate->validate();
    EXPECT_TRUE(platform::PopupManager::isShow());
    rt::Trace::removeSink(sink);
}
