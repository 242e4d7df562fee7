/*
 * Hosts the shared game layer and ties the game's life to the scene's. The constructor prepares
 * the user code and session before it starts the game; release() clears the code, ends the game
 * and gives the layer back.
 */
#include "platform/scenes/GameScene.h"

#include "platform/Platform.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/session/SessionManager.h"

namespace platform {

GameScene::GameScene() {
    // Left set from an earlier session, this would keep onBack() from opening the menu.
    Platform::sessionHasFinished = false;
    if (Platform::gameLayer) addChild(Platform::gameLayer);
    const auto& user = UserManager::instance().currentUser;
    DataBaseManager::setUserCode(user ? user->code() : "");
    SessionManager::instance().checkSession(user);
    if (Platform::handler) Platform::handler->startGame();
}

void GameScene::onBack() {
    // After the day's end the way back to the player list is already under way.
    if (_released || Platform::sessionHasFinished || !Platform::handler) return;
    Platform::showMenu();
}

void GameScene::resize() {
    if (!_released && Platform::handler) Platform::handler->resize();
}

void GameScene::release() {
    // A second release must not end the game again.
    if (_released) return;
    _released = true;
    DataBaseManager::setUserCode("");
    if (Platform::handler) Platform::handler->endGame();
    if (Platform::gameLayer && Platform::gameLayer->parent() == this) removeChild(Platform::gameLayer);
}

}  // namespace platform
