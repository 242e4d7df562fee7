/*
 * Checks what the player list shows and where taps on it lead. The fixture stores three players
 * and then starts the shell, because stored players are what makes the list the first screen. Rows
 * are read from the list's item box, while taps are aimed at positions worked out from the
 * ListMenu constants, so drawing and hit areas are tested apart. With the service closed, a
 * sign-in is followed through to its error popup. The last test does without the fixture and
 * repeats a tap on a stage of twice the design size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frameworks/ui/UIPool.h"
#include "platform/Platform.h"
#include "platform/data/LevelDataManager.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/UserListScene.h"
#include "platform/ui/ListMenu.h"
#include "platform/ui/UserListItem.h"
#include "runtime/net/HttpClient.h"
#include "testing/HeadlessShell.h"

using platform::PopupManager;
using platform::SceneManager;
using platform::UserListItem;
using platform::UserListScene;

namespace {

using tp::testing::catalogueText;

// Three stored players, the second without a remembered code, and the list on screen.
class UserListSceneTest : public ::testing::Test {
protected:
    // The last argument says whether the code is remembered. Lou's is not, which gives the tests a
    // masked row and a player who has to be asked for the code.
    UserListSceneTest() {
        tp::testing::HeadlessShell::storePlayer("MIAA0001", "Mia", true);
        tp::testing::HeadlessShell::storePlayer("LOUU0002", "Lou", false);
        tp::testing::HeadlessShell::storePlayer("NOAA0003", "Noa", true);
        shell.startShell();
        // Null if another scene opened first; the tests assert it before they use it.
        scene = std::dynamic_pointer_cast<UserListScene>(SceneManager::currentScene());
    }
    // Collects the rows in the order of the item box's children and skips children of other types.
    // The tests take the position in the result as the row number.
    std::vector<std::shared_ptr<UserListItem>> rows() const {
        std::vector<std::shared_ptr<UserListItem>> out;
        for (const auto& e : scene->listMenu()->list()->itemBox()->children())
            if (auto r = std::dynamic_pointer_cast<UserListItem>(e)) out.push_back(r);
        return out;
    }
    // Taps the middle of row i, counted from 0. Row 1 lies one row height and one spacing below
    // LIST_TOP, plus half a row. The position is in design units, so it fits only a content layer
    // at scale 1 with no offset.
    void tapRow(int i) {
        using M = platform::ListMenu;
        shell.tap(M::LIST_LEFT + M::LIST_WIDTH / 2,
                  M::LIST_TOP + i * (M::ROW_HEIGHT + M::ROW_SPACING) + M::ROW_HEIGHT / 2);
        shell.runMs(100);
    }

    tp::testing::HeadlessShell shell;
    // Members are constructed before the constructor's body runs, so the service is already closed
    // when the shell starts.
    tp::testing::ClosedServiceScope closedService;
    std::shared_ptr<UserListScene> scene;
};

}  // namespace

TEST_F(UserListSceneTest, RowsShowNamesCodesOrTheirMaskAndSeparators) {
    ASSERT_TRUE(scene) << "players are stored: the list opens first";
    shell.runMs(100);
    const auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    struct Row {
        const char* name;
        const char* code;
        bool line;
    };
    // Only the last row has no separator, and a code that is not remembered shows as eight
    // asterisks.
    const Row expected[] = {{"Mia", "MIAA0001", true}, {"Lou", "********", true}, {"Noa", "NOAA0003", false}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i]->caption->text(), expected[i].name);
        EXPECT_EQ(r[i]->score->text(), expected[i].code);
        EXPECT_EQ(r[i]->line, expected[i].line);
        EXPECT_EQ(r[i]->index, static_cast<int>(i));
        EXPECT_DOUBLE_EQ(r[i]->height(), platform::ListMenu::ROW_HEIGHT);
        EXPECT_DOUBLE_EQ(r[i]->width(), platform::ListMenu::LIST_WIDTH);
        // Each row starts one row height and a gap of 4 below the one before: 0, then ROW_HEIGHT +
        // 4, then twice that.
        EXPECT_DOUBLE_EQ(r[i]->y(), static_cast<double>(i) * (platform::ListMenu::ROW_HEIGHT + 4));
        EXPECT_DOUBLE_EQ(r[i]->caption->size(), 24);
        EXPECT_DOUBLE_EQ(r[i]->score->size(), 36);
    }
    // A separator is all a lined row draws; the last row fills its box.
    EXPECT_LT(r[0]->graphics().bounds().height, 4);
    EXPECT_DOUBLE_EQ(r[2]->graphics().bounds().height, platform::ListMenu::ROW_HEIGHT);
    EXPECT_FALSE(scene->clip()->getChildByName("clip_close")->visible());

    // Redrawing recycles the rows through their pool instead of making new ones.
    const auto made = fw::UIElement::createdCount();
    for (int i = 0; i < 3; ++i) scene->resize();
    // The count covers every element made so far, so an equal number after three redraws means
    // that none was constructed.
    EXPECT_EQ(fw::UIElement::createdCount(), made);
    EXPECT_EQ(rows().size(), 3u);

    const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(shell.app->saveSnapshot(dir + "/user_list.png"));
}

TEST_F(UserListSceneTest, TapsSignInOrAskForTheCode) {
    ASSERT_TRUE(scene);
    // A popup on show makes the list deaf.
    PopupManager::showError("busy");
    tapRow(0);
    EXPECT_EQ(platform::UserManager::instance().currentUser, nullptr);
    // Together with the missing current player, this shows that the tap neither chose anyone nor
    // sent a request.
    EXPECT_EQ(rt::HttpClient::shared().pending(), 0u);
    PopupManager::hidePopup();

    // A remembered code signs in at once.
    tapRow(0);
    // The player is set as soon as the row is tapped, before the service has answered.
    ASSERT_TRUE(platform::UserManager::instance().currentUser);
    EXPECT_EQ(platform::UserManager::instance().currentUser->code(), "MIAA0001");
    EXPECT_TRUE(PopupManager::isShow());
    // At most 200 rounds of 20 ms, 4 seconds, for the request to fail. The 100 ms after it let the
    // popup change to the error text.
    for (int i = 0; i < 200 && rt::HttpClient::shared().pending() > 0; ++i) shell.runMs(20);
    shell.runMs(100);
    ASSERT_TRUE(PopupManager::currentPopup());
    EXPECT_EQ(PopupManager::currentPopup()->messageField()->text(), catalogueText("popup", "checkinternet"))
        << "a listed player whose service is unreachable is told to check the connection";
    // A failed sign-in leaves the player on the list.
    EXPECT_EQ(SceneManager::currentScene(), scene);
    // Needed before the next tap, because the list ignores taps under a popup.
    PopupManager::hidePopup();

    // Without one, the code is asked for, the box unticked.
    tapRow(1);
    EXPECT_EQ(platform::UserManager::instance().currentUser->code(), "LOUU0002");
    auto activate = std::dynamic_pointer_cast<platform::ActivateScene>(SceneManager::currentScene());
    ASSERT_TRUE(activate);
    EXPECT_FALSE(activate->remember());
    // The field still holds its hint, so the code of the tapped player is not filled in for them.
    EXPECT_EQ(activate->code(), catalogueText("add_player", "codefieldhint"));
}

TEST_F(UserListSceneTest, AddForgetsTheCurrentPlayerAndOpensTheAddPlayerScreen) {
    ASSERT_TRUE(scene);
    // Sets a player first, so that the null found after the tap shows that adding cleared it.
    platform::UserManager::instance().currentUser = platform::UserManager::instance().list().front();
    shell.tap(*scene->clip()->getChildByName("clip_addPlayer"));
    EXPECT_EQ(platform::UserManager::instance().currentUser, nullptr);
    auto activate = std::dynamic_pointer_cast<platform::ActivateScene>(SceneManager::currentScene());
    ASSERT_TRUE(activate);
    // Ticked here, unlike when the screen is reached from a player without a remembered code.
    EXPECT_TRUE(activate->remember());
    EXPECT_TRUE(activate->closeButton()->visible());
}

// Stands outside the fixture because it needs a shell of its own size. Both players are stored
// without a remembered code, so the tap opens the add-player screen instead of signing in.
TEST(UserListScaled, RowsAnswerTapsWhereTheScaledScreenShowsThem) {
    // Twice the design size: the content layer is scaled by 2.
    tp::testing::HeadlessShell shell(2048, 1536);
    tp::testing::HeadlessShell::storePlayer("MIAA0001", "Mia", false);
    tp::testing::HeadlessShell::storePlayer("LOUU0002", "Lou", false);
    shell.startShell();
    ASSERT_TRUE(std::dynamic_pointer_cast<UserListScene>(SceneManager::currentScene()));
    // Fatal on failure, because the factor 2 in the positions below relies on this scale.
    ASSERT_DOUBLE_EQ(platform::Platform::displayScale, 2);
    using M = platform::ListMenu;
    // The content layer's top left corner on the stage, to which the scaled distances are added.
    const auto origin = SceneManager::contentLayer()->localToGlobal({0, 0});
    const double x = origin.x + 2 * (M::LIST_LEFT + M::LIST_WIDTH / 2);
    // Aims at the second row: one row height and one spacing past the top, plus half a row, all
    // doubled.
    const double y = origin.y + 2 * (M::LIST_TOP + (M::ROW_HEIGHT + M::ROW_SPACING) + M::ROW_HEIGHT / 2);
    shell.tap(x, y);
    shell.runMs(100);
    ASSERT_TRUE(platform::UserManager::instance().currentUser);
    // Getting Lou and not Mia shows that the vertical position was scaled along with the picture.
    EXPECT_EQ(platform::UserManager::instance().currentUser->code(), "LOUU0002");
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::ActivateScene>(SceneManager::currentScene()));
}
