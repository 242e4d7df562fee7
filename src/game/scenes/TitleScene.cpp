/*
 * Draws a red disc, listens for a pointer release on it and then asks SceneManager for the level
 * scene through a next-frame callback.
 */
#include "game/scenes/TitleScene.h"

#include "frameworks/core/Engine.h"
#include "game/scenes/SceneManager.h"

namespace game {

void TitleScene::init() {
    graphics().beginFill(0xFF0000);
    // Centred at (100, 100), so the disc spans 0 to 200 from the scene's origin.
    graphics().drawCircle(RADIUS, RADIUS, RADIUS);
    graphics().endFill();
    addEventListener(rt::PointerEvent::RELEASE, rt::EventDispatcher::Listener::bind(this, &TitleScene::onClick));
    _listening = true;
}

void TitleScene::release() {
    // Returns at once before init or on a second call.
    if (!_listening) return;
    _listening = false;
    removeEventListener(rt::PointerEvent::RELEASE, rt::EventDispatcher::Listener::bind(this, &TitleScene::onClick));
}

void TitleScene::onClick(rt::Event&) {
    // The change releases this scene; it runs after the click has been delivered.
    fw::Engine::addNextFrameCallback([](const rt::Value&) { SceneManager::changeScene(SceneManager::SCENE_GAME); });
}

}  // namespace game
