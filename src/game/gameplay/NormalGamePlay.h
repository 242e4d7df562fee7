#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/gameplay/GamePlay.h"
#include "game/sounds/SoundObject.h"
#include "runtime/display/MovieClip.h"
#include "runtime/sound/Sound.h"
#include "runtime/sound/SoundChannel.h"

namespace platform {
struct Heard;
}

namespace game {

// The play rules of levels 1 to 45: rounds of animals heard in the left and the right ear,
// overlapping by the sub-level's fraction, the judging and scoring of the child's picks,
// the feedback and tower record after a round, the sub-level moving up and down, double
// mode, the day's play limit and the end of the level.
class NormalGamePlay : public GamePlay {
public:
    static constexpr double SCORE_SINGLE_BUBBLE = 100;
    static constexpr double SCORE_DOUBLE_BUBBLE = 500;
    static constexpr double SCORE_STACK = 100;
    static constexpr double SCORE_BONUS = 1000;
    static constexpr std::int32_t BLINK_MAX = 6;
    static constexpr double REMINDER_SECONDS = 50;
    static constexpr double RETURN_SECONDS = 5;
    static constexpr std::int32_t DOUBLE_COMBO = 6;

    NormalGamePlay(CageManager* cageManager, StackingManager* stackingManager, ScrollManager* scrollManager);
    ~NormalGamePlay() override;

    void startLevel(const LevelData& levelData) override;
    void onAnimalSelected(const AnimalPtr& animal) override;
    void onBubbleFloat(const AnimalPtr& animal) override;
    void onBubblePop(const AnimalPtr& animal, bool cantPop = false) override;
    void onBubbleStack(const AnimalPtr& animal) override;
    void onBubbleCheck(const AnimalPtr& animal) override;
    void onBubbleOut(const AnimalPtr& animal) override;
    void onBubbleEnd() override;
    void pauseSounds() override;
    void resumeSounds() override;
    void release() override;
    void update(double elapsed) override;

    const LevelData* levelData() const override { return _hasLevel ? &_levelData : nullptr; }

    // --- what the round holds, for the level scene, the automatic player and tests ---
    const std::vector<std::int32_t>& correctAnswerLeft() const { return _correctAnswerLeft; }
    const std::vector<std::int32_t>& correctAnswerRight() const { return _correctAnswerRight; }
    bool doubleBubbleMode() const { return _doubleBubbleMode; }
    std::int32_t numberOfPresentations() const { return _numberOfPresentations; }
    std::int32_t currentSide() const { return _currentSide; }
    std::int32_t comboCorrectAnimals() const { return _comboCorrectAnimals; }
    std::int32_t correctLeft() const { return _correctLeft; }
    std::int32_t correctRight() const { return _correctRight; }
    std::int32_t qLeft() const { return _qLeft; }
    std::int32_t qRight() const { return _qRight; }
    std::int32_t correctCountSingle() const { return _correctCountSingle; }
    std::int32_t correctCountDouble() const { return _correctCountDouble; }
    std::int32_t incorrectCount() const { return _incorrectCount; }
    std::int32_t selectedCount() const { return _selectedCount; }
    std::int32_t stackCount() const { return _stackCount; }
    std::int32_t starCount() const { return _starCount; }
    std::int32_t roundsStarted() const { return _roundsStarted; }
    bool roundOver() const { return _roundOver; }
    bool wrongThisTurn() const { return _wrongThisTurn; }
    double delayBeforeOverlap() const { return _delayBeforeOverlap; }
    const std::string& userAnswerString() const { return _userAnswerString; }
    const std::string& lastLabel(bool left) const { return left ? _labelLeft : _labelRight; }
    const rt::MovieClipPtr& recordLine() const { return _recordLine; }
    std::string recordText() const;
    // The position the progress bar shows for the current sub-level.
    double progressPosition();
    // The sub-level of the round being played; the level's own subLevel number.
    std::int32_t currentSubLevel();

    // Called when a round starts, and when it ends with the verdict of each ear.
    rt::Function<void()> onRoundStarted;
    rt::Function<void(bool left, bool right)> onRoundEnded;

    // The record of the tower height in metres, as the record line shows it.
    static std::string metresText(double heightPixels);

private:
    void startSubLevel();
    // Places every sound of the round, both ears, in one go.
    void scheduleRound(double overlap);
    // Keeps a presented sound until it is done, so that a release or pause reaches it.
    void keepSound(const SoundObjectPtr& sound);
    // Applies `op` to every presented sound not yet done.
    void forSounds(void (SoundObject::*op)());
    void onTrailingEar(const rt::Value&);
    void onPresentedSoundComplete();
    // Logs the round once all its sounds have ended, and goes on to the feedback.
    void onRoundSoundEnded();
    bool guideWaits() const override;
    void sayPraise(const rt::Sound& praise);
    platform::Heard heardBy(bool left) const;
    void enableCage();
    void onReminder(const rt::Value&);
    void startReminder();
    void stopReminder();
    void onDoubleIntroDone();
    void onHitStar(const std::shared_ptr<class Star>& star);
    void onStarPraiseDone();
    // Into double mode (two presentations, four answers) or back out of it.
    void setDoubleMode(bool on);
    void feedbackStep();
    void recordStep();
    void onRecordMoved();
    void blink();
    void progressionStep();
    void onReturnTimer(const rt::Value&);
    void playEffect(std::size_t index);
    void playPick(const rt::Sound& sound);
    void onFeedbackComplete();
    void finishFeedback();
    // Popping comes on once the round's picks are all made and every bubble still in flight
    // floats: a wrong round whose last bubble floats unchecked could otherwise never end.
    void enablePoppingWhenAllFloat();
    std::string presentationLabel(const std::vector<std::int32_t>& animals, const std::string& kind) const;
    // Runs `write` on the training log when a log session is open; a failure of the log is
    // traced under `where` and play goes on.
    template <class Write>
    void toLog(const char* where, Write&& write);

    LevelData _levelData;
    bool _hasLevel = false;
    bool _doubleBubbleDisabled = true;
    bool _doubleBubbleMode = false;
    std::int32_t _numberOfPresentations = 1;
    std::int32_t _currentSide = 0;
    std::int32_t index = 0;
    std::vector<std::int32_t> _correctAnswerLeft, _correctAnswerRight;
    std::string _leftAudioType, _rightAudioType;
    // The latest sound of each ear, which a wrong pick cuts off.
    SoundObjectPtr _soundLeft, _soundRight;
    // A wrong pick of this round stopped that ear's sound before its end.
    bool _cutByPickLeft = false, _cutByPickRight = false;
    // The round's presented sounds: two, or four in double mode (more would make way).
    std::array<SoundObjectPtr, 8> _sounds;
    double _delayBeforeOverlap = 0;
    // The round's trailing ear's sound, whose first heard sample opens the cage.
    std::weak_ptr<SoundObject> _trailingSound;
    double _spacing = 0;
    std::int32_t _soundPlayed = 0, _totalSound = 0;
    bool _onSoundPlayedFlag = false;
    bool _waitingForSoundToFinish = false;
    bool _startSubLevelAfterSound = false;
    bool _doubleBubbleRunUp = false;
    bool _wrongThisTurn = false;
    std::int32_t _selectedCount = 0;
    std::string _userAnswerString;
    std::int32_t _correctLeft = 0, _correctRight = 0, _qLeft = 0, _qRight = 0;
    std::int32_t _correctThisTurnLeft = 0, _correctThisTurnRight = 0;
    std::int32_t _comboCorrectAnimals = 0;
    std::int32_t _stackCount = 0, _thisTurnStackCount = 0, _starCount = 0;
    std::int32_t _correctCountSingle = 0, _correctCountDouble = 0, _incorrectCount = 0;
    bool _correctThisTurn = false;
    std::int32_t _roundsStarted = 0;
    bool _roundOver = true;
    // The round's end: its verdicts wait while its sounds play out, and it is logged once.
    bool _verdictLeft = false, _verdictRight = false;
    bool _roundLogged = true;
    // A round start waiting for the guide to finish, and a star's praise waiting for the
    // presentation to end.
    bool _startAfterGuide = false;
    std::optional<rt::Sound> _waitingPraise;
    // Bonus objects in play after the last frame step, and the round they belonged to.
    std::int32_t _bonusesInPlay = 0, _bonusRound = 0;
    std::int32_t _playedSubLevelIndex = 0;
    std::string _labelLeft, _labelRight;

    std::vector<rt::Sound> _praise, _starBonus, _doubleBubble, _effects;
    rt::MovieClipPtr _recordLine;
    std::int32_t _blinkCount = 0;
    std::unique_ptr<class TextFieldManager> _recordText;
    rt::SoundChannel _feedbackChannel;
    bool _feedbackPending = false;

    fw::ArgsCallback _trailingTimer, _reminderTimer, _returnTimer;
    bool _released = false;
};

}  // namespace game
