/*
 * Wires the pause menu's two buttons to static methods, which need no live popup and can therefore
 * hide it as they run. Resume lifts the engine pause and tells the game; quit cancels the game's
 * session, starts the upload and hands on the way back to the player list as a chain of callbacks.
 */
#include "platform/popup/MenuPopup.h"

#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/data/LevelDataManager.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Trace.h"

namespace platform {

// The flag is ignored: the base gets a clip of its own and makes no buttons from flags.
MenuPopup::MenuPopup(std::int32_t) : DefaultPopup(rt::Assets::clip("popupIngameMenu")) {
    const auto& strings = LevelDataManager::sharedManager();
    _resumeBtn = makeButton("clip_continue", strings.getString("popup", "resume"));
    _quitBtn = makeButton("clip_exit", strings.getString("popup", "quit"));
    if (_resumeBtn) _resumeBtn->onClick = &MenuPopup::resume;
    if (_quitBtn) _quitBtn->onClick = &MenuPopup::quit;
}

void MenuPopup::release() {
    DefaultPopup::release();
    if (_resumeBtn) _resumeBtn->release();
    if (_quitBtn) _quitBtn->release();
}

void MenuPopup::resume() {
    fw::Engine::setPause(false);
    PopupManager::hidePopup();
    if (Platform::handler) Platform::handler->unpause();
}

namespace {

void backToPlayerList() {
    Platform::nonFrameBrigo();
    SceneManager::changeScene(SceneManager::SCENE_USER_LIST);
}

// Second link of the chain: the collection cycle receives the scene change as its own callback.
void afterUpload() { Platform::startGCCycle(&backToPlayerList); }

}  // namespace

void MenuPopup::quit() {
    PopupManager::hidePopup();
    fw::Engine::setPause(false);
    Platform::cancelBrigo();
    const auto& log = Platform::dataManager;
    // Without a session there is nothing to cancel or upload, and this method starts no scene
    // change.
    if (!log || !log->session()) return;
    Platform::forEachLogEar([](const char* ear) { Platform::dataManager->cancelGame(ear); },
                            Platform::LOG_CANCEL_FAILED);
    // The session is stopped after the cancel entries are logged and before the data is sent.
    log->stopSession();
    log->sendDataToServer(&afterUpload, false);
}

}  // namespace platform
