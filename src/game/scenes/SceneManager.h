/*
 * Declares the static front through which the rest of the game reaches the current scene. The
 * fields are stateless accessors onto a State record, so the same calls act on different scenes
 * when the context differs. init has to come first, as it supplies the layer that scenes are added
 * to.
 */
#pragma once

#include <cstdint>

#include "frameworks/core/ContextField.h"
#include "game/scenes/BaseScene.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"

namespace game {

// The game's scenes in the platform's game layer; one at a time. Wholly static, its state in
// the current context.
class SceneManager {
public:
    static constexpr std::int32_t SCENE_TITLE = 0;
    static constexpr std::int32_t SCENE_GAME = 1;
    static constexpr std::int32_t SCENE_SCORE = 2;

    SceneManager() = delete;

    static void init(const rt::StagePtr& stage);
    static void changeScene(std::int32_t scene);
    static void release();
    static void update(double elapsed);
    static void startLevel();
    static void pause();
    static void resume();
    static void resize();
    static void onBack();

    // Refers to the live field, so it changes with the next scene change; copy the pointer to hold
    // on to a scene.
    static const BaseScenePtr& currentScene() { return _currentScene.ref(); }
    static const rt::SpritePtr& contentLayer() { return _contentLayer.ref(); }

private:
    static void releaseCurrentScene();

    struct State {
        BaseScenePtr _currentScene;
        rt::StagePtr _stage;
        rt::SpritePtr _contentLayer;
    };
    static constexpr fw::ContextField<State, &State::_currentScene> _currentScene{};
    static constexpr fw::ContextField<State, &State::_stage> _stage{};
    static constexpr fw::ContextField<State, &State::_contentLayer> _contentLayer{};
};

}  // namespace game
