#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/animals/Animal.h"
#include "game/sounds/SoundObject.h"
#include "platform/GameServices.h"
#include "runtime/core/Function.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/sound/Sound.h"

namespace platform {
class SimpleButton;
}

namespace game {

class AnimalManager;
class LevelData;
class StackingManager;
class TextFieldManager;

// The answer panel along the bottom of the level scene: one icon per animal of the level.
// At a level's start it introduces the animals this player has not met, each with its
// noise and then its name, and shows a Continue button with the level's name; in play it
// passes each new pick on and stops taking picks once the round's answers are given.
class CageManager : public platform::IPlatformInterface {
public:
    static constexpr double UI_HEIGHT = 150;
    static constexpr double ICON_WIDTH = 130;
    static constexpr double ICON_GAP = 10;
    // What the local store remembers per player: category, key the animal code.
    static constexpr const char* INTRODUCE = "INTRODUCE";
    static constexpr const char* TAP_TO_REPEAT_SOUND = "SndTapToRepeatAnimal";

    using SelectCallBack = rt::Function<void(const AnimalPtr&)>;
    using TalkHidden = rt::Function<void(const rt::Sound&)>;

    // The display's size in logical units is given by whoever knows it (1024 x 768 by default).
    CageManager(rt::SpritePtr cageLayer, StackingManager* stackingManager, double displayWidth = 1024,
                double displayHeight = 768);
    ~CageManager() override;
    CageManager(const CageManager&) = delete;
    CageManager& operator=(const CageManager&) = delete;

    // A new pick of the round.
    SelectCallBack selectCallBack;
    // The guide character speaking without showing itself, and silenced.
    TalkHidden brigoTalkHidden;
    rt::Function<void()> cancelBrigoSound;

    // The band runs from `left` to `right` (the window's edges, in the layer's units); the
    // icons stay centred on the display.
    void setBandSpan(double left, double right);

    // Lays out the level's icons and stops taking picks.
    void updateAnimal(AnimalManager& animalManager, LevelData& levelData);
    // The level's animals this player has not been introduced to.
    std::int32_t introduceCount() const;
    // Introduces them one after the other, then shows Continue; `callBack` when it is pressed.
    void showIntroduce(const rt::Function<void()>& callBack);

    bool enable() const { return _enabled; }
    // Turning it on starts the round's count of picks again.
    void setEnable(bool on);
    bool visible() const;
    void setVisible(bool on);
    // Slide the cage down out of view and back, 0.2 s each.
    void hide();
    void show();
    void resetSelected();
    void updateAnswerCount(std::int32_t count);
    void pauseSounds();
    void resumeSounds();

    void release() override;
    void init() override {}
    void update(double) override {}
    void onBack() override {}

    // --- what it shows, for the level scene and tests ---
    const rt::SpritePtr& iconRow() const { return _iconRow; }
    const std::vector<AnimalPtr>& placedIcons() const { return _placed; }
    std::int32_t answerCount() const { return _answerCount; }
    std::int32_t answersGiven() const { return _answersGiven; }
    bool introductionMode() const { return _introductionMode; }
    const rt::MovieClipPtr& arrow() const { return _arrow; }
    const rt::MovieClipPtr& continueClip() const { return _continueClip; }
    const rt::MovieClipPtr& levelNameClip() const { return _levelNameClip; }
    std::string levelNameText() const;
    // Presses Continue as the child would.
    void pressContinue();

private:
    static bool introduced(std::int32_t code);
    void introduceNext();
    void introductionsDone();
    void playAnimal(std::int32_t code, bool thenNext);
    void stopSounds();
    void finishIntroduce();
    void onIconClick(const AnimalPtr& animal);
    void onNameDone();
    void takeDownContinue();

    rt::SpritePtr _layer;
    [[maybe_unused]] StackingManager* _stackingManager;  // the tower the picks rise to; held for its owner
    double _width, _height;
    rt::SpritePtr _iconRow;
    AnimalManager* _animalManager = nullptr;
    LevelData* _levelData = nullptr;
    std::vector<AnimalPtr> _placed;
    std::int32_t _answerCount = 2;
    std::int32_t _answersGiven = 0;
    bool _enabled = false;
    bool _introductionMode = false;

    rt::Function<void()> _introduceCallBack;
    std::vector<std::int32_t> _introducedNow;
    rt::MovieClipPtr _arrow;
    rt::MovieClipPtr _continueClip;
    std::unique_ptr<platform::SimpleButton> _continueButton;
    rt::MovieClipPtr _levelNameClip;
    std::unique_ptr<TextFieldManager> _levelName;
    SoundObjectPtr _noise;
    SoundObjectPtr _name;
};

}  // namespace game
