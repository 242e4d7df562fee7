/*
 * Builds the scrolling list of players and reacts to taps on it. The constructor sets up the list
 * widget; draw() turns the players of UserManager into row data, whose index is the player's
 * position in that list. A tapped row hands its index back to onTapUser(), which makes that player
 * current and moves on to sign-in or code entry. Rows are a snapshot, so draw() must run again
 * after the players change.
 */
#include "platform/ui/ListMenu.h"

#include <vector>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/ui/UIKind.h"
#include "platform/Platform.h"
#include "platform/data/UserManager.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "platform/server/ServerHelper.h"
#include "platform/ui/UserListHeader.h"
#include "platform/ui/UserListItem.h"

namespace platform {

namespace {

const fw::UIKind& itemKind() {
    // The static reference makes registration happen once, on the first call; later calls reuse
    // the same kind.
    static const fw::UIKind& kind = fw::UIKind::registerKind<UserListItem>("UserListItem");
    return kind;
}
const fw::UIKind& headerKind() {
    static const fw::UIKind& kind = fw::UIKind::registerKind<UserListHeader>("UserListHeader");
    return kind;
}

}  // namespace

ListMenu::ListMenu(rt::DisplayObjectContainer* parent) : fw::UIManager(parent, Platform::uiDispatcher.get(), true) {
    _list = fw::UIList::create();
    _list->anchor.top = LIST_TOP;
    _list->anchor.left = LIST_LEFT;
    _list->setWidth(LIST_WIDTH);
    _list->setHeight(LIST_HEIGHT);
    _list->itemSpacing = ROW_SPACING;
    push(_list);
}

std::shared_ptr<ListMenu> ListMenu::create(rt::DisplayObjectContainer* parent) {
    return std::make_shared<ListMenu>(parent);
}

void ListMenu::draw() {
    // Values shared by the rows. Each player row below overrides class and transparency, while the
    // height, the anchors and the tap handler come from here.
    _list->setDefaultItemData({{"class", headerKind()},
                               {"anchorLeft", 0},
                               {"anchorRight", 0},
                               {"height", ROW_HEIGHT},
                               {"transparency", 0},
                               {"onTapUser", fw::UIIndexHandler::bind(this, &ListMenu::onTapUser)}});
    const auto& users = UserManager::instance().list();
    std::vector<fw::UIData> rows;
    rows.reserve(users.size());
    for (std::size_t i = 0; i < users.size(); ++i) {
        const auto& u = users[i];
        // The line flag is false only for the last row: with 3 players, rows 0 and 1 get true and
        // row 2 gets false.
        rows.push_back({{"class", itemKind()},
                        {"transparency", 1},
                        {"captionText", u->name()},
                        {"subtitleText", u->saveCode() ? u->code() : std::string(MASKED_CODE)},
                        {"index", static_cast<int>(i)},
                        {"line", i + 1 < users.size()}});
    }
    _list->setItemData(std::move(rows));
    redraw();
}

void ListMenu::onTapUser(int row) {
    if (PopupManager::isShow()) return;
    auto& users = UserManager::instance();
    // The index dates from the last draw(), so it may no longer fit the list; such a tap is
    // ignored.
    if (row < 0 || static_cast<std::size_t>(row) >= users.list().size()) return;
    users.currentUser = users.list()[static_cast<std::size_t>(row)];
    if (users.currentUser->saveCode())
        ServerHelper::instance().sendCode(users.currentUser);
    else
        SceneManager::changeScene(SceneManager::SCENE_ACTIVATE);
}

}  // namespace platform
