#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/animals/Animal.h"
#include "game/data/LevelData.h"
#include "game/effects/StarEffects.h"
#include "platform/GameServices.h"
#include "runtime/core/Function.h"
#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/geom/Rectangle.h"

namespace fw {
class Dispatcher;
}

namespace game {

class AnimalManager;
class Bonus;
class Star;

// Everything that moves in the stack layer: bubbles rising from the bottom with the
// child's picks, their float near the top, their fall when popped or lost, their landing
// on the tower, the tower and its measurements, the stars above it and the bonus objects
// that fall when it reaches one. It decides nothing about right and wrong; it tells its
// owner through the callbacks below.
//
// Vertical positions are in layer coordinates; L, the layer's offset, is its y.
class StackingManager : public platform::IPlatformInterface {
public:
    static constexpr double FLOAT_LINE = 110;
    // Screen height of the HUD panels' lower edge; floating bubbles stay below it.
    static constexpr double HUD_BOTTOM = 124;
    static constexpr double G = 980;
    static constexpr double STAR_EFFECT_RADIUS = 100;

    // Sparks and the star burst run on `gameDispatcher`; the display size is taken now.
    StackingManager(rt::DisplayObjectContainerPtr layer, AnimalManager& animalManager, const LevelData& levelData,
                    fw::Dispatcher& gameDispatcher, double displayWidth = 1024, double displayHeight = 768);
    ~StackingManager() override;
    StackingManager(const StackingManager&) = delete;
    StackingManager& operator=(const StackingManager&) = delete;

    const std::int32_t BOTTOM_POSITION;
    const std::int32_t TOWER_BASE_POSITION;
    const std::int32_t CHECK_ANSWER_LINE;

    const rt::DisplayObjectContainerPtr& layer() const { return _layer; }

    void startNewLevel(const LevelData& levelData);
    // Takes every animal away; flags, callbacks, level data and the star burst stay.
    void reset();

    // A bubble for `animal`'s code at x: from the bottom edge, or (the tutorial) already
    // floating. Returns the new bubble, or null for a code that is no animal.
    AnimalPtr addBubbleAnimal(const AnimalPtr& animal, std::int32_t x, bool fromTop, bool wrong,
                              const LevelData& levelData, bool doubleBubble);

    // The float line of a bubble at tier t for a uniform u in [0, 1): the whole bubble, its
    // pulse and its wobble (`lookAbove` and `wobble`, in pixels) float below the HUD, and the
    // line lies above the check line, so that every rising bubble is checked.
    double floatLineFor(int tier, double u, double lookAbove, double wobble) const;

    // The HUD's corner in the units of the layer's parent; stars keep out of it, those
    // already placed included.
    void setHudArea(const rt::Rectangle& area);
    const rt::Rectangle& hudArea() const { return _hudArea; }

    void setClickEnable(bool enabled) { _clickEnable = enabled; }
    bool clickEnable() const { return _clickEnable; }

    // A wrong bubble in flight makes every bubble in flight fall.
    void checkWrongAnswer();
    // Throws the top member off the tower; null with an empty tower.
    AnimalPtr popTower();

    void update(double elapsed) override;
    // Keeps floating bubbles where they are on screen while the layer scrolls by dy.
    void stackLayerMoved(double dy);

    double getTowerBaseY() const;
    double getTowerTopY() const;
    double getTowerTopX() const;
    double getTowerHeight() const;
    std::int32_t getBubbleCount() const;
    std::int32_t getFloatBubbleCount() const;
    std::int32_t getCollectableCount() const;

    // The lists, base first for the tower, in placing order for the stars.
    const std::vector<AnimalPtr>& bubbleList() const { return _bubbleList; }
    const std::vector<AnimalPtr>& towerList() const { return _towerList; }
    const std::vector<std::shared_ptr<Star>>& skyObjectList() const { return _skyObjectList; }
    const std::vector<std::shared_ptr<Bonus>>& collectableList() const { return _collectableList; }
    const std::shared_ptr<StarEffects>& starEffects() const { return _starEffects; }
    // The tap handling every bubble reports its presses to.
    void onBubbleClick(const AnimalPtr& animal);

    void release() override;
    void init() override {}
    void onBack() override {}

    rt::Function<void(const AnimalPtr&, bool cantPop)> popBubbleCallBack;
    rt::Function<void(const AnimalPtr&)> onBubbleCheck;
    rt::Function<void(const AnimalPtr&)> onBubbleFloat;
    rt::Function<void(const AnimalPtr&)> onBubbleOut;
    rt::Function<void(const AnimalPtr&)> onBubbleStack;
    rt::Function<void()> onBubbleEnd;
    rt::Function<void()> scrollNeeded;
    rt::Function<void(const std::shared_ptr<Star>&)> hitStarCallBack;

private:
    double offset() const;
    void removeAnimal(const AnimalPtr& animal);
    void bubblePass(double dt, std::uint64_t generation);
    void bonusPass(std::uint64_t generation);
    // The landing test of a falling bubble; true when it left the bubble list.
    bool testLanding(const AnimalPtr& a, std::size_t index);
    // Whether a drop span of half-width `dropHalf` around x meets the top's span.
    bool landsOnTop(double x, double dropHalf) const;
    void joinTower(const AnimalPtr& a);
    void updateTowerLooks();
    void makeStackSparks();
    void checkStars();
    void placeStar();
    // Where a star with this look at (x, y) goes so that it never shows over the HUD.
    double starXClearOfHud(const rt::Rectangle& look, double x, double y) const;
    void addBonus();
    void compact();

    rt::DisplayObjectContainerPtr _layer;
    AnimalManager* _animalManager;
    LevelData _levelData;
    fw::Dispatcher* _dispatcher;
    double _displayWidth;
    double _displayHeight;
    rt::Rectangle _hudArea;

    std::vector<AnimalPtr> _bubbleList;
    std::vector<AnimalPtr> _towerList;
    std::vector<std::shared_ptr<Bonus>> _collectableList;
    std::vector<std::shared_ptr<Star>> _skyObjectList;
    bool _clickEnable = false;
    bool _flightEnded = false;
    // Counts resets, so that a pass stops when a callback emptied the lists under it.
    std::uint64_t _generation = 0;
    std::shared_ptr<StarEffects> _starEffects;
    Animal::ClickCallBack _click;
};

}  // namespace game
