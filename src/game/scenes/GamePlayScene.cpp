/*
 * Builds the playing screen, runs its levels and takes it down again. init creates the layers,
 * managers and panels and shows the title; a click on it leads to startLevel, which picks the
 * level data, makes a tutorial or normal game and wires its callbacks to the panels. The game
 * itself begins only after the cage introduction, through onIntroduced. Each frame update drives
 * the stack and then the game, and endLevel sends the result. _built guards resize, startLevel and
 * release, which do nothing until init has got past its level checks.
 */
#include "game/scenes/GamePlayScene.h"

#include <algorithm>
#include <cmath>

#include "frameworks/core/Engine.h"
#include "game/Const.h"
#include "game/animals/AnimalManager.h"
#include "game/data/LevelDataManager.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/GamePlay.h"
#include "game/gameplay/NormalGamePlay.h"
#include "game/gameplay/ScrollManager.h"
#include "game/gameplay/StackingManager.h"
#include "game/gameplay/TutorialGamePlay.h"
#include "game/sounds/ImportSounds.h"
#include "game/ui/FloatingScorePanel.h"
#include "game/ui/PopupHelper.h"
#include "platform/GameServices.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Trace.h"

namespace game {

namespace {

using platform::Platform;

// The platform's game dispatcher is preferred; the engine's own one stands in when the platform
// has none.
fw::Dispatcher& gameDispatcher() {
    return Platform::gameDispatcher ? *Platform::gameDispatcher : fw::Engine::dispatcher();
}

}  // namespace

GamePlayScene::GamePlayScene() = default;

GamePlayScene::~GamePlayScene() { release(); }

// Both early returns leave _built false and the managers null, so a scene without a level to show
// can still be resized, updated and released without effect.
void GamePlayScene::init() {
    auto user = platform::Platform::currentUser();
    _score = user ? user->score() : 0;
    const std::int32_t level = Platform::getLevel();
    if (LevelDataManager::isFinishAllLevel(level)) {
        rt::Trace::write("GamePlayScene::init - all levels finished");
        Platform::endOfGame();
        return;
    }
    _levelData = LevelDataManager::getLevelData(level);
    if (!_levelData) {
        rt::Trace::write("Cannot find LevelData");
        return;
    }
    // Set before anything is built because the resize call at the end of init returns at once
    // without it, and release would leave the objects in place.
    _built = true;
    const double w = Const::WORLD_WIDTH, h = Const::WORLD_HEIGHT;
    _background = rt::Assets::clip("BackGround");
    _world = rt::Sprite::create();
    _lowerUiLayer = rt::Sprite::create();
    _stackLayer = rt::Sprite::create();
    _cageLayer = rt::Sprite::create();
    _uiLayer = rt::Sprite::create();
    addChild(_world);
    _world->addChild(_background);
    _world->addChild(_lowerUiLayer);
    _world->addChild(_stackLayer);
    _world->addChild(_cageLayer);
    addChild(_uiLayer);

    _animalManager = std::make_unique<AnimalManager>();
    _animalManager->initAnimals(_levelData.get());
    // The stacking manager refers to the animal manager, and the cage manager below takes a raw
    // pointer to the stacking manager, so they are created in this order.
    _stackingManager =
        std::make_unique<StackingManager>(_stackLayer, *_animalManager, *_levelData, gameDispatcher(), w, h);
    _cageManager = std::make_unique<CageManager>(_cageLayer, _stackingManager.get(), w, h);
    _cageManager->brigoTalkHidden = [](const rt::Sound& s) { Platform::brigoTalkHidden(s); };
    _cageManager->cancelBrigoSound = [] { Platform::cancelBrigoSound(); };
    _scrollManager = std::make_unique<ScrollManager>(_stackLayer, _background, w, h);
    _scrollManager->onMoveStackLayer = [this](double dy) {
        // The check matters while the scene is taken down: release clears the stacking manager
        // before the scroll manager that owns this callback.
        if (_stackingManager) _stackingManager->stackLayerMoved(dy);
    };
    PopupHelper::instance().init(_uiLayer);
    _doublePanel = std::make_shared<DoublePanel>();
    _progressBar = std::make_shared<ProgressBar>();
    _scorePanel = std::make_shared<ScorePanel>(static_cast<std::int32_t>(_score));
    _lowerUiLayer->addChild(_doublePanel);
    _lowerUiLayer->addChild(_progressBar);
    _lowerUiLayer->addChild(_scorePanel);

    _titleClip = rt::Assets::clip("TitleScreen");
    if (auto txt = _titleClip->getChild<rt::MovieClip>("clip_panel_txt")) txt->gotoAndStop(1);
    _titleClip->setPosition(w * 0.5, h * 0.5);
    addChild(_titleClip);
    _titleButton = std::make_shared<platform::SimpleButton>(_titleClip);
    _titleButton->onClick = [this] { onTitleClick(); };

    // Comes after the managers and panels exist, since resize uses the managers without checking
    // them and measures the panels for the HUD area.
    resize();
    _scrollManager->reposMap(_stackingManager->getTowerHeight());
}

void GamePlayScene::resize() {
    if (!_built) return;
    // The scene's origin is the design area's, which the shell centres in the window; the
    // window around it, in the same units, is the display area.
    const double w = Const::WORLD_WIDTH, h = Const::WORLD_HEIGHT;
    // The display is never taken as smaller than the design area, so left is zero or negative.
    // With a 1000 by 700 design in a 1200 by 900 window, left is -100, right 1100, shift 100 and
    // top -200. The world sits at y 100, so top, in world units, lands at -100 in the scene, the
    // window's upper edge.
    const double dw = std::max<double>(Platform::displayWidth, w), dh = std::max<double>(Platform::displayHeight, h);
    const double left = (w - dw) / 2, right = left + dw;
    // The world stands on the window's bottom edge; a taller window shows more sky above it.
    const double shift = (dh - h) / 2, top = h - dh;
    _world->setY(shift);
    _scrollManager->setVisibleFrame(left, top, dw, dh);
    _cageManager->setBandSpan(left, right);
    // The panels keep their place against the window's top right-hand corner.
    _lowerUiLayer->setPosition(right - w, top);
    // The union of the panels' bounds is measured in _world, the parent of the stack layer, as
    // setHudArea expects. It must follow the move of _lowerUiLayer above, or the stars would avoid
    // the panels' old place.
    rt::Rectangle hud;
    for (const rt::DisplayObject* panel : {static_cast<const rt::DisplayObject*>(_scorePanel.get()),
                                           static_cast<const rt::DisplayObject*>(_doublePanel.get()),
                                           static_cast<const rt::DisplayObject*>(_progressBar.get())})
        if (panel) hud = hud.unite(panel->getBounds(_world.get()));
    _stackingManager->setHudArea(hud);
}

void GamePlayScene::onTitleClick() {
    // The level starts after the click has been delivered to the button.
    fw::Engine::addNextFrameCallback([this](const rt::Value&) { startLevel(); });
    if (_titleButton) _titleButton->setVisible(false);
}

void GamePlayScene::startLevel() {
    if (!_built) return;
    if (_titleButton) _titleButton->setVisible(false);
    auto user = platform::Platform::currentUser();
    std::unique_ptr<LevelData> data;
    // Looks for the first level the child is old enough for. With a minAge of 6 and a user of 5,
    // the user's level is raised by one, the skip is counted and the level is read again. Without
    // a user no age test is made. The loop leaves the method when the levels are finished or have
    // no data.
    for (;;) {
        const std::int32_t level = Platform::getLevel();
        if (LevelDataManager::isFinishAllLevel(level)) {
            Platform::endOfGame();
            return;
        }
        data = LevelDataManager::getLevelData(level);
        if (!data) return;
        if (user && user->ageYears() < data->minAge) {
            user->setLevel(user->level() + 1);
            ++LevelDataManager::numLevelsSkipped;
            continue;
        }
        break;
    }
    _levelData = std::move(data);
    ImportSounds::load(_levelData->animals);

    // init did this for the level current at that time; the loop above may have settled on
    // another, so the animals are set up again before the cage and the stack use them.
    _animalManager->initAnimals(_levelData.get());
    _cageManager->updateAnimal(*_animalManager, *_levelData);
    _stackingManager->startNewLevel(*_levelData);

    // The previous game is released while the managers it points to still exist, and before the
    // new one takes its place.
    if (_gamePlay) _gamePlay->release();
    _gamePlay.reset();
    if (_levelData->level == 0)
        _gamePlay = std::make_unique<TutorialGamePlay>(_cageManager.get(), _stackingManager.get(), _scrollManager.get(),
                                                       _animalManager.get());
    else
        _gamePlay = std::make_unique<NormalGamePlay>(_cageManager.get(), _stackingManager.get(), _scrollManager.get());

    // The callbacks are in place before introduce runs, because that may lead straight to the
    // game's start.
    _gamePlay->endLevelCallBack = [this](double score, const std::string& d) { endLevel(score, d); };
    _gamePlay->onUpdateDouble = [this](std::int32_t count) { _doublePanel->update(count); };
    _gamePlay->onUpdateProgress = [this](double position) {
        // The cast drops the fraction, so a position of 3.7 shows as 3. The hourglass follows the
        // session's elapsed share, not this position.
        _progressBar->update(static_cast<double>(static_cast<std::int32_t>(position)));
        drainHourglass(platform::Platform::sessionElapsed());
    };
    _gamePlay->onUpdateScore = [this](std::int32_t points) {
        _scorePanel->update(points);
        // The panel keeps the running score, and the copy in _score is what endLevel sends.
        _score = _scorePanel->score();
    };
    _gamePlay->onFloatingScore = [this](const std::string& text, double x, double y, bool ignoreStackLayer) {
        // Window pixels differ from the layer's own units on any window but the design size.
        const rt::Point at =
            _uiLayer->globalToLocal(ignoreStackLayer ? rt::Point{x, y} : _stackLayer->localToGlobal({x, y}));
        FloatingScorePanel::create(*_uiLayer, text, at.x, at.y);
    };
    _progressBar->init(_levelData->totalPassCount, _levelData->totalDoubleCount);
    _doublePanel->update(0);

    auto& log = Platform::dataManager;
    if (log && log->session()) {
        try {
            log->startGame(Platform::gameCode(), platform::DataManager::EAR_LEFT);
            log->startGame(Platform::gameCode(), platform::DataManager::EAR_RIGHT);
        } catch (const std::exception& e) {
            rt::Trace::write(std::string("GamePlayScene::startLevel: ") + e.what());
        }
    }
    introduce();
}

// Levels 1 and 2 have their own spoken line and higher ones share the third; level 0, or a level
// with nothing to introduce, has none. The cage introduction is handed to brigoTalk as its
// callback when there is a line and a Brigo to speak it, and otherwise runs at once. Its end calls
// onIntroduced.
void GamePlayScene::introduce() {
    _newAnimalsLine.clear();
    if (_cageManager->introduceCount() > 0 && _levelData->level > 0)
        _newAnimalsLine = _levelData->level == 1   ? "SndNewAnimalsLevel1"
                          : _levelData->level == 2 ? "SndNewAnimalsLevel2"
                                                   : "SndNewAnimalsLevel3";
    auto go = [this] { _cageManager->showIntroduce([this] { onIntroduced(); }); };
    if (_newAnimalsLine.empty() || !platform::Platform::hasBrigo())
        go();
    else
        Platform::brigoTalk(rt::Assets::sound(_newAnimalsLine), true, go);
}

void GamePlayScene::onIntroduced() {
    if (_gamePlay && _levelData) _gamePlay->startLevel(*_levelData);
}

// The score passed in is not used; _score is sent instead. Asking about level + 1 tells whether
// this was the last one: after level 4 it asks whether 5 is past the end. Nothing is sent for a
// level without data.
void GamePlayScene::endLevel(double, const std::string& data) {
    rt::Trace::write("gamePlayScene::endLevel");
    const std::int32_t level = Platform::getLevel();
    if (!LevelDataManager::getLevelData(level)) return;
    Platform::sendData(level, _score, nullptr, data, LevelDataManager::isFinishAllLevel(level + 1));
}

// Maps a share of time to frames 1 to 5 by rounding up: 0.5 gives 2.5 and so frame 3, and 1 gives
// frame 5. Zero would give frame 0, so it is raised to 1.
void GamePlayScene::drainHourglass(double amount) {
    if (!_progressBar || !_progressBar->hourglass()) return;
    amount = std::clamp(amount, 0.0, 1.0);
    const int frame = std::max(1, static_cast<int>(std::ceil(amount * 5)));
    _progressBar->hourglass()->gotoAndStop(frame);
}

void GamePlayScene::update(double elapsed) {
    if (_stackingManager) _stackingManager->update(elapsed);
    if (_gamePlay) _gamePlay->update(elapsed);
}

void GamePlayScene::pause() {
    if (_cageManager) _cageManager->pauseSounds();
    if (_gamePlay) _gamePlay->pauseSounds();
}

void GamePlayScene::resume() {
    if (_cageManager) _cageManager->resumeSounds();
    if (_gamePlay) _gamePlay->resumeSounds();
}

// The game goes first because it holds raw pointers to the managers. The managers are all released
// before any is destroyed, and the cage manager is destroyed before the stacking manager it points
// to. Clearing _built at the start makes a second call, such as the destructor's, return at once.
void GamePlayScene::release() {
    if (!_built) return;
    _built = false;
    if (_gamePlay) _gamePlay->release();
    _gamePlay.reset();
    for (auto* panel :
         {static_cast<rt::DisplayObject*>(_doublePanel.get()), static_cast<rt::DisplayObject*>(_progressBar.get()),
          static_cast<rt::DisplayObject*>(_scorePanel.get())})
        if (panel && panel->parent()) panel->parent()->removeChild(panel->shared_from_this());
    if (_doublePanel) _doublePanel->release();
    if (_progressBar) _progressBar->release();
    if (_scorePanel) _scorePanel->release();
    if (_titleButton) _titleButton->release();
    if (_titleClip && _titleClip->parent()) removeChild(_titleClip);
    if (_cageManager) _cageManager->release();
    if (_stackingManager) _stackingManager->release();
    if (_scrollManager) _scrollManager->release();
    if (_animalManager) _animalManager->release();
    _cageManager.reset();
    _stackingManager.reset();
    _scrollManager.reset();
    _animalManager.reset();
    // A layer is removed only while it is still a child of the expected parent, so one that is
    // missing or has been moved elsewhere is passed over.
    for (const auto& layer : {rt::DisplayObjectPtr(_background), rt::DisplayObjectPtr(_lowerUiLayer),
                              rt::DisplayObjectPtr(_stackLayer), rt::DisplayObjectPtr(_cageLayer)})
        if (layer && _world && layer->parent() == _world.get()) _world->removeChild(layer);
    for (const auto& layer : {rt::DisplayObjectPtr(_world), rt::DisplayObjectPtr(_uiLayer)})
        if (layer && layer->parent() == this) removeChild(layer);
}

}  // namespace game
