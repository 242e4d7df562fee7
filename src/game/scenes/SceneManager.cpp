/*
 * Keeps one scene current and forwards the frame tick, level start, resize, pause, resume and back
 * to it. A change runs in a fixed order: the old scene is released and taken off its parent, then
 * the new one is stored, added to the content layer and initialised. With no current scene the
 * forwarded calls do nothing.
 */
#include "game/scenes/SceneManager.h"

#include <string>

#include "game/scenes/GamePlayScene.h"
#include "game/scenes/TitleScene.h"
#include "platform/GameServices.h"
#include "runtime/core/Trace.h"

namespace game {

void SceneManager::init(const rt::StagePtr& stage) {
    rt::Trace::write("SceneManager::init");
    // Both fields are set before changeScene, which adds the first scene to the content layer.
    _stage = stage;
    _contentLayer = platform::Platform::gameLayer;
    changeScene(SCENE_GAME);
}

void SceneManager::changeScene(std::int32_t scene) {
    rt::Trace::write("SceneManager::changeScene " + std::to_string(scene));
    releaseCurrentScene();
    BaseScenePtr next;
    if (scene == SCENE_TITLE)
        next = std::make_shared<TitleScene>();
    else if (scene == SCENE_GAME)
        next = std::make_shared<GamePlayScene>();
    // A number with no branch above leaves no current scene, since the old one is already gone.
    if (!next) return;
    // Stored and added to the layer before init, so code run from init already finds it current.
    _currentScene = next;
    if (_contentLayer) _contentLayer->addChild(next);
    next->init();
}

void SceneManager::releaseCurrentScene() {
    if (!_currentScene) return;
    rt::Trace::write("SceneManager::releaseCurrentScene");
    // Taken out first, so that a release reached again from inside the scene finds none.
    BaseScenePtr scene = std::move(_currentScene.ref());
    _currentScene = nullptr;
    scene->release();
    if (auto* p = scene->parent()) p->removeChild(scene);
}

void SceneManager::release() {
    rt::Trace::write("SceneManager::release");
    releaseCurrentScene();
}

void SceneManager::update(double elapsed) {
    // The local copy keeps the scene alive if its own update changes scenes; the calls below do
    // the same.
    if (BaseScenePtr s = _currentScene) s->update(elapsed);
}

void SceneManager::startLevel() {
    if (BaseScenePtr s = _currentScene) s->startLevel();
}

void SceneManager::resize() {
    if (BaseScenePtr s = _currentScene) s->resize();
}

void SceneManager::pause() {
    if (BaseScenePtr s = _currentScene) s->pause();
}

void SceneManager::resume() {
    if (BaseScenePtr s = _currentScene) s->resume();
}

void SceneManager::onBack() {
    if (BaseScenePtr s = _currentScene) s->onBack();
}

}  // namespace game
