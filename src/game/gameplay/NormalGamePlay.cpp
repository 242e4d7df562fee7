/*
 * Plays a level round by round: animals are drawn for the left and right ear, their sounds are
 * scheduled together, and the child's picks are judged against both draws. startSubLevel() begins
 * a round, the cage opens once enough has been heard, and picks become bubbles that are popped
 * onto the tower. onBubbleEnd() fixes the verdict when nothing is left in play;
 * onRoundSoundEnded() logs it when the sounds are over too. Then feedbackStep(), recordStep() and
 * progressionStep() follow one another, waiting for speech or animation between them, and the last
 * starts the next round, ends the level or closes the session.
 */
#include "game/gameplay/NormalGamePlay.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frameworks/core/Easing.h"
#include "frameworks/core/Engine.h"
#include "frameworks/utils/Formatter.h"
#include "frameworks/utils/FormattingUtil.h"
#include "game/Const.h"
#include "game/animals/AnimalManager.h"
#include "game/data/LevelDataManager.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/StackingManager.h"
#include "game/objects/Star.h"
#include "game/scenes/SceneManager.h"
#include "game/sounds/SoundManager.h"
#include "game/sounds/SoundScheduler.h"
#include "game/ui/TextFieldManager.h"
#include "platform/GameServices.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Random.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/Mixer.h"

namespace game {

namespace {

using platform::Platform;
constexpr const char* EAR_L = platform::DataManager::EAR_LEFT;
constexpr const char* EAR_R = platform::DataManager::EAR_RIGHT;

std::vector<rt::Sound> soundsOf(std::initializer_list<std::string> symbols) {
    std::vector<rt::Sound> out;
    for (const auto& s : symbols) out.push_back(rt::Assets::sound(s));
    return out;
}

bool flagSet(const char* key) { return platform::Platform::loadData("TUTORIAL", key, rt::Value(false)).toBoolean(); }

void setFlag(const char* key) {
    platform::Platform::saveData("TUTORIAL", key, rt::Value(true));
    platform::Platform::flushData();
}

}  // namespace

NormalGamePlay::NormalGamePlay(CageManager* cageManager, StackingManager* stackingManager, ScrollManager* scrollManager)
    : GamePlay(cageManager, stackingManager, scrollManager) {
    for (int i = 1; i <= 16; ++i) _praise.push_back(rt::Assets::sound("SndPositive" + std::to_string(i)));
    for (int i = 1; i <= 5; ++i) _starBonus.push_back(rt::Assets::sound("SndBonus" + std::to_string(i)));
    // The position is the combo count: slot 0 holds the intro, and counts 1 to 6 play D, O, U, B,
    // L, E. onAnimalSelected() keeps the count below 7 before it indexes.
    _doubleBubble = soundsOf({"SndDoubleBubbleIntro", "SndD", "SndO", "SndU", "SndB", "SndL", "SndE"});
    // playEffect() is called with bare positions in this list: 0 wrong pick, 1 right pick, 2 pop,
    // 3 landing on the tower, 4 pop of a double bubble. A sound inserted in the middle would shift
    // those after it.
    _effects = soundsOf({"SndSelectWrong", "SndSelectCorrect", "SndPop", "SndThud", "SndPopPop"});

    _trailingTimer = fw::ArgsCallback::bind(this, &NormalGamePlay::onTrailingEar);
    _reminderTimer = fw::ArgsCallback::bind(this, &NormalGamePlay::onReminder);
    _returnTimer = fw::ArgsCallback::bind(this, &NormalGamePlay::onReturnTimer);

    if (rt::Assets::hasClip("RecordLine")) {
        _recordLine = rt::Assets::clip("RecordLine");
        _recordLine->gotoAndStop("en");
        _recordLine->setX(-Platform::getContentXFromScreen());
        _recordLine->setVisible(false);
        if (auto tf = std::dynamic_pointer_cast<rt::TextField>(_recordLine->findDescendant("txt_height")))
            _recordText = std::make_unique<TextFieldManager>(tf, true, fw::UITextFieldManager::ALIGN_CENTER);
        if (_stackingManager && _stackingManager->layer()) _stackingManager->layer()->addChild(_recordLine);
    }
    if (_stackingManager)
        _stackingManager->hitStarCallBack = [this](const std::shared_ptr<Star>& star) { onHitStar(star); };
}

// Called here although the base destructor also releases: by then the virtual call reaches only
// GamePlay::release(), and this class's timers, sounds and record line would be left behind.
NormalGamePlay::~NormalGamePlay() { release(); }

// Runs a write only when there is a data manager with a session, and turns a std::exception from
// it into a trace line, so that a failing log does not stop the round.
template <class Write>
void NormalGamePlay::toLog(const char* where, Write&& write) {
    if (!Platform::dataManager || !Platform::dataManager->session()) return;
    try {
        write(*Platform::dataManager);
    } catch (const std::exception& e) {
        rt::Trace::write(std::string(where) + ": " + e.what());
    }
}

void NormalGamePlay::startLevel(const LevelData& levelData) {
    _levelData = levelData;
    _hasLevel = true;
    _doubleBubbleDisabled = !_levelData.doubleBubble;
    if (_levelData.level == 1)
        talk("SndBeforeStarting", [this] { startSubLevel(); });
    else if (_levelData.level == 2)
        talk("SndBeforeStartingRoundTwo", [this] { startSubLevel(); });
    else
        startSubLevel();
}

std::int32_t NormalGamePlay::currentSubLevel() {
    auto* s = _hasLevel ? _levelData.getCurrentSubLevel() : nullptr;
    return s ? s->subLevel : 0;
}

// Starts one round of the current sub-level; it runs for every round, not once per sub-level.
// While something is still being spoken it only leaves a flag and returns: onStarPraiseDone() or
// onDoubleIntroDone() calls it again for the first flag, update() for the second.
void NormalGamePlay::startSubLevel() {
    if (_released || !_hasLevel) return;
    if (_waitingForSoundToFinish) {
        _startSubLevelAfterSound = true;
        return;
    }
    // Nor does a presentation begin while the guide speaks: it waits for the guide.
    if (platform::Platform::brigoBusy()) {
        _startAfterGuide = true;
        return;
    }
    _startAfterGuide = false;
    SubLevelData* sub = _levelData.getCurrentSubLevel();
    if (!sub) return;
    onUpdateProgress(progressPosition());

    if (sub->overlap == 1) {
        // The intro plays once for a run of full-overlap rounds, below level 3. The run-up flag
        // lets the second entry, from onDoubleIntroDone(), go on to the round, and a sub-level
        // with another overlap clears it so that the intro can come again.
        if (!_doubleBubbleRunUp && _levelData.level < 3) {
            _doubleBubbleRunUp = true;
            _waitingForSoundToFinish = true;
            _startSubLevelAfterSound = true;
            talk(
                "SndDoubleBubbleIntro", [this] { onDoubleIntroDone(); }, true);
            return;
        }
    } else {
        _doubleBubbleRunUp = false;
    }
    if (!_levelData.animalsVisible && _cageManager) _cageManager->hide();

    // Draw: three swaps with the first element, then walk the reordered set.
    auto& set = sub->animalSet;
    const auto n = static_cast<std::int32_t>(set.size());
    _correctAnswerLeft.clear();
    _correctAnswerRight.clear();
    if (n == 0) return;
    // The swaps work on the sub-level's own set, so the order carries over to later rounds; a swap
    // of position 0 with itself changes nothing.
    for (int k = 0; k < 3; ++k) std::swap(set[0], set[rt::Random::global().below(n)]);
    for (std::int32_t p = 0; p < _numberOfPresentations; ++p) {
        // index carries on from the last round, and a sub-level with a smaller set can leave it
        // past the end, hence the check before use. With 3 animals, index 0 and 2 presentations,
        // left gets set[0] and set[2], right gets set[1] and set[0]: a set of fewer than 4 repeats
        // an animal in a double round.
        if (index >= n) index = 0;
        _correctAnswerLeft.push_back(set[index]);
        if (++index >= n) index = 0;
        _correctAnswerRight.push_back(set[index]);
        if (++index >= n) index = 0;
    }

    _thisTurnStackCount = 0;
    _onSoundPlayedFlag = false;
    _soundPlayed = 0;
    _totalSound = static_cast<std::int32_t>(_correctAnswerLeft.size() + _correctAnswerRight.size());
    _roundOver = false;
    _roundLogged = false;
    _cutByPickLeft = _cutByPickRight = false;
    ++_roundsStarted;

    double o = sub->overlap;
    auto user = platform::Platform::currentUser();
    // For these users the ears do not overlap in what is scheduled and logged; the checks on
    // sub->overlap elsewhere still see the level's own value.
    if (user && user->code().starts_with("1")) o = 0;
    // The trailing ear starts after the part of the play time that does not overlap: with 1000 ms
    // and overlap 0.25 the lag is 750 ms and the spacing (1000 + 750 + 500) / 1000 = 2.25 s. With
    // overlap 1 the lag is 0.
    const double lagMs = _levelData.playDuration * (1 - o);
    _delayBeforeOverlap = lagMs / 1000;
    _spacing = (_levelData.playDuration + lagMs + 500) / 1000;

    const std::string& type = _levelData.audioType;
    if (type == "soundOnly") {
        _leftAudioType = _rightAudioType = "sound";
    } else if (type == "voiceOnly") {
        _leftAudioType = _rightAudioType = "voice";
    } else if (type == "both") {
        const bool leftSound = rt::Random::global().below(2) == 0;
        _leftAudioType = leftSound ? "sound" : "voice";
        _rightAudioType = leftSound ? "voice" : "sound";
    }

    // Both ears at once, to the frame; the timer only opens the cage as the trailing ear
    // is heard, which is the scheduler's lead after its start is due.
    scheduleRound(o);
    // The order of steps matters. scheduleRound() reads _currentSide as this round's leader, the
    // trailing sound is then the other ear's, and only after that does the side switch, so that
    // the ears take turns leading.
    _trailingSound = _currentSide == 0 ? _soundRight : _soundLeft;
    _currentSide = _currentSide == 0 ? 1 : 0;
    fw::Engine::addTimerCallback((lagMs + SoundScheduler::LEAD_MS) / 1000, 1, _trailingTimer);

    std::string tagLeft, tagRight;
    if (type == "voiceOnly") {
        tagLeft = tagRight = "voice";
    } else if (type == "both") {
        tagLeft = "mixed_" + _leftAudioType;
        tagRight = "mixed_" + _rightAudioType;
    }
    _labelLeft = presentationLabel(_correctAnswerLeft, tagLeft);
    _labelRight = presentationLabel(_correctAnswerRight, tagRight);
    toLog("NormalGamePlay::startSubLevel", [&](platform::DataManager& data) {
        data.present(EAR_L, _labelLeft, o);
        data.present(EAR_R, _labelRight, o);
    });

    _userAnswerString.clear();
    // One question per ear and round, whatever the number of animals; progressionStep() divides by
    // these counts at the level's end.
    ++_qLeft;
    ++_qRight;
    _selectedCount = 0;
    startReminder();
    onRoundStarted();
}

// Hands the whole round to the sound manager in one call and keeps the sounds that come back.
// Results are matched to requests by position and may be null, so the list must stay in the order
// it was built.
void NormalGamePlay::scheduleRound(double overlap) {
    const bool leftLeads = _currentSide == 0;
    // A completion counts only in its own round (a released or restarted round's late call does not).
    const std::int32_t round = _roundsStarted;
    std::vector<SoundManager::Presentation> list;
    for (const bool left : {true, false}) {
        const auto& animals = left ? _correctAnswerLeft : _correctAnswerRight;
        for (std::size_t i = 0; i < animals.size(); ++i)
            list.push_back({animals[i], left ? SoundManager::SIDE_LEFT : SoundManager::SIDE_RIGHT,
                            left ? _leftAudioType : _rightAudioType, left != leftLeads, static_cast<std::int32_t>(i),
                            [this, round] {
                                if (round == _roundsStarted) onPresentedSoundComplete();
                            }});
    }
    // The last round's sounds are over (the round waited for them): only this round's are kept.
    for (auto& slot : _sounds) {
        if (slot) slot->stopNow();
        slot = nullptr;
    }
    const std::vector<SoundObjectPtr> placed = SoundManager::presentRound(_levelData.playDuration, overlap, list);
    _soundLeft = _soundRight = nullptr;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // Each sound gives two signals: the completion in the request counts towards opening the
        // cage, while onEnded lets onRoundSoundEnded() release waiting speech and log the round.
        if (placed[i]) placed[i]->onEnded = [this] { onRoundSoundEnded(); };
        keepSound(placed[i]);
        // The latest of each ear, which a wrong pick cuts off.
        (list[i].side == SoundManager::SIDE_LEFT ? _soundLeft : _soundRight) = placed[i];
    }
}

void NormalGamePlay::onTrailingEar(const rt::Value&) {
    if (_released) return;
    // A pick before the trailing sound is mixed would stop a sound the child never heard; the
    // scheduler's lead can drift a little, so wait out what is left of it.
    if (const SoundObjectPtr trailing = _trailingSound.lock(); trailing && !trailing->isReleased()) {
        const std::uint64_t mixed = SoundScheduler::instance().mixer().clock();
        const auto first = trailing->firstFrame();
        // A first frame equal to the clock still counts as not mixed, so one frame is added to the
        // wait: with the first frame 480 ahead, 481 frames are waited for. Without a known first
        // frame the timer looks again after a quarter of the lead.
        if (!first || *first >= mixed) {
            // At least a millisecond: a timer due now would fire again before anything more is mixed.
            const double waitMs = first
                                      ? std::max(1.0, static_cast<double>(*first - mixed + 1) * 1000 / rt::Mixer::RATE)
                                      : SoundScheduler::LEAD_MS / 4;
            fw::Engine::addTimerCallback(waitMs / 1000, 1, _trailingTimer);
            return;
        }
    }
    const bool trailingLeft = _currentSide == 0;  // already switched to the next round's leader
    // Only a round with one animal per ear opens here. With two per ear the cage waits until
    // onPresentedSoundComplete() has counted enough sounds.
    if ((trailingLeft ? _correctAnswerLeft : _correctAnswerRight).size() == 1) enableCage();
}

void NormalGamePlay::onPresentedSoundComplete() {
    if (_released) return;
    ++_soundPlayed;
    // A single round has 2 sounds and opens the cage after 1; a double round has 4 and opens after
    // 2. When the mode is on but double rounds are disabled, the total stays 2 and the threshold
    // of 0 is never met; onTrailingEar() opens the cage then.
    if (_soundPlayed == _totalSound - (_doubleBubbleMode ? 2 : 1)) enableCage();
    if (!_levelData.animalsVisible && _soundPlayed == _totalSound && _cageManager) _cageManager->show();
}

void NormalGamePlay::enableCage() {
    // Both the trailing-ear timer and the sound count can arrive here in one round. The second
    // must do nothing, or it would clear a wrong pick already made and start the cage's count of
    // picks again.
    if (_onSoundPlayedFlag) return;
    _onSoundPlayedFlag = true;
    _wrongThisTurn = false;
    if (_cageManager) {
        _cageManager->setVisible(true);
        _cageManager->setEnable(true);
    }
}

// At level 3 with no levels skipped, 1000 ms, kind mixed_sound and one animal named X, the label
// is L3_1000ms_mixed_sound_X*; each further animal adds its own part.
std::string NormalGamePlay::presentationLabel(const std::vector<std::int32_t>& animals, const std::string& kind) const {
    std::string label = "L" + std::to_string(_levelData.level - LevelDataManager::numLevelsSkipped) + "_" +
                        std::to_string(_levelData.playDuration) + "ms_" + kind;
    for (auto code : animals) label += "_" + AnimalManager::getName(code) + "*";
    return label;
}

void NormalGamePlay::playPick(const rt::Sound& sound) { sound.play(0, 1, 0); }

void NormalGamePlay::playEffect(std::size_t i) {
    if (i < _effects.size()) playPick(_effects[i]);
}

void NormalGamePlay::onAnimalSelected(const AnimalPtr& animal) {
    if (_released || !animal) return;
    const std::int32_t code = animal->code;
    bool correct = true;
    // The left ear is searched first, so an animal drawn for both ears counts for the left. A
    // right pick raises two counters: one for the level's score, one for this round's verdict.
    if (std::find(_correctAnswerLeft.begin(), _correctAnswerLeft.end(), code) != _correctAnswerLeft.end()) {
        ++_correctLeft;
        ++_correctThisTurnLeft;
    } else if (std::find(_correctAnswerRight.begin(), _correctAnswerRight.end(), code) != _correctAnswerRight.end()) {
        ++_correctRight;
        ++_correctThisTurnRight;
    } else {
        correct = false;
    }

    if (!correct) {
        // What the pick cuts off the child chose not to wait for: an early answer, which the
        // log tells apart from a sound lost to anything else (a missing recording is unheard
        // whatever the child does).
        auto cuts = [](const SoundObjectPtr& s) { return s && !s->ended() && !s->isStandIn(); };
        if (cuts(_soundLeft)) _cutByPickLeft = true;
        if (cuts(_soundRight)) _cutByPickRight = true;
        if (_soundLeft) _soundLeft->stop();
        if (_soundRight) _soundRight->stop();
        // Stays set until the next round opens the cage: a right pick later in this round still
        // counts for its ear but earns no points, and its bubble goes up with the wrong flag.
        _wrongThisTurn = true;
        playEffect(0);
        _comboCorrectAnimals = 0;
    } else if (_wrongThisTurn) {
        playEffect(1);
    } else {
        SubLevelData* sub = _levelData.getCurrentSubLevel();
        if (!_doubleBubbleMode && sub && sub->overlap == 1) {
            ++_comboCorrectAnimals;
            // Each clean pick adds one letter, so with two picks a round the first round plays D
            // and O and the word is complete after the third.
            if (_comboCorrectAnimals < 7) playPick(_doubleBubble[static_cast<std::size_t>(_comboCorrectAnimals)]);
        } else {
            playEffect(1);
        }
        const double points = _doubleBubbleMode ? SCORE_DOUBLE_BUBBLE : SCORE_SINGLE_BUBBLE;
        onUpdateScore(static_cast<std::int32_t>(points));
        double x = 0, y = 0;
        if (animal->skin) {
            const auto p = animal->skin->localToGlobal({0, 0});
            x = p.x;
            y = p.y;
        }
        onFloatingScore(fw::Formatter::formatInt(points), x, y - 80, true);
    }

    onUpdateDouble(_comboCorrectAnimals);
    if (_stackingManager) {
        const auto x = static_cast<std::int32_t>(rt::Random::global().next() * Const::WORLD_WIDTH);
        _stackingManager->addBubbleAnimal(animal, x, false, _wrongThisTurn, _levelData, _doubleBubbleMode);
    }
    if (_selectedCount > 0) _userAnswerString += "_";
    _userAnswerString += AnimalManager::getName(code);
    ++_selectedCount;
}

void NormalGamePlay::onBubbleFloat(const AnimalPtr&) {
    if (_released || !_stackingManager) return;
    SubLevelData* sub = _levelData.getCurrentSubLevel();
    // Popping opens when exactly as many bubbles float as the round asks for. The hint's flag is
    // stored before it is spoken, so it comes once.
    if (sub && _stackingManager->getFloatBubbleCount() == sub->answerCount) {
        if (!flagSet("FLOAT")) {
            setFlag("FLOAT");
            talk("SndClickBubblesToStack");
        }
        _stackingManager->setClickEnable(true);
    }
    enablePoppingWhenAllFloat();
}

// Catches what the exact match in onBubbleFloat() misses: when a bubble is already gone, the
// floating count no longer reaches the answer count. With 2 answers given and 1 bubble left in
// flight, that one floating is enough.
void NormalGamePlay::enablePoppingWhenAllFloat() {
    if (!_stackingManager || _stackingManager->clickEnable()) return;
    const SubLevelData* sub = _levelData.getCurrentSubLevel();
    const std::int32_t inFlight = _stackingManager->getBubbleCount();
    if (sub && _selectedCount >= sub->answerCount && inFlight > 0 &&
        _stackingManager->getFloatBubbleCount() == inFlight)
        _stackingManager->setClickEnable(true);
}

void NormalGamePlay::onBubblePop(const AnimalPtr& animal, bool cantPop) {
    if (_released) return;
    if (cantPop) {
        stopReminder();
        startReminder();
        talk("SndClickAllAnimals");
        return;
    }
    playEffect(animal && animal->doubleBubble ? 4 : 2);
}

void NormalGamePlay::onBubbleStack(const AnimalPtr& animal) {
    if (_released) return;
    ++_stackCount;
    ++_thisTurnStackCount;
    onUpdateScore(static_cast<std::int32_t>(SCORE_STACK));
    if (animal && animal->skin)
        onFloatingScore(fw::Formatter::formatInt(SCORE_STACK), animal->skin->x(), animal->skin->y() - 80, false);
    playEffect(3);
}

void NormalGamePlay::onBubbleCheck(const AnimalPtr&) {
    if (_stackingManager) _stackingManager->checkWrongAnswer();
}

void NormalGamePlay::onBubbleOut(const AnimalPtr&) {}

void NormalGamePlay::onHitStar(const std::shared_ptr<Star>& star) {
    if (_released) return;
    const rt::Sound praise =
        _starBonus[static_cast<std::size_t>(rt::Random::global().below(static_cast<std::int32_t>(_starBonus.size())))];
    // Spoken once the presentation is over; the next round waits for it either way.
    if (guideWaits())
        _waitingPraise = praise;
    else
        sayPraise(praise);
    // Set even while the praise itself is waiting: startSubLevel() then only leaves its flag, and
    // onStarPraiseDone() starts the round once the praise is over.
    _waitingForSoundToFinish = true;
    ++_starCount;
    onUpdateScore(static_cast<std::int32_t>(SCORE_BONUS));
    double x = 0, y = 0;
    if (star && star->skin) {
        x = star->skin->x();
        y = star->skin->y();
    }
    onFloatingScore(fw::Formatter::formatInt(SCORE_BONUS), x, y, false);
}

void NormalGamePlay::sayPraise(const rt::Sound& praise) {
    Platform::cancelBrigoSound();
    // Without a guide the praise is skipped but its completion still runs a frame later; otherwise
    // _waitingForSoundToFinish would stay set and hold up the next round.
    if (platform::Platform::hasBrigo())
        Platform::brigoTalkHidden(praise, [this] { onStarPraiseDone(); });
    else
        fw::Engine::addNextFrameCallback([this](const rt::Value&) { onStarPraiseDone(); });
}

void NormalGamePlay::onStarPraiseDone() {
    if (_released) return;
    _waitingForSoundToFinish = false;
    if (_startSubLevelAfterSound) {
        _startSubLevelAfterSound = false;
        startSubLevel();
    }
}

void NormalGamePlay::onDoubleIntroDone() {
    if (_released) return;
    // Both flags are cleared before the call, as startSubLevel() would otherwise postpone itself
    // again with no completion left to call it.
    _waitingForSoundToFinish = false;
    _startSubLevelAfterSound = false;
    startSubLevel();
}

void NormalGamePlay::startReminder() { fw::Engine::addTimerCallback(REMINDER_SECONDS, 0, _reminderTimer); }

void NormalGamePlay::stopReminder() { fw::Engine::removeTimerCallback(_reminderTimer); }

void NormalGamePlay::onReminder(const rt::Value&) {
    // With 0 or 1 picks the child is asked for both; with 2 or 3 the timer keeps running in
    // silence, and from 4 on it stops.
    if (_selectedCount <= 1)
        talk("SndClickBothAnimals");
    else if (_selectedCount >= 4)
        stopReminder();
}

// --- the end of a round ---

void NormalGamePlay::onBubbleEnd() {
    if (_released) return;
    stopReminder();
    // _roundOver lets the verdict be reached once, since both the tower world and update() can
    // report the end. While bubbles or bonus objects remain, the call only checks whether popping
    // should open.
    if (!_stackingManager || _roundOver) return;
    if (_stackingManager->getBubbleCount() > 0 || _stackingManager->getCollectableCount() > 0) {
        enablePoppingWhenAllFloat();
        return;
    }
    _roundOver = true;

    // An ear is right when its right picks equal its presentations: 1 in a single round, 2 in a
    // double one. This must be read before setDoubleMode() below changes _numberOfPresentations
    // for the next round.
    const bool leftRight = _correctThisTurnLeft == _numberOfPresentations;
    const bool rightRight = _correctThisTurnRight == _numberOfPresentations;
    if (_cageManager) {
        _cageManager->setEnable(false);
        _cageManager->resetSelected();
    }
    _correctThisTurn = false;
    if (_wrongThisTurn) {
        // A wrong pick in a double round costs the double mode but is not counted as a failure;
        // only wrong single rounds count towards failCount.
        if (_doubleBubbleMode) {
            setDoubleMode(false);
        } else {
            ++_incorrectCount;
        }
    } else {
        _correctThisTurn = true;
        if (!_doubleBubbleMode || _doubleBubbleDisabled) {
            ++_correctCountSingle;
            if (!_doubleBubbleMode && _comboCorrectAnimals == DOUBLE_COMBO) setDoubleMode(true);
        } else {
            ++_correctCountDouble;
        }
    }
    // Kept in members because the log may be written later, when the last sound is over. If none
    // is playing any more, the call below writes it at once.
    _verdictLeft = leftRight;
    _verdictRight = rightRight;
    // The answered round's sounds play to their end (only a wrong pick cuts them), and the
    // round is logged once each is over, with what was heard of it.
    onRoundSoundEnded();
}

// True while a sound kept from the round is unfinished. Speech, praise and the log all wait on
// this one test, so a sound that never counted as ended would hold up the round.
bool NormalGamePlay::guideWaits() const {
    return std::any_of(_sounds.begin(), _sounds.end(), [](const auto& s) { return s && !s->ended(); });
}

void NormalGamePlay::onRoundSoundEnded() {
    // Each ending sound and onBubbleEnd() call this; whichever comes last gets through. Until the
    // round is over it only lets waiting speech out, and _roundLogged keeps a later call from
    // logging twice.
    if (_released || guideWaits()) return;
    // What the guide was to say meanwhile; a star's praise first.
    if (_waitingPraise) {
        dropWaitingLine();
        sayPraise(*std::exchange(_waitingPraise, std::nullopt));
    } else {
        sayWaitingLine();
    }
    if (!_roundOver || _roundLogged) return;
    _roundLogged = true;
    const platform::Heard left = heardBy(true), right = heardBy(false);
    toLog("NormalGamePlay::onBubbleEnd", [&](platform::DataManager& data) {
        data.together([&] {
            data.hear(EAR_L, left);
            data.respond(EAR_L, _userAnswerString, _verdictLeft);
            data.hear(EAR_R, right);
            data.respond(EAR_R, _userAnswerString, _verdictRight);
        });
    });
    rt::Trace::write(std::string("NormalGamePlay::onBubbleEnd: round over, left ") +
                     (_verdictLeft ? "right" : "wrong") + ", right " + (_verdictRight ? "right" : "wrong"));
    _correctThisTurnLeft = 0;
    _correctThisTurnRight = 0;
    onRoundEnded(_verdictLeft, _verdictRight);
    feedbackStep();
}

// Sums up what one ear really played in the round, from the sounds in _sounds; a double round has
// two per ear and their times are added. It must run before the next scheduleRound() empties the
// slots.
platform::Heard NormalGamePlay::heardBy(bool left) const {
    // The ear's first sample, and the other ear's, as mixer frames.
    auto firstOf = [this](bool ofLeft) {
        std::optional<std::uint64_t> first;
        for (const auto& s : _sounds) {
            if (!s || (s->side == SoundManager::SIDE_LEFT) != ofLeft || !s->onsetFrame()) continue;
            if (!first || *s->onsetFrame() < *first) first = s->onsetFrame();
        }
        return first;
    };
    auto ms = [](std::uint64_t frames) {
        // Frames become microseconds, are rounded, then turn into milliseconds with three
        // decimals: at 48000 frames a second, 100 frames give 2083.33, then 2083, then 2.083 ms.
        return std::round(static_cast<double>(frames) * 1e6 / rt::Mixer::RATE) / 1000;
    };
    platform::Heard heard;
    std::uint64_t played = 0, overlapped = 0, whole = 0;
    for (const auto& s : _sounds) {
        if (!s || (s->side == SoundManager::SIDE_LEFT) != left) continue;
        played += s->framesPlayed();
        whole += s->wholeFrames();
        overlapped += s->framesOverlapped();
        if (s->onsetFrame() && s->onsetFrame() == firstOf(left))
            heard.onsetTime = std::round(*s->onsetTime() * 1000) / 1000;
    }
    const auto mine = firstOf(left), theirs = firstOf(!left);
    heard.playedMs = ms(played);
    heard.centredOverlapMs = ms(overlapped);
    heard.soundMs = ms(whole);
    // An ear that made no sound did not lead. If both started on the same frame both count as
    // leading, and an ear whose partner stayed silent led too.
    heard.led = mine.has_value() && (!theirs || *mine <= *theirs);
    // A pick that came as the sound's last samples played cut nothing.
    heard.cutByPick = (left ? _cutByPickLeft : _cutByPickRight) && played < whole;
    return heard;
}

void NormalGamePlay::setDoubleMode(bool on) {
    rt::Trace::write(on ? "NormalGamePlay::advanceDouble: double mode on"
                        : "NormalGamePlay::dropDouble: double mode off");
    // The mode flag changes even when double rounds are disabled, but then rounds keep one animal
    // per ear and the answer count is untouched. Otherwise on means 2 per ear and 4 answers, off
    // means 1 and 2.
    _doubleBubbleMode = on;
    if (!_doubleBubbleDisabled) {
        _numberOfPresentations = on ? 2 : 1;
        const std::int32_t answers = on ? 4 : 2;
        if (auto* s = _levelData.getCurrentSubLevel()) s->answerCount = answers;
        if (_cageManager) _cageManager->updateAnswerCount(answers);
    }
    if (!on) _comboCorrectAnimals = 0;
    onUpdateDouble(on ? DOUBLE_COMBO : 0);
}

void NormalGamePlay::feedbackStep() {
    // Four or more animals stacked and no star hit yet, told once per stored flag. recordStep() is
    // the completion, so the chain goes on after the line.
    if (_starCount == 0 && _stackCount >= 4 && !flagSet("STACK4")) {
        setFlag("STACK4");
        talk("SndAimForTheStars", [this] { recordStep(); });
        return;
    }
    // Looked at once a round, so a multiple of five passed in mid-round does not count: with two
    // animals stacked each round the total goes 2, 4, 6, 8, 10 and praise comes at 10.
    if (_thisTurnStackCount > 0 && _correctThisTurn && _stackCount % 5 == 0) {
        // The completion is removed before the stop, so cutting off an earlier praise cannot move
        // the chain on a second time.
        _feedbackChannel.setOnComplete(nullptr);
        _feedbackChannel.stop();
        const rt::Sound praise =
            _praise[static_cast<std::size_t>(rt::Random::global().below(static_cast<std::int32_t>(_praise.size())))];
        _feedbackPending = true;
        _feedbackChannel = praise.play(0, 1, 0);
        _feedbackChannel.setOnComplete([this] { onFeedbackComplete(); });
        return;
    }
    recordStep();
}

void NormalGamePlay::onFeedbackComplete() {
    if (_released || !_feedbackPending) return;
    _feedbackPending = false;
    recordStep();
}

std::string NormalGamePlay::metresText(double heightPixels) {
    return fw::FormattingUtil::instance().numberWithComma(heightPixels * Const::SCALE_FACTOR *
                                                          Const::METRES_PER_PIXEL) +
           "m";
}

std::string NormalGamePlay::recordText() const { return _recordText ? _recordText->text() : ""; }

void NormalGamePlay::recordStep() {
    if (_released) return;
    const double record = platform::Platform::loadData("SCORE", "RECORD", rt::Value(0.0)).toNumber();
    const double h = _stackingManager ? _stackingManager->getTowerHeight() : 0;
    // The record is kept as a height in pixels and saved before the line moves, so leaving during
    // the animation does not lose it.
    if (h > record) {
        platform::Platform::saveData("SCORE", "RECORD", rt::Value(h));
        platform::Platform::flushData();
    }
    if (!(h > record) || !_recordLine) {
        progressionStep();
        return;
    }
    const double base = _stackingManager->getTowerBaseY();
    if (_recordText) _recordText->setText(metresText(h));
    // The line starts at the old record and rises to the new one. y grows downwards: with the base
    // at 600, a record of 200 and a new height of 260 it moves from 400 to 340.
    _recordLine->setY(base - record);
    _recordLine->setAlpha(1);
    _recordLine->setVisible(true);
    _blinkCount = 0;
    fw::Engine::addTween(_recordLine, 0, 1, rt::Value::record({{"y", base - h}, {"alpha", 1}}), &fw::Easing::quadInOut,
                         [this](const rt::Value&) { onRecordMoved(); });
}

void NormalGamePlay::onRecordMoved() {
    if (_released) return;
    blink();
}

void NormalGamePlay::blink() {
    if (_released) return;
    ++_blinkCount;
    // Each finished fade calls back in here, so this count ends the loop after BLINK_MAX fades and
    // the chain goes on.
    if (_blinkCount > BLINK_MAX) {
        progressionStep();
        return;
    }
    fw::Engine::addTween(_recordLine, 0, 0.3, rt::Value::record({{"alpha", _blinkCount % 2 == 1 ? 1.0 : 0.0}}),
                         &fw::Easing::quadInOut, [this](const rt::Value&) { blink(); });
}

double NormalGamePlay::progressPosition() {
    SubLevelData* c = _hasLevel ? _levelData.getCurrentSubLevel() : nullptr;
    if (!c) return 0;
    switch (c->passType) {
        case SubLevelData::PASS_DOUBLEONLY:
            // In doubles: a hostile level file's start may sit at the end of the 32-bit range.
            return static_cast<double>(c->startPassCount) +
                   (_doubleBubbleDisabled ? _correctCountSingle : _correctCountDouble);
        case SubLevelData::PASS_SINGLEORDOUBLE: {
            // Whichever way is nearer to passing sets the position; a pass count of 0 gives a
            // share of 0 and avoids the division. With 5 single and 3 double needed and 2 and 1
            // reached, the shares are 0.4 and 0.33, so the position is start + 5 * 0.4 = start +
            // 2.
            const double pS = c->passCountSingle ? static_cast<double>(_correctCountSingle) / c->passCountSingle : 0;
            const double pD = c->passCountDouble ? static_cast<double>(_correctCountDouble) / c->passCountDouble : 0;
            return static_cast<double>(c->startPassCount) +
                   std::max(c->passCountSingle, c->passCountDouble) * std::max(pS, pD);
        }
        default: return static_cast<double>(c->startPassCount) + _correctCountSingle;
    }
}

void NormalGamePlay::progressionStep() {
    if (_released) return;
    if (_recordLine) _recordLine->setVisible(false);
    SubLevelData* s = _levelData.getCurrentSubLevel();
    if (!s) return;
    // With double rounds disabled onBubbleEnd() raises only the single count, so even a
    // double-only sub-level has to be passable by it.
    const bool singleKind = s->passType == SubLevelData::PASS_SINGLEONLY ||
                            s->passType == SubLevelData::PASS_SINGLEORDOUBLE || _doubleBubbleDisabled;
    const bool doubleKind =
        s->passType == SubLevelData::PASS_DOUBLEONLY || s->passType == SubLevelData::PASS_SINGLEORDOUBLE;
    bool pass = false, levelEnds = false;
    // At most one outcome per round. Passing or failing clears the wrong and single counts; with
    // neither, another round of the same sub-level follows.
    if (singleKind && _correctCountSingle >= s->passCountSingle) {
        pass = true;
    } else if (doubleKind && _correctCountDouble >= s->passCountDouble) {
        pass = true;
    } else if (_incorrectCount >= s->failCount) {
        _incorrectCount = 0;
        _correctCountSingle = 0;
        _levelData.nextSubLevel(false);
        rt::Trace::write("NormalGamePlay::progressionStep: sub-level " + std::to_string(s->subLevel) + " failed, now " +
                         std::to_string(currentSubLevel()));
    }
    if (pass) {
        _incorrectCount = 0;
        _correctCountSingle = 0;
        levelEnds = s->subLevel >= _levelData.sublevelCount;
        if (!levelEnds) _levelData.nextSubLevel(true);
        rt::Trace::write("NormalGamePlay::progressionStep: sub-level " + std::to_string(s->subLevel) + " passed" +
                         (levelEnds ? ", level over" : ", now " + std::to_string(currentSubLevel())));
    }

    // A sub-level left in double mode would still ask for 4 answers in single mode (and the
    // other way round): popping would never be enabled and the round would never end.
    if (SubLevelData* now = _levelData.getCurrentSubLevel(); now != s && now && !_doubleBubbleDisabled)
        now->answerCount = _numberOfPresentations * 2;

    auto& log = Platform::dataManager;
    if (levelEnds) {
        toLog("NormalGamePlay::progressionStep", [&](platform::DataManager& data) {
            // Right picks per question, as a percentage: 18 for 20 questions give 90. An ear never
            // questioned scores 0, which avoids the division.
            data.score(EAR_L, _qLeft ? 100.0 * _correctLeft / _qLeft : 0);
            data.score(EAR_R, _qRight ? 100.0 * _correctRight / _qRight : 0);
            data.stopGame(EAR_L);
            data.stopGame(EAR_R);
            if (data.session()) data.session()->stuck = false;
        });
        onUpdateProgress(1000);
        endLevel();
        if (LevelDataManager::isFinishAllLevel(Platform::getLevel() + 1))
            toLog("NormalGamePlay::progressionStep", [](platform::DataManager& data) { data.stopSession(); });
        if (log) log->sendDataToServer(nullptr, true);
        return;
    }
    // Looked at between rounds, so a session that runs out during a round still lets the child
    // finish it. The popup then stays until onReturnTimer().
    if (!platform::Platform::isPlaySessionValid()) {
        platform::Platform::showExpireTodaySession(platform::Platform::getString("popup", "expiretodaysession"));
        Platform::sessionHasFinished = true;
        fw::Engine::addTimerCallback(RETURN_SECONDS, 1, _returnTimer);
        toLog("NormalGamePlay::progressionStep", [&](platform::DataManager& data) {
            data.stopGame(EAR_L);
            data.stopGame(EAR_R);
            data.stopSession();
        });
        if (log) log->sendDataToServer(nullptr, true);
        return;
    }
    // The next round is started before sending, so unless it was postponed its presentation is
    // already logged when the data goes out.
    startSubLevel();
    if (log) log->sendDataToServer(nullptr, true);
}

void NormalGamePlay::onReturnTimer(const rt::Value&) {
    platform::Platform::hidePopup();
    // The scene manager releases these rules; nothing of them may run after this.
    SceneManager::release();
    platform::Platform::showUserList();
}

void NormalGamePlay::keepSound(const SoundObjectPtr& sound) {
    if (!sound) return;
    for (auto& slot : _sounds)
        if (!slot || slot->ended()) {
            slot = sound;
            return;
        }
    // More sounds at once than two rounds hold (never in play): one kept sound makes way,
    // silenced, rather than be lost to a release.
    _sounds[0]->stop();
    // The first slot moves to the back and is overwritten: a, b, c becomes b, c, a and then b, c,
    // new.
    std::rotate(_sounds.begin(), _sounds.begin() + 1, _sounds.end());
    _sounds.back() = sound;
}

void NormalGamePlay::forSounds(void (SoundObject::*op)()) {
    for (const auto& s : _sounds)
        if (s) ((*s).*op)();
}

void NormalGamePlay::pauseSounds() { forSounds(&SoundObject::pause); }

void NormalGamePlay::resumeSounds() { forSounds(&SoundObject::resume); }

void NormalGamePlay::update(double) {
    if (_released) return;
    // The retry for a round held up by the guide; startSubLevel() clears the flag once it gets
    // past its waits.
    if (_startAfterGuide && !platform::Platform::brigoBusy()) startSubLevel();
    if (!_stackingManager) return;
    // A bonus object that misses the tower falls out without a word from the tower world;
    // when it was the last thing in play, nothing else would end the round.
    const std::int32_t bonuses = _stackingManager->getCollectableCount();
    // A drop in the count matters only within one round. If a new round began since the last
    // update, the old count belongs to another round and is not compared.
    const bool oneLeft = bonuses < _bonusesInPlay && _bonusRound == _roundsStarted;
    _bonusesInPlay = bonuses;
    _bonusRound = _roundsStarted;
    if (oneLeft && !_roundOver && bonuses == 0 && _stackingManager->getBubbleCount() == 0) onBubbleEnd();
}

void NormalGamePlay::release() {
    if (_released) return;
    GamePlay::release();
    // Set before the sounds are stopped below: if a stop reports an end through onEnded,
    // onRoundSoundEnded() returns on this flag. The base keeps a private one of its own.
    _released = true;
    stopReminder();
    fw::Engine::removeTimerCallback(_trailingTimer);
    // Released rules (the player left by the menu) take no one back to the player list.
    fw::Engine::removeTimerCallback(_returnTimer);
    _feedbackChannel.setOnComplete(nullptr);
    _feedbackPending = false;
    // A round cut off by the release must not sound on into the next level, nor call
    // back into rules that are gone.
    forSounds(&SoundObject::stop);
    for (const auto& s : _sounds)
        if (s) s->onEnded = {};
    if (_recordLine) {
        fw::Engine::removeTween(_recordLine);
        if (auto* p = _recordLine->parent()) p->removeChild(_recordLine);
    }
    if (_stackingManager) _stackingManager->hitStarCallBack = nullptr;
    _praise.clear();
    _starBonus.clear();
    _doubleBubble.clear();
    _effects.clear();
}

}  // namespace game
