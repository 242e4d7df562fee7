#include "platform/scenes/SceneManager.h"

#include <algorithm>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/core/Engine.h"
#include "frameworks/utils/FpsCounter.h"
#include "platform/Platform.h"
#include "platform/data/UserManager.h"
#include "platform/popup/PopupManager.h"
#include "runtime/app/Application.h"
#include "runtime/assets/Assets.h"

#include "platform/brigo/Brigo.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/GameScene.h"
#include "platform/scenes/HeadphoneSetupScene.h"
#include "platform/scenes/UserListScene.h"

namespace platform {

namespace {

using Listener = rt::EventDispatcher::Listener;

// One static object is used for both adding and removing, so reset() takes off the very listener
// that init() put on. The two functions below do the same for theirs.
const Listener& resizeListener() {
    static const Listener l(&SceneManager::onResize);
    return l;
}
const Listener& orientationListener() {
    static const Listener l(&SceneManager::onOrientationChanging);
    return l;
}
const fw::FrameCallback& updateCallback() {
    static const fw::FrameCallback c(&SceneManager::update);
    return c;
}

// A rectangle over (0, 0, w, h) in place of whatever the layer drew before.
void cover(rt::Sprite& layer, double w, double h, std::uint32_t colour, double alpha) {
    // The size is given in unscaled units, so a scale left from an earlier layout is cleared
    // first; layout() sets the new one afterwards where a layer needs it.
    layer.setScaleX(1);
    layer.setScaleY(1);
    auto& g = layer.graphics();
    g.clear();
    g.beginFill(colour, alpha);
    g.drawRect(0, 0, w, h);
    g.endFill();
}

// The backdrop's art reaches past the design area, but only so far, and the layout leaves it at
// the stage's origin at a scale chosen for the design area: a window wider or taller than the art
// reaches would show the bare stage along its edge. The art grows from the origin until it
// reaches both far edges; a stage it already covers keeps the scale it was given.
double coveringScale(const rt::DisplayObject& backdrop, double scale, double sw, double sh) {
    // Measured in the backdrop's own coordinates, so the scale it has now does not enter the
    // result.
    const auto art = backdrop.getBounds(&backdrop);
    const double right = art.x + art.width, bottom = art.y + art.height;
    if (art.width <= 0 || art.height <= 0 || right <= 0 || bottom <= 0) return scale;
    // Art reaching to 1200 x 900 on a 1500 x 900 stage gives 1.25 and 1, so a given scale of 1
    // becomes 1.25.
    return std::max({scale, sw / right, sh / bottom});
}

rt::SpritePtr layerNamed(std::string_view name) {
    auto s = rt::Sprite::create();
    s->setName(name);
    return s;
}

}  // namespace

void SceneManager::registerScene(std::int32_t scene, SceneFactory factory) {
    if (scene < 0 || scene >= SCENE_COUNT) return;
    _factories[static_cast<std::size_t>(scene)] = std::move(factory);
}

void SceneManager::registerShellScenes() {
    // Fills empty slots only, which lets a factory registered before init() win over the shell's
    // own.
    auto fill = [](std::int32_t scene, SceneFactory factory) {
        auto& slot = _factories[static_cast<std::size_t>(scene)];
        if (!slot) slot = std::move(factory);
    };
    fill(SCENE_USER_LIST, [] { return BaseScenePtr(std::make_shared<UserListScene>()); });
    fill(SCENE_ACTIVATE, [] { return BaseScenePtr(std::make_shared<ActivateScene>()); });
    fill(SCENE_HEADPHONE, [] { return BaseScenePtr(std::make_shared<HeadphoneSetupScene>()); });
    fill(SCENE_GAME, [] { return BaseScenePtr(std::make_shared<GameScene>()); });
}

void SceneManager::init(const rt::StagePtr& stage) {
    _stage = stage;
    if (!_stage) return;
    _stage->addEventListener(rt::Event::RESIZE, resizeListener());
    _stage->addEventListener(rt::StageOrientationEvent::ORIENTATION_CHANGING, orientationListener());

    _bg = layerNamed("_bg");
    _bg->addChild(rt::Assets::clip(Platform::orientation == Platform::ORIENTATION_PORTRAIT ? "screenBackgroundPortrait"
                                                                                           : "screenBackground"));
    _contentLayer = layerNamed("_contentLayer");
    _brigoModal = layerNamed("_brigoModal");
    _modalWindow = layerNamed("_modalWindow");
    _popupLayer = layerNamed("_popupLayer");
    _stage->addChild(_bg);
    _stage->addChild(_contentLayer);
    _stage->addChild(_brigoModal);
    _brigo = std::make_shared<Brigo>(_brigoModal);
    _stage->addChild(_brigo);
    _stage->addChild(_modalWindow);
    _stage->addChild(_popupLayer);
    if (Platform::test) {
        _fpsCounter = fw::FpsCounter::create();
        _stage->addChild(_fpsCounter);
    }

    PopupManager::init(_popupLayer, _modalWindow);

    Platform::gameDispatcher = std::make_shared<fw::Dispatcher>();
    Platform::uiDispatcher = std::make_shared<fw::Dispatcher>();
    fw::Engine::addEnterFrameCallback(updateCallback());

    registerShellScenes();
    const auto* app = rt::Application::current();
    const bool codeGiven = app && app->parameters().count("code") > 0;
    changeScene(UserManager::instance().list().empty() || codeGiven ? SCENE_ACTIVATE : SCENE_USER_LIST);

    DISPLAY_WIDE = RES_WIDTH;
    layout();
    if (_stage->fullScreenHeight() > 0)
        DISPLAY_WIDE = _stage->fullScreenWidth() / (_stage->fullScreenHeight() / DISPLAY_NARROW);
}

void SceneManager::changeScene(std::int32_t scene) {
    const std::uint64_t change = ++_changes.ref();
    if (_currentScene) {
        // Forgotten first, so that a change asked for from inside release() is not undone.
        auto old = std::move(_currentScene.ref());
        _currentScene = nullptr;
        old->release();
        if (_contentLayer) _contentLayer->removeChild(old);
    }
    if (_bg) _bg->setVisible(true);
    _isStartGame = false;

    if (scene == SCENE_GAME) {
        if (_bg) _bg->setVisible(false);
        _isStartGame = true;
    }
    BaseScenePtr made;
    if (scene >= 0 && scene < SCENE_COUNT) {
        if (const auto& factory = _factories[static_cast<std::size_t>(scene)]) made = factory();
    }
    // A screen that asked for another while it was being made (a game with nothing left
    // to play ends at once) gives way to it.
    if (made && _changes != change) {
        made->release();
        return;
    }
    if (!made) return;
    _currentScene = made;
    if (_contentLayer) _contentLayer->addChild(made);
    made->init();
}

void SceneManager::pause() {
    if (_brigo) _brigo->pause();
}

void SceneManager::resume() {
    if (_brigo) _brigo->resume();
}

void SceneManager::update(double) {
    if (Platform::gameDispatcher) Platform::gameDispatcher->step();
    if (Platform::uiDispatcher) Platform::uiDispatcher->step();
    if (Platform::test && _fpsCounter) _fpsCounter->update();
}

void SceneManager::onResize(rt::Event&) { layout(); }

void SceneManager::layout() {
    if (!_stage || !_contentLayer) return;
    const double sw = _stage->stageWidth();
    const double sh = _stage->stageHeight();
    if (sw <= 0 || sh <= 0) return;

    // The design area is fitted whole into the window and centred; the display area is the
    // whole window in design units, so what is anchored to its edges reaches them at any shape.
    const double scale = std::min(sw / RES_WIDTH, sh / RES_HEIGHT);
    const double dw = sw / scale, dh = sh / scale;
    const double x = (sw - RES_WIDTH * scale) / 2, y = (sh - RES_HEIGHT * scale) / 2;
    Platform::displayWidth = dw;
    Platform::displayHeight = dh;
    Platform::displayScale = scale;

    cover(*_brigoModal, sw, sh, 0x000000, 0);
    _brigoModal->setVisible(false);
    cover(*_modalWindow, sw, sh, 0x000000, 0.7);
    for (auto* layer : {_contentLayer.ref().get(), _popupLayer.ref().get()}) {
        cover(*layer, dw, dh, 0x000000, 0);
        // The hit area lies over the window, not over the design area inside it.
        layer->graphics().clear();
        layer->graphics().beginFill(0x000000, 0);
        layer->graphics().drawRect(-x / scale, -y / scale, dw, dh);
        layer->graphics().endFill();
        layer->setScaleX(scale);
        layer->setScaleY(scale);
        layer->setPosition(x, y);
    }

    double bgScale = 1;
    if (sw / RES_WIDTH < sh / RES_HEIGHT)
        bgScale = _stage->fullScreenWidth() > _stage->fullScreenHeight() ? sh / RES_HEIGHT : scale;
    if (_brigo) {
        // The guide keeps its place against the window's bottom edge (standing on it, or out of
        // sight below it) whichever side limits the scale.
        _brigo->setY(_brigo->y() + sh - _laidOutHeight);
        _brigo->setHorizonalPosition();
        _brigo->setScaleX(scale);
        _brigo->setScaleY(scale);
    }
    bgScale = coveringScale(*_bg, bgScale, sw, sh);
    _bg->setScaleX(bgScale);
    _bg->setScaleY(bgScale);

    _laidOutHeight = sh;

    if (_currentScene) _currentScene->resize();
}

// Works by refusal, so a name not listed passes. An unknown orientation is accepted for portrait
// and refused otherwise.
bool SceneManager::acceptsOrientation(std::int32_t platformOrientation, std::string_view device) {
    using O = rt::StageOrientationEvent;
    if (platformOrientation == Platform::ORIENTATION_PORTRAIT)
        return device != O::ROTATED_LEFT && device != O::ROTATED_RIGHT;
    return device != O::DEFAULT && device != O::UPSIDE_DOWN && device != O::UNKNOWN;
}

void SceneManager::onOrientationChanging(rt::Event& e) {
    // Listeners that come later for this event do not see it; preventDefault() below is what turns
    // the rotation down.
    e.stopImmediatePropagation();
    const auto* ev = e.as<rt::StageOrientationEvent>();
    if (ev && !acceptsOrientation(Platform::orientation, ev->afterOrientation)) e.preventDefault();
}

SceneManager::State::~State() {
    if (_currentScene) {
        auto old = std::move(_currentScene);
        _currentScene.reset();
        old->release();
        old->removeFromParent();
    }
    fw::Context::current().release<PopupManager::State>();
    if (_stage) {
        _stage->removeEventListener(rt::Event::RESIZE, resizeListener());
        _stage->removeEventListener(rt::StageOrientationEvent::ORIENTATION_CHANGING, orientationListener());
    }
    fw::Engine::removeEnterFrameCallback(updateCallback());
    if (_brigo) {
        _brigo->release();
        _brigo->removeFromParent();
    }
    for (auto* layer :
         {&this->_bg, &this->_contentLayer, &this->_brigoModal, &this->_modalWindow, &this->_popupLayer}) {
        if (*layer) (*layer)->removeFromParent();
    }
    if (_fpsCounter) _fpsCounter->removeFromParent();
    if (auto* platform = fw::Context::current().find<Platform::State>()) {
        platform->gameDispatcher.reset();
        platform->uiDispatcher.reset();
    }
}

}  // namespace platform
