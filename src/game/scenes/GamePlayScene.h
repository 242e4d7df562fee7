#pragma once

#include <memory>
#include <string>

#include "frameworks/core/Dispatcher.h"
#include "game/data/LevelData.h"
#include "game/scenes/BaseScene.h"
#include "game/ui/DoublePanel.h"
#include "game/ui/ProgressBar.h"
#include "game/ui/ScorePanel.h"
#include "runtime/display/MovieClip.h"

namespace platform {
class SimpleButton;
}

namespace game {

// Forward declarations are enough for the unique_ptr members as long as the constructor and
// destructor are defined where these types are complete.
class AnimalManager;
class CageManager;
class GamePlay;
class ScrollManager;
class StackingManager;

// The level scene: the tower world, the cage, the panels and the play rules of the current
// level, with the title panel the child taps to begin.
class GamePlayScene : public BaseScene {
public:
    GamePlayScene();
    ~GamePlayScene() override;

    void init() override;
    void startLevel() override;
    // Lays the frame out for the window: the world on its bottom edge, the background, the
    // cage's band and the panels reaching its edges.
    void resize() override;
    void endLevel(double score, const std::string& data);
    void update(double elapsed) override;
    void pause() override;
    void resume() override;
    void release() override;
    void drainHourglass(double amount);

    // --- for the automatic player and tests ---
    GamePlay* gamePlay() const { return _gamePlay.get(); }
    const rt::SpritePtr& stackLayer() const { return _stackLayer; }
    const rt::SpritePtr& cageLayer() const { return _cageLayer; }
    const rt::SpritePtr& uiLayer() const { return _uiLayer; }
    const rt::MovieClipPtr& background() const { return _background; }
    CageManager* cageManager() const { return _cageManager.get(); }
    StackingManager* stackingManager() const { return _stackingManager.get(); }
    AnimalManager* animalManager() const { return _animalManager.get(); }
    const std::shared_ptr<platform::SimpleButton>& titleButton() const { return _titleButton; }
    const rt::MovieClipPtr& titleClip() const { return _titleClip; }
    const ProgressBarPtr& progressBar() const { return _progressBar; }
    const ScorePanelPtr& scorePanel() const { return _scorePanel; }
    const DoublePanelPtr& doublePanel() const { return _doublePanel; }
    const LevelData* levelData() const { return _levelData.get(); }
    double score() const { return _score; }
    // The guide's line before the introduction of new animals, "" when none (for tests).
    const std::string& lastNewAnimalsLine() const { return _newAnimalsLine; }

private:
    void onTitleClick();
    void introduce();
    void onIntroduced();

    rt::MovieClipPtr _background;
    // The background, the panels, the stack and the cage, placed together on the window.
    rt::SpritePtr _world;
    rt::SpritePtr _lowerUiLayer, _stackLayer, _cageLayer, _uiLayer;
    std::unique_ptr<AnimalManager> _animalManager;
    std::unique_ptr<StackingManager> _stackingManager;
    std::unique_ptr<CageManager> _cageManager;
    std::unique_ptr<ScrollManager> _scrollManager;
    DoublePanelPtr _doublePanel;
    ProgressBarPtr _progressBar;
    ScorePanelPtr _scorePanel;
    rt::MovieClipPtr _titleClip;
    std::shared_ptr<platform::SimpleButton> _titleButton;
    // Null until the first successful startLevel, which each time puts a fresh object here.
    std::unique_ptr<GamePlay> _gamePlay;
    // Set by init and replaced by startLevel; release leaves it, so levelData() can still answer
    // afterwards.
    std::unique_ptr<LevelData> _levelData;
    // Starts as the user's score and then follows the score panel's total.
    double _score = 0;
    std::string _newAnimalsLine;
    // True from the moment init begins building until release.
    bool _built = false;
};

}  // namespace game
