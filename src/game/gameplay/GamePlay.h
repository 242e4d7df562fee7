#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frameworks/core/Callbacks.h"
#include "game/animals/Animal.h"
#include "game/data/LevelData.h"
#include "platform/GameServices.h"
#include "runtime/core/Function.h"
#include "runtime/core/Value.h"

namespace game {

class CageManager;
class ScrollManager;
class StackingManager;

// The base of the play rules of one level: hears the cage and the tower world, keeps the
// scroll in step with the tower, and owns the level's end (the level-over popup, the
// tower taken down for points, the hand-back to the level scene).
class GamePlay : public platform::IPlatformInterface {
public:
    static constexpr double SCORE_UNSTACK = 100;
    static constexpr double UNSTACK_INTERVAL = 0.2;

    GamePlay(CageManager* cageManager, StackingManager* stackingManager, ScrollManager* scrollManager);
    ~GamePlay() override;
    GamePlay(const GamePlay&) = delete;
    GamePlay& operator=(const GamePlay&) = delete;

    virtual void startLevel(const LevelData& levelData);
    virtual void onAnimalSelected(const AnimalPtr& animal);
    virtual void onBubblePop(const AnimalPtr& animal, bool cantPop = false);
    virtual void onBubbleFloat(const AnimalPtr& animal);
    virtual void onBubbleCheck(const AnimalPtr& animal);
    virtual void onBubbleOut(const AnimalPtr& animal);
    virtual void onBubbleStack(const AnimalPtr& animal);
    virtual void onBubbleEnd();
    virtual void doScroll();
    virtual void endLevel();
    virtual void pauseSounds() {}
    virtual void resumeSounds() {}

    void release() override;
    void init() override {}
    void update(double) override {}
    void onBack() override {}

    rt::Function<void(std::int32_t)> onUpdateDouble;
    rt::Function<void(double)> onUpdateProgress;
    rt::Function<void(std::int32_t)> onUpdateScore;
    rt::Function<void(const std::string&, double, double, bool)> onFloatingScore;
    rt::Function<void(double, const std::string&)> endLevelCallBack;

    // The level record the rules play (null before startLevel).
    virtual const LevelData* levelData() const { return nullptr; }

protected:
    // Speech of the guide, shown or hidden; without a guide on screen the completion runs at
    // the next frame, so that play never waits for a voice that cannot come. While
    // guideWaits(), the line waits for sayWaitingLine() (a later one takes its place).
    void talk(const std::string& symbol, const rt::Function<void()>& callBack = {}, bool hidden = false);
    // The guide never speaks over a presentation.
    virtual bool guideWaits() const { return false; }
    void sayWaitingLine();
    // Drops the line waiting for its turn.
    void dropWaitingLine() { _waitingLine.reset(); }

    CageManager* _cageManager;
    StackingManager* _stackingManager;
    ScrollManager* _scrollManager;
    double _score = 0;

private:
    void onLevelOverClosed();
    void onUnstackTick(const rt::Value&);
    void onUnstackDone(const rt::Value&);

    struct Line {
        std::string symbol;
        rt::Function<void()> callBack;
        bool hidden = false;
    };
    std::optional<Line> _waitingLine;
    std::int32_t _popCount = 0;
    fw::ArgsCallback _unstackTimer;
    fw::ArgsCallback _handBack;
    bool _released = false;
};

}  // namespace game
