/*
 * Shows the level's animals as a centred row of icons in a band along the bottom of the display
 * and turns clicks on them into answers. updateAnimal rebuilds the row and leaves it disabled;
 * setEnable(true) opens a round, and onIconClick closes it once enough answers are in.
 * showIntroduce starts a separate path: introduceNext, playAnimal and onNameDone go through the
 * animals not yet introduced, then introductionsDone puts up a Continue button. Until
 * finishIntroduce takes that down, clicks only replay an animal's sounds.
 */
#include "game/gameplay/CageManager.h"

#include <algorithm>
#include <string>

#include "frameworks/core/Easing.h"
#include "frameworks/core/Engine.h"
#include "game/animals/AnimalManager.h"
#include "game/data/LevelData.h"
#include "game/data/LevelDataManager.h"
#include "game/sounds/SoundManager.h"
#include "game/ui/TextFieldManager.h"
#include "platform/GameServices.h"
#include "runtime/assets/Assets.h"
#include "runtime/text/TextField.h"

namespace game {

namespace {

constexpr double SLIDE_SECONDS = 0.2;
// In milliseconds, unlike the two durations in seconds around it.
constexpr double NAME_MS = 2000;
constexpr double BUTTON_SECONDS = 0.5;
constexpr double BUTTON_ABOVE_CENTRE = 100;
constexpr double NAME_BELOW_BUTTON = 150;

}  // namespace

CageManager::CageManager(rt::SpritePtr cageLayer, StackingManager* stackingManager, double displayWidth,
                         double displayHeight)
    : _layer(std::move(cageLayer)),
      _stackingManager(stackingManager),
      _width(displayWidth),
      _height(displayHeight),
      _iconRow(rt::Sprite::create()) {
    setBandSpan(0, _width);
    _layer->addChild(_iconRow);
}

// Clears before drawing, so a new span replaces the old band instead of adding to it.
void CageManager::setBandSpan(double left, double right) {
    auto& g = _layer->graphics();
    g.clear();
    g.beginFill(0x000000, 1);
    g.drawRect(left, _height - UI_HEIGHT, right - left, UI_HEIGHT);
    g.endFill();
}

CageManager::~CageManager() { release(); }

// ---- the icon row ----

void CageManager::updateAnimal(AnimalManager& animalManager, LevelData& levelData) {
    // Both are kept by address and read again by the introductions, so they must outlive their use
    // here.
    _animalManager = &animalManager;
    _levelData = &levelData;
    // _placed shares ownership of the icons, so the old skins can still be taken out after
    // initAnimals has replaced the manager's list.
    for (auto& icon : _placed) _iconRow->removeChild(icon->skin);
    _placed.clear();
    const SubLevelData* sub = levelData.getCurrentSubLevel();
    _answerCount = sub ? sub->answerCount : 2;

    const auto& animals = animalManager.getAnimals();
    if (animals.empty()) return;
    const double n = static_cast<double>(animals.size());
    // Centre of the first icon, with the row centred on 0. With a width of 100 and a gap of 10,
    // say, three icons span 320, so the centres lie at -110, 0 and 110.
    const double first = -(n * ICON_WIDTH + (n - 1) * ICON_GAP) * 0.5 + ICON_WIDTH * 0.5;
    _iconRow->setPosition(_width * 0.5, 0);
    // Back to full size before the row is measured below; a shrink left from the previous level
    // would falsify the width.
    _iconRow->setScaleX(1);
    _iconRow->setScaleY(1);
    double tallest = 0;
    for (std::size_t i = 0; i < animals.size(); ++i) {
        const AnimalPtr& a = animals[i];
        a->skin->setPosition(first + static_cast<double>(i) * (ICON_WIDTH + ICON_GAP), 0);
        _iconRow->addChild(a->skin);
        a->selected = false;
        _placed.push_back(a);
        a->setState(Animal::STATE_SELECT);
        tallest = std::max(tallest, a->currentClip()->height());
        a->skin->setScaleX(1);
        a->skin->setScaleY(1);
        a->clickCallBack = Animal::ClickCallBack::bind(this, &CageManager::onIconClick);
    }
    setEnable(false);
    // Only shrinks, and equally in both directions: a row of 1200 on a display 900 wide gets scale
    // 0.75.
    const double rowWidth = _iconRow->width();
    if (rowWidth > _width) {
        _iconRow->setScaleX(_width / rowWidth);
        _iconRow->setScaleY(_width / rowWidth);
    }
    // Puts the row's origin half the tallest icon below the band's middle, so an icon reaching up
    // from its origin sits centred. With a display height of 600, a band of 100, a tallest icon of
    // 80 and scale 1, y is 590. The scale must be final by now.
    _iconRow->setY(_height - UI_HEIGHT * 0.5 + tallest * 0.5 * _iconRow->scaleY());
}

// The count restarts only on enabling, so each opened round begins with no answers given.
void CageManager::setEnable(bool on) {
    _enabled = on;
    if (on) _answersGiven = 0;
}

bool CageManager::visible() const { return _layer->visible(); }
void CageManager::setVisible(bool on) { _layer->setVisible(on); }

// The target is relative to y at the moment of the call, so show returns the layer to its old
// place only if this slide has finished first.
void CageManager::hide() {
    fw::Engine::addTween(std::static_pointer_cast<rt::TweenTarget>(_layer), 0.0, SLIDE_SECONDS,
                         rt::Value::record({{"y", _layer->y() + _layer->height()}}), &fw::Easing::quadOut);
}

void CageManager::show() {
    fw::Engine::addTween(std::static_pointer_cast<rt::TweenTarget>(_layer), 0.0, SLIDE_SECONDS,
                         rt::Value::record({{"y", _layer->y() - _layer->height()}}), &fw::Easing::quadOut);
}

void CageManager::resetSelected() {
    for (auto& icon : _placed) icon->selected = false;
}

void CageManager::updateAnswerCount(std::int32_t count) { _answerCount = count; }

void CageManager::onIconClick(const AnimalPtr& animal) {
    // Set only while Continue is up: a click then repeats the noise and the name and never counts
    // as an answer.
    if (_introductionMode) {
        if (cancelBrigoSound) cancelBrigoSound();
        stopSounds();
        playAnimal(animal->code, false);
        return;
    }
    // The selected flag keeps one icon from counting twice in a round.
    if (!_enabled || animal->selected) return;
    ++_answersGiven;
    animal->selected = true;
    if (selectCallBack) {
        // Called through a copy, so a handler that replaces or clears selectCallBack does not
        // destroy the function it is running in.
        SelectCallBack callback = selectCallBack;
        callback(animal);
    }
    // Checked after the callback, so a count changed there through updateAnswerCount already
    // applies. With a count of 2, the second icon disables the row and clears the selection for
    // the next round.
    if (_answersGiven >= _answerCount) {
        setEnable(false);
        resetSelected();
    }
}

// ---- introductions ----

bool CageManager::introduced(std::int32_t code) {
    // Only a stored boolean true counts as introduced; a value of another type is treated as not
    // introduced.
    const rt::Value v = platform::Platform::loadData(INTRODUCE, std::to_string(code), rt::Value(false));
    return v.isBool() && v.toBoolean();
}

std::int32_t CageManager::introduceCount() const {
    if (!_animalManager) return 0;
    const auto& animals = _animalManager->getAnimals();
    return static_cast<std::int32_t>(
        std::count_if(animals.begin(), animals.end(), [](const AnimalPtr& a) { return !introduced(a->code); }));
}

void CageManager::showIntroduce(const rt::Function<void()>& callBack) {
    _introduceCallBack = callBack;
    _introducedNow.clear();
    _arrow = rt::Assets::clip("ArrowClip");
    _arrow->setPosition(_width * 0.5, _height);
    _layer->addChild(_arrow);
    introduceNext();
}

// Takes the first icon in row order whose code is neither stored nor played in this run, so a code
// listed twice is introduced once. With none left, the Continue step follows at once.
void CageManager::introduceNext() {
    AnimalPtr next;
    for (auto& icon : _placed)
        if (!introduced(icon->code) &&
            std::find(_introducedNow.begin(), _introducedNow.end(), icon->code) == _introducedNow.end()) {
            next = icon;
            break;
        }
    if (!next) {
        introductionsDone();
        return;
    }
    // The arrow lies in the layer but the skin in the scaled row, so the position is converted:
    // row x 450, skin x -110 and scale 0.75 give 367.5.
    if (_arrow) _arrow->setX(_iconRow->x() + next->skin->x() * _iconRow->scaleX());
    // Remembered at once: leaving the game during the noise does not introduce it again.
    platform::Platform::saveData(INTRODUCE, std::to_string(next->code), rt::Value(true));
    // Without a store to remember it, this introduction still moves on.
    _introducedNow.push_back(next->code);
    playAnimal(next->code, true);
}

// Starts the noise and the name together, the name with a delay as long as the noise: a longest
// duration of 1500 gives 1.5. With thenNext, the name's completion leads to the next animal; a
// replay passes an empty callback and ends there.
void CageManager::playAnimal(std::int32_t code, bool thenNext) {
    const double longest = SoundManager::findLongestDuration(code);
    _noise = longest > 0 ? SoundManager::playSound(0, longest, code, SoundManager::SIDE_CENTER, "sound") : nullptr;
    _name = SoundManager::playSound(
        longest / 1000, NAME_MS, code, SoundManager::SIDE_CENTER, "voice",
        thenNext ? SoundObject::Callback::bind(this, &CageManager::onNameDone) : SoundObject::Callback());
    // An animal without a name to wait for does not hold up the others.
    if (thenNext && !_name) introduceNext();
}

void CageManager::onNameDone() {
    // Cleared before moving on, because introduceNext may store the next animal's name here.
    _name = nullptr;
    introduceNext();
}

void CageManager::stopSounds() {
    if (_noise) _noise->stop();
    if (_name) _name->stop();
    _noise = nullptr;
    _name = nullptr;
}

void CageManager::introductionsDone() {
    _introductionMode = true;
    if (_arrow) {
        _arrow->removeFromParent();
        _arrow = nullptr;
    }
    const double x = _width * 0.5, y = _height * 0.5 - BUTTON_ABOVE_CENTRE;
    _continueClip = rt::Assets::clip("ButtonContinueClip");
    _continueClip->setPosition(x, y);
    // Starts at nothing, and the tween below grows it to full size with a slight overshoot.
    _continueClip->setScaleX(0);
    _continueClip->setScaleY(0);
    _layer->addChild(_continueClip);
    _continueButton = std::make_unique<platform::SimpleButton>(_continueClip);
    _continueButton->onClick = rt::Function<void()>::bind(this, &CageManager::finishIntroduce);
    fw::Engine::addTween(std::static_pointer_cast<rt::TweenTarget>(_continueClip), 0.0, BUTTON_SECONDS,
                         rt::Value::record({{"scaleX", 1}, {"scaleY", 1}}), &fw::Easing::backOut);

    _levelNameClip = rt::Assets::clip("ScoreClip");
    _levelNameClip->setPosition(x, y + NAME_BELOW_BUTTON);
    _layer->addChild(_levelNameClip);
    _levelName = std::make_unique<TextFieldManager>(_levelNameClip->getChild<rt::TextField>("txt_score"), false,
                                                    TextFieldManager::ALIGN_CENTER);
    _levelName->setFontType(TextFieldManager::FONT_HEADINGS);
    // Skipped levels are left out of the number shown: level 5 with 2 skipped reads as 3.
    const std::int32_t shown = (_levelData ? _levelData->level : 0) - LevelDataManager::numLevelsSkipped;
    _levelName->setText(platform::Platform::getString("wildrushgame", "level") + " " + std::to_string(shown));

    if (brigoTalkHidden) brigoTalkHidden(rt::Assets::sound(TAP_TO_REPEAT_SOUND));
}

std::string CageManager::levelNameText() const { return _levelName ? _levelName->text() : ""; }

// Does what a click on Continue does, but only while the button is up.
void CageManager::pressContinue() {
    if (_continueButton && _continueButton->onClick) finishIntroduce();
}

// Each part is checked and then emptied, so a second call, as from release after finishIntroduce,
// finds nothing to do.
void CageManager::takeDownContinue() {
    if (_continueButton) _continueButton->release();
    _continueButton.reset();
    if (_continueClip) {
        // The growing tween may still be running and must not go on with a clip that was taken
        // out.
        fw::Engine::removeTween(_continueClip);
        _continueClip->removeFromParent();
        _continueClip = nullptr;
    }
    if (_levelName) _levelName->release();
    _levelName.reset();
    if (_levelNameClip) {
        _levelNameClip->removeFromParent();
        _levelNameClip = nullptr;
    }
}

void CageManager::finishIntroduce() {
    stopSounds();
    if (cancelBrigoSound) cancelBrigoSound();
    takeDownContinue();
    // The mode ends before the callback runs, so clicks count as answers again as soon as the
    // callback enables the row.
    _introductionMode = false;
    if (_introduceCallBack) {
        rt::Function<void()> callback = _introduceCallBack;
        callback();
    }
}

void CageManager::pauseSounds() {
    if (_noise) _noise->pause();
    if (_name) _name->pause();
}

void CageManager::resumeSounds() {
    if (_noise) _noise->resume();
    if (_name) _name->resume();
}

void CageManager::release() {
    _introduceCallBack = {};
    selectCallBack = {};
    // Nothing may call back into a cage that is gone: the name's completion, Continue, the icons.
    stopSounds();
    takeDownContinue();
    if (_arrow) {
        _arrow->removeFromParent();
        _arrow = nullptr;
    }
    // Only this cage's own binding is removed; an icon that has since been bound elsewhere keeps
    // its handler.
    for (auto& icon : _placed)
        if (icon->clickCallBack == Animal::ClickCallBack::bind(this, &CageManager::onIconClick))
            icon->clickCallBack = {};
    // The parent check lets release run again from the destructor after an explicit call.
    if (_iconRow->parent()) _layer->removeChild(_iconRow);
}

}  // namespace game
