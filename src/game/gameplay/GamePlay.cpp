/*
 * Passes what the cage and the tower world report on to the virtual handlers of a level's rules,
 * and runs the sequence that ends a level. The constructor hooks the handlers up and release()
 * unhooks them; those for picks and bubbles do nothing here. endLevel() opens a popup, and closing
 * it starts a timer that takes one animal off the tower per tick. The tick that finds none has the
 * score handed to endLevelCallBack a frame later. Guide speech goes through talk(), which holds
 * back one line while guideWaits() is true.
 */
#include "game/gameplay/GamePlay.h"

#include "frameworks/core/Engine.h"
#include "frameworks/utils/Formatter.h"
#include "game/Const.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/ScrollManager.h"
#include "game/gameplay/StackingManager.h"
#include "game/ui/LevelOverPopup.h"
#include "game/ui/PopupHelper.h"
#include "platform/GameServices.h"
#include "runtime/assets/Assets.h"

namespace game {

namespace {
using AnimalFn = rt::Function<void(const AnimalPtr&)>;
}

GamePlay::GamePlay(CageManager* cageManager, StackingManager* stackingManager, ScrollManager* scrollManager)
    : _cageManager(cageManager), _stackingManager(stackingManager), _scrollManager(scrollManager) {
    // Both bindings are kept as members because release() has to give the same objects back to the
    // engine to remove a pending call.
    _unstackTimer = fw::ArgsCallback::bind(this, &GamePlay::onUnstackTick);
    _handBack = fw::ArgsCallback::bind(this, &GamePlay::onUnstackDone);
    // Lambdas rather than bindings: the virtual operations of the derived rules must run.
    if (_cageManager) _cageManager->selectCallBack = [this](const AnimalPtr& a) { onAnimalSelected(a); };
    if (_stackingManager) {
        auto& s = *_stackingManager;
        s.popBubbleCallBack = [this](const AnimalPtr& a, bool cantPop) { onBubblePop(a, cantPop); };
        s.onBubbleFloat = AnimalFn([this](const AnimalPtr& a) { onBubbleFloat(a); });
        s.onBubbleCheck = AnimalFn([this](const AnimalPtr& a) { onBubbleCheck(a); });
        s.onBubbleOut = AnimalFn([this](const AnimalPtr& a) { onBubbleOut(a); });
        s.onBubbleStack = AnimalFn([this](const AnimalPtr& a) { onBubbleStack(a); });
        s.onBubbleEnd = [this] { onBubbleEnd(); };
        s.scrollNeeded = [this] { doScroll(); };
    }
    if (_scrollManager) _scrollManager->reposMap(_stackingManager ? _stackingManager->getTowerHeight() : 0, 1);
}

GamePlay::~GamePlay() { release(); }

void GamePlay::startLevel(const LevelData&) {}
void GamePlay::onAnimalSelected(const AnimalPtr&) {}
void GamePlay::onBubblePop(const AnimalPtr&, bool) {}
void GamePlay::onBubbleFloat(const AnimalPtr&) {}
void GamePlay::onBubbleCheck(const AnimalPtr&) {}
void GamePlay::onBubbleOut(const AnimalPtr&) {}
void GamePlay::onBubbleStack(const AnimalPtr&) {}
void GamePlay::onBubbleEnd() {}

void GamePlay::doScroll() {
    if (_scrollManager && _stackingManager) _scrollManager->reposMap(_stackingManager->getTowerHeight(), 0.7);
}

void GamePlay::talk(const std::string& symbol, const rt::Function<void()>& callBack, bool hidden) {
    if (guideWaits()) {
        _waitingLine = Line{symbol, callBack, hidden};
        return;
    }
    if (!platform::Platform::hasBrigo()) {
        // The completion is put off to the next frame, so the caller finishes its own step before
        // the callback runs.
        if (callBack) fw::Engine::addNextFrameCallback([callBack](const rt::Value&) { callBack(); });
        return;
    }
    const rt::Sound sound = rt::Assets::sound(symbol);
    if (hidden)
        platform::Platform::brigoTalkHidden(sound, callBack);
    else
        platform::Platform::brigoTalk(sound, true, callBack);
}

void GamePlay::sayWaitingLine() {
    if (!_waitingLine) return;
    // The line is moved out and the slot emptied before talk() runs: if guideWaits() still holds,
    // talk() stores the line again, and a reset afterwards would wipe it.
    Line line = std::move(*_waitingLine);
    _waitingLine.reset();
    talk(line.symbol, line.callBack, line.hidden);
}

void GamePlay::endLevel() {
    auto popup = std::make_shared<LevelOverPopup>(Const::WORLD_WIDTH, Const::WORLD_HEIGHT);
    PopupHelper::instance().showPopup(popup, [this] { onLevelOverClosed(); });
    talk("SndAwesome", {}, true);
}

void GamePlay::onLevelOverClosed() {
    if (_released) return;
    platform::Platform::cancelBrigoSound();
    // The count multiplies the points of each animal taken down and starts at 1: three animals
    // bring 100, 200 and 300, 600 in all.
    _popCount = 1;
    if (!_stackingManager) {
        onUnstackTick(rt::Value());
        return;
    }
    fw::Engine::addTimerCallback(UNSTACK_INTERVAL, 0, _unstackTimer);
}

void GamePlay::onUnstackTick(const rt::Value&) {
    if (_released) return;
    AnimalPtr member = _stackingManager ? _stackingManager->popTower() : nullptr;
    if (member) {
        if (_scrollManager) _scrollManager->reposMap(_stackingManager->getTowerHeight(), 1);
        onUpdateScore(static_cast<std::int32_t>(SCORE_UNSTACK * _popCount));
        const std::string label = fw::Formatter::formatInt(SCORE_UNSTACK) + " x " + std::to_string(_popCount);
        const double x = member->skin ? member->skin->x() : 0;
        const double y = member->skin ? member->skin->y() - 80 : -80;
        onFloatingScore(label, x, y, false);
        ++_popCount;
        return;
    }
    // An empty tower ends the repeating timer. The hand-back waits for the next frame, outside
    // this timer's call.
    fw::Engine::removeTimerCallback(_unstackTimer);
    fw::Engine::addNextFrameCallback(_handBack);
}

void GamePlay::onUnstackDone(const rt::Value&) {
    if (_released) return;
    // A local copy is called because the receiver may release these rules, which sets
    // endLevelCallBack to null while the call is still running.
    auto callBack = endLevelCallBack;
    callBack(_score, "");
}

void GamePlay::release() {
    if (_released) return;
    // Set before anything is unhooked; a popup close, tick or hand-back that arrives later returns
    // on this flag.
    _released = true;
    _waitingLine.reset();
    endLevelCallBack = nullptr;
    fw::Engine::removeTimerCallback(_unstackTimer);
    fw::Engine::removeNextFrameCallback(_handBack);
    // The tower world outlives these rules; it must not call into them afterwards.
    if (_cageManager) _cageManager->selectCallBack = nullptr;
    if (_stackingManager) {
        auto& s = *_stackingManager;
        s.popBubbleCallBack = nullptr;
        s.onBubbleFloat = s.onBubbleCheck = s.onBubbleOut = s.onBubbleStack = nullptr;
        s.onBubbleEnd = nullptr;
        s.scrollNeeded = nullptr;
    }
}

}  // namespace game
