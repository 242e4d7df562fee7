#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "frameworks/core/ContextField.h"
#include "platform/scenes/BaseScene.h"
#include "runtime/core/Function.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "runtime/events/Event.h"

namespace fw {
class FpsCounter;
}

namespace platform {

class Brigo;

// The shell's screen manager: the stage's layers, the four screens, the per-frame step of
// the shell's two dispatchers, and the layout of the 1024 x 768 design for any stage size
// and orientation, published through Platform's display metrics. Wholly static; its state
// belongs to the current context, whose end releases the screen and takes the layers off
// the stage.
//
// The design area is fitted whole into the window and centred; Platform's displayWidth and
// displayHeight are then the whole window in design units (at least 1024 x 768), whose top
// left lies at (-getContentXFromScreen(), -getContentYFromScreen()) in the content layer.
//
// Screens are made by factories registered per screen number, so that the manager does not
// depend on the screens; the shell's own screens are registered by init unless a factory
// for that number was registered before.
class SceneManager {
public:
    SceneManager() = delete;

    static constexpr std::int32_t SCENE_USER_LIST = 0;
    static constexpr std::int32_t SCENE_ACTIVATE = 1;
    static constexpr std::int32_t SCENE_HEADPHONE = 2;
    static constexpr std::int32_t SCENE_GAME = 3;
    static constexpr int SCENE_COUNT = 4;

    static constexpr double RES_WIDTH = 1024;
    static constexpr double RES_HEIGHT = 768;
    static constexpr double DISPLAY_NARROW = 768;

    using SceneFactory = rt::Function<BaseScenePtr()>;
    // Replaces the factory of that screen number; an unset one makes no screen.
    static void registerScene(std::int32_t scene, SceneFactory factory);

    static void init(const rt::StagePtr& stage);
    static void changeScene(std::int32_t scene);
    // The guide character's pause and resume, for the application's background.
    static void pause();
    static void resume();

    static const rt::SpritePtr& contentLayer() { return _contentLayer.ref(); }
    static const std::shared_ptr<Brigo>& brigo() { return _brigo.ref(); }
    static bool isStartGame() { return _isStartGame; }
    static const BaseScenePtr& currentScene() { return _currentScene.ref(); }

    // The other layers, for the popups, the guide character and tests.
    static const rt::SpritePtr& background() { return _bg.ref(); }
    static const rt::SpritePtr& brigoModal() { return _brigoModal.ref(); }
    static const rt::SpritePtr& modalWindow() { return _modalWindow.ref(); }
    static const rt::SpritePtr& popupLayer() { return _popupLayer.ref(); }
    static const std::shared_ptr<fw::FpsCounter>& fpsCounter() { return _fpsCounter.ref(); }

    // Lays out for the stage's current size (as on a resize).
    static void layout();
    // The orientation a platform of the given kind takes ("default", "rotatedLeft", ...).
    static bool acceptsOrientation(std::int32_t platformOrientation, std::string_view deviceOrientation);

    // What the runtime calls.
    static void onResize(rt::Event& e);
    static void onOrientationChanging(rt::Event& e);
    static void update(double elapsed);

private:
    static void registerShellScenes();

public:
    // What the statics below hold, one per context.
    struct State {
        State() = default;
        State(const State&) = delete;
        ~State();
        rt::StagePtr _stage;
        rt::SpritePtr _bg;
        rt::SpritePtr _contentLayer;
        rt::SpritePtr _brigoModal;
        std::shared_ptr<Brigo> _brigo;
        rt::SpritePtr _modalWindow;
        rt::SpritePtr _popupLayer;
        std::shared_ptr<fw::FpsCounter> _fpsCounter;
        BaseScenePtr _currentScene;
        bool _isStartGame = false;
        std::array<SceneFactory, SCENE_COUNT> _factories;
        std::uint64_t _changes = 0;
        double DISPLAY_WIDE = 1024;
        // The stage height of the last layout, against which the guide is placed.
        double _laidOutHeight = 0;
    };

private:
    template <auto M>
    using Field = fw::ContextField<State, M>;
    static constexpr Field<&State::_stage> _stage{};
    static constexpr Field<&State::_bg> _bg{};
    static constexpr Field<&State::_contentLayer> _contentLayer{};
    static constexpr Field<&State::_brigoModal> _brigoModal{};
    static constexpr Field<&State::_brigo> _brigo{};
    static constexpr Field<&State::_modalWindow> _modalWindow{};
    static constexpr Field<&State::_popupLayer> _popupLayer{};
    static constexpr Field<&State::_fpsCounter> _fpsCounter{};
    static constexpr Field<&State::_currentScene> _currentScene{};
    static constexpr Field<&State::_isStartGame> _isStartGame{};
    static constexpr Field<&State::_factories> _factories{};
    static constexpr Field<&State::_changes> _changes{};
    static constexpr Field<&State::_laidOutHeight> _laidOutHeight{};

public:
    // The full screen's long side in units of a height of 768; set after the first layout. The
    // layout itself takes the window's own shape.
    static constexpr Field<&State::DISPLAY_WIDE> DISPLAY_WIDE{};
};

}  // namespace platform
