/*
 * Flies bubbles up, lets them fall, stacks those that land into a tower and puts stars and bonuses
 * in its way. An animal enters through addBubbleAnimal, and update takes it through rising,
 * floating and falling until it joins _towerList or drops out at the bottom. A landing may hit a
 * star, which sends down a bonus that can join the tower itself. Callbacks tell the owner of these
 * events and may call reset in the middle of a pass, which _generation reveals. Skins are placed
 * in the layer's units, while the float, check and bottom lines are heights on the display.
 */
#include "game/gameplay/StackingManager.h"

#include <algorithm>
#include <cmath>

#include "frameworks/core/Dispatcher.h"
#include "game/Const.h"
#include "game/animals/AnimalManager.h"
#include "game/effects/TileSparks.h"
#include "game/objects/Bonus.h"
#include "game/objects/Star.h"
#include "game/ui/DoublePanel.h"
#include "runtime/core/Random.h"
#include "runtime/core/Trace.h"

namespace game {

namespace {

// STATE_NONE counts as falling, although the tower's top animal has it too: the test is made only
// on members of _bubbleList, which a landed animal has left.
bool falling(std::int32_t state) {
    return state == Animal::STATE_NONE || state == Animal::STATE_DROP || state == Animal::STATE_FALLDOWN;
}

double heightOf(const rt::DisplayObjectPtr& clip) { return clip ? clip->height() : 0; }
double widthOf(const rt::DisplayObjectPtr& clip) { return clip ? clip->width() : 0; }

// The difficulty tier of a level: 0 for the tutorial, then one more every three levels.
int tierOf(std::int32_t level) { return static_cast<int>(std::trunc((level - 1) / 3.0 + 1)); }

// A floating bubble swells to this share of its size and back.
constexpr double BUBBLE_PULSE = 1.1;

template <class List>
void takeAway(List& list, rt::DisplayObjectContainer& layer) {
    for (auto& a : list) {
        if (!a) continue;
        if (a->skin && a->skin->parent() == &layer) layer.removeChild(a->skin);
        a->release();
    }
    list.clear();
}

}  // namespace

// A display 768 high gives 918 for BOTTOM_POSITION, 578 for TOWER_BASE_POSITION and 384 for
// CHECK_ANSWER_LINE.
StackingManager::StackingManager(rt::DisplayObjectContainerPtr layer, AnimalManager& animalManager,
                                 const LevelData& levelData, fw::Dispatcher& gameDispatcher, double displayWidth,
                                 double displayHeight)
    : BOTTOM_POSITION(static_cast<std::int32_t>(displayHeight + 150)),
      TOWER_BASE_POSITION(static_cast<std::int32_t>(displayHeight - 190)),
      CHECK_ANSWER_LINE(static_cast<std::int32_t>(displayHeight * 0.5)),
      _layer(std::move(layer)),
      _animalManager(&animalManager),
      _levelData(levelData),
      _dispatcher(&gameDispatcher),
      _displayWidth(displayWidth),
      _displayHeight(displayHeight),
      _click(Animal::ClickCallBack::bind(this, &StackingManager::onBubbleClick)) {
    // Room for a tall tower and a busy sky, so that landings do not grow the lists.
    _bubbleList.reserve(16);
    _towerList.reserve(128);
    _collectableList.reserve(8);
    _skyObjectList.reserve(64);
    _starEffects = std::make_shared<StarEffects>(gameDispatcher, STAR_EFFECT_RADIUS);
    if (_layer) _layer->addChild(_starEffects);
}

StackingManager::~StackingManager() {
    if (_starEffects) _starEffects->release();
}

// A height on the display is the height in the layer plus this offset. With the layer moved down
// by 132, the display's 918 is 786 in the layer.
double StackingManager::offset() const { return _layer ? _layer->y() : 0; }

void StackingManager::startNewLevel(const LevelData&) { reset(); }

void StackingManager::reset() {
    // A running update compares this number after its callbacks, and so learns that the lists it
    // was walking have been emptied.
    ++_generation;
    if (_layer) {
        takeAway(_bubbleList, *_layer);
        takeAway(_towerList, *_layer);
        takeAway(_collectableList, *_layer);
        takeAway(_skyObjectList, *_layer);
    }
    // These matter when there is no layer; otherwise takeAway has emptied the lists already.
    _bubbleList.clear();
    _towerList.clear();
    _collectableList.clear();
    _skyObjectList.clear();
}

// Creates a new animal from the code of the one passed in, which is not itself put in the sky, and
// returns it, or null when none can be made.
AnimalPtr StackingManager::addBubbleAnimal(const AnimalPtr& animal, std::int32_t x, bool fromTop, bool wrong,
                                           const LevelData& levelData, bool doubleBubble) {
    // Popping goes off with each call, even one that returns null below; until it is on again,
    // clicks take the second half of onBubbleClick.
    _clickEnable = false;
    if (!animal) return nullptr;
    AnimalPtr a = _animalManager->createAnimal(animal->code, doubleBubble);
    if (!a) {
        rt::Trace::write("StackingManager::addBubbleAnimal: no animal for code " + std::to_string(animal->code));
        return nullptr;
    }
    auto& random = rt::Random::global();
    // Levels 1 to 3 are tier 1 and level 4 is tier 2, which gives a horizontal speed from 6 to 7,
    // a floating speed 2 higher and a wobble limit of 10.
    const int t = tierOf(levelData.level);
    const double u = random.next();
    a->horizontalSpeed = 5 + 0.5 * t + random.next() * 0.5 * t;
    a->floatingSpeed = a->horizontalSpeed + 2;
    a->wobbleLimit = t < 2 ? 0 : 5.0 * t;

    const double L = offset();
    a->skin->setX(x);
    a->setState(fromTop ? Animal::STATE_FLOAT : Animal::STATE_BUBBLE);
    // How far the bubble's look reaches above its position, at the top of its pulse.
    const double lookAbove = std::max(0.0, a->skin->y() - a->skin->getBounds(a->skin->parent()).y) * BUBBLE_PULSE;
    // A wobble swings about where the bubble stopped rising, up to a rising step above its line.
    const double wobble = a->wobbleLimit > 0 ? a->wobbleLimit + a->verticalSpeed + a->floatingSpeed : 0;
    a->floatLine = floatLineFor(t, u, lookAbove, wobble);
    const auto seen = a->skin->getBounds(a->skin->parent());
    a->sideReach = std::max({0.0, a->skin->x() - seen.x, seen.x + seen.width - a->skin->x()}) * BUBBLE_PULSE;
    // A bubble from the top starts on its line in STATE_FLOAT, and so skips the rise in which
    // onBubbleCheck and onBubbleFloat are called. The other kind rises from the display's lower
    // edge.
    a->skin->setY(fromTop ? a->floatLine - L : _displayHeight - L);
    // The bubble pulses around the animal: the animal's own look is kept as a picture.
    if (auto look = a->child("clip_float")) look->setCacheAsBitmap(true);
    a->wrongAnswer = wrong;
    a->clickCallBack = _click;
    a->checked = false;
    a->checkStackTop = false;
    _bubbleList.push_back(a);
    if (_layer) _layer->addChild(a->skin);
    return a;
}

// The line is kept at least 1 above CHECK_ANSWER_LINE: a rising bubble stops only at its own line,
// so it has crossed the check line by then. If lowest comes to 200, tier 2 and u = 0.5 give 200 +
// 0.5 * 40 = 220.
double StackingManager::floatLineFor(int tier, double u, double lookAbove, double wobble) const {
    const double highest = CHECK_ANSWER_LINE - 1;
    const double lowest = std::min(std::max(FLOAT_LINE, HUD_BOTTOM + lookAbove + wobble), highest);
    return lowest + u * std::min(tier * 20.0, highest - lowest);
}

// One wrong bubble brings them all down, rising ones included. The wrongAnswer mark keeps each
// from being tested for a landing, so they fall past the tower and out at the bottom. With no
// wrong bubble nothing changes.
void StackingManager::checkWrongAnswer() {
    const bool anyWrong =
        std::any_of(_bubbleList.begin(), _bubbleList.end(), [](const AnimalPtr& a) { return a && a->wrongAnswer; });
    if (!anyWrong) return;
    for (auto& a : _bubbleList) {
        if (!a) continue;
        a->setState(Animal::STATE_FALLDOWN);
        a->wrongAnswer = true;
    }
}

// The old top is thrown upward and joins the bubbles again, marked wrong so that it cannot land
// back on the tower. In STATE_DROP it leaves the display without onBubbleOut and without ending a
// flight. An empty tower gives null.
AnimalPtr StackingManager::popTower() {
    if (_towerList.empty()) return nullptr;
    AnimalPtr top = _towerList.back();
    _towerList.pop_back();
    top->setState(Animal::STATE_DROP);
    top->wrongAnswer = true;
    top->_velY = -200;
    top->wobbleLimit = 0;
    _bubbleList.push_back(top);
    updateTowerLooks();
    return top;
}

// _flightEnded gathers the landings and exits of both passes, so onBubbleEnd comes at most once an
// update, however many flights ended, and after the lists are compacted.
void StackingManager::update(double elapsed) {
    const std::uint64_t generation = _generation;
    _flightEnded = false;
    bubblePass(elapsed, generation);
    if (generation != _generation) return;
    bonusPass(generation);
    if (generation != _generation) return;
    if (_flightEnded) onBubbleEnd();
}

void StackingManager::bubblePass(double dt, std::uint64_t generation) {
    // By index: bubbles added by a callback join this pass; ones that leave become holes.
    for (std::size_t i = 0; i < _bubbleList.size(); ++i) {
        // This copy of the pointer keeps the animal and its skin alive if a callback empties the
        // list.
        AnimalPtr a = _bubbleList[i];
        if (!a) continue;
        const double L = offset();
        auto& skin = *a->skin;
        switch (a->state()) {
            case Animal::STATE_NONE:
            case Animal::STATE_DROP:
            case Animal::STATE_FALLDOWN:
                a->_velY += G * dt;
                skin.setY(skin.y() + a->_velY * dt + 0.5 * G * dt * dt);
                if (a->state() == Animal::STATE_DROP) {
                    const double w = skin.width();
                    a->floatStep(static_cast<std::int32_t>(w), static_cast<std::int32_t>(_displayWidth - w));
                }
                break;
            case Animal::STATE_BUBBLE:
                if (skin.y() > a->floatLine - L) {
                    // The rise is a fixed step per update, not scaled by dt as the fall above is.
                    skin.setY(skin.y() - a->floatingSpeed);
                    if (!a->checked && skin.y() < CHECK_ANSWER_LINE - L) {
                        // Marked before the call, so that the bubble is reported once only.
                        a->checked = true;
                        onBubbleCheck(a);
                    }
                } else {
                    a->setState(Animal::STATE_FLOAT);
                    onBubbleFloat(a);
                }
                break;
            // Set anew in each update, so that the bubble keeps its height on the display while
            // the layer scrolls.
            case Animal::STATE_FLOAT: skin.setY(a->floatLine - L); break;
            default: break;
        }
        if (generation != _generation) return;

        // Read again because a callback may have changed it, as checkWrongAnswer does.
        const std::int32_t state = a->state();
        if (falling(state)) {
            if (skin.y() > BOTTOM_POSITION - offset()) {
                const bool thrownOff = state == Animal::STATE_DROP;
                if (!thrownOff) onBubbleOut(a);
                if (generation != _generation) return;
                if (_layer) _layer->removeChild(a->skin);
                a->release();
                // The slot is emptied, not erased, so that indices hold until compact. The
                // comparison covers a callback that changed the list.
                if (i < _bubbleList.size() && _bubbleList[i] == a) _bubbleList[i] = nullptr;
                if (!thrownOff) _flightEnded = true;
            } else if (!a->wrongAnswer) {
                testLanding(a, i);
                if (generation != _generation) return;
            }
        } else if (state == Animal::STATE_FLOAT) {
            // The whole bubble stays on the display, the step past the turn included.
            const double c =
                std::max(widthOf(a->currentClip()) * 0.5 * Const::SCALE_FACTOR, a->sideReach) + a->horizontalSpeed;
            a->floatStep(static_cast<std::int32_t>(c), static_cast<std::int32_t>(_displayWidth - c));
        }
    }
    compact();
}

// The tower must not be empty. With a top from 450 to 550 and a dropHalf of 10, x = 445 covers 435
// to 455 and lands, while x = 560 covers 550 to 570 and misses.
bool StackingManager::landsOnTop(double x, double dropHalf) const {
    const AnimalPtr& top = _towerList.back();
    const double topHalf = widthOf(top->hitClip()) * 0.5 * Const::SCALE_FACTOR;
    const double topLeft = top->skin->x() - topHalf, topRight = top->skin->x() + topHalf;
    const double dropLeft = x - dropHalf, dropRight = x + dropHalf;
    // Touching ends do not count.
    return (dropLeft < topLeft && dropRight > topLeft) || (dropLeft < topRight && dropRight > topRight) ||
           (dropLeft > topLeft && dropRight < topRight);
}

bool StackingManager::testLanding(const AnimalPtr& a, std::size_t index) {
    auto& skin = *a->skin;
    auto leaveBubbleList = [&] {
        if (index < _bubbleList.size() && _bubbleList[index] == a) _bubbleList[index] = nullptr;
    };
    if (_towerList.empty()) {
        // The first animal needs no aim: it lands at any x once it is below the base.
        if (skin.y() <= TOWER_BASE_POSITION) return false;
        skin.setY(TOWER_BASE_POSITION);
        joinTower(a);
        updateTowerLooks();
        onBubbleStack(a);
        leaveBubbleList();
        makeStackSparks();
        checkStars();
        _flightEnded = true;
        return true;
    }
    const AnimalPtr top = _towerList.back();
    const double topHit = heightOf(top->hitClip());
    if (a->checkStackTop || skin.y() <= top->skin->y() - topHit * Const::SCALE_FACTOR) return false;
    // An animal gets one test, in the first update that finds it below the top's upper edge. After
    // a miss it falls on past the tower, and this mark keeps it from sticking to the side.
    a->checkStackTop = true;
    // Only the middle 40 % of the hit width has to meet the top: a clip 100 wide counts for 20 to
    // each side, before SCALE_FACTOR.
    if (!landsOnTop(skin.x(), widthOf(a->hitClip()) * 0.2 * Const::SCALE_FACTOR)) return false;
    // Called before the join, so a handler still reads the old top and the old tower height; for
    // the first animal, above, the join comes first.
    onBubbleStack(a);
    leaveBubbleList();
    // The animal sinks in by a tenth: on a top with a hit height of 100 it stands 90 above the
    // top's position, before SCALE_FACTOR.
    skin.setY(top->skin->y() - topHit * 0.9 * Const::SCALE_FACTOR);
    joinTower(a);
    updateTowerLooks();
    checkStars();
    makeStackSparks();
    _flightEnded = true;
    return true;
}

// A bonus falls by a fixed step and gets one landing test, as an animal does, but a missed one
// goes without a callback and ends no flight. The loop runs by index because checkStars may append
// another bonus meanwhile.
void StackingManager::bonusPass(std::uint64_t generation) {
    for (std::size_t i = 0; i < _collectableList.size(); ++i) {
        std::shared_ptr<Bonus> b = _collectableList[i];
        if (!b) continue;
        auto& skin = *b->skin;
        skin.setY(skin.y() + b->falldownSpeed);
        bool landed = false;
        if (!_towerList.empty() && !b->checkStackTop) {
            const AnimalPtr top = _towerList.back();
            if (skin.y() > top->skin->y() - heightOf(top->hitClip()) * Const::SCALE_FACTOR) {
                b->checkStackTop = true;
                if (landsOnTop(skin.x(), widthOf(b->currentClip()) * 0.2 * Const::SCALE_FACTOR)) {
                    landed = true;
                    skin.setY(top->skin->y() - heightOf(top->stackClip()) * 0.9 * Const::SCALE_FACTOR);
                    joinTower(b);
                    onBubbleStack(b);
                    if (generation != _generation) return;
                    if (i < _collectableList.size() && _collectableList[i] == b) _collectableList[i] = nullptr;
                    updateTowerLooks();
                    makeStackSparks();
                    checkStars();
                    _flightEnded = true;
                    if (generation != _generation) return;
                }
            }
        }
        if (!landed && skin.y() > BOTTOM_POSITION - offset()) {
            if (_layer) _layer->removeChild(b->skin);
            b->release();
            if (i < _collectableList.size() && _collectableList[i] == b) _collectableList[i] = nullptr;
        }
    }
    compact();
}

void StackingManager::compact() {
    std::erase(_bubbleList, nullptr);
    std::erase(_collectableList, nullptr);
}

// The new member goes to the back of the list, which is the tower's top. updateTowerLooks has to
// follow, since the states of the old and the new top are not touched here.
void StackingManager::joinTower(const AnimalPtr& a) {
    // A member changes only when the top moves on: one picture of the whole skin.
    if (auto look = a->child("clip_float")) look->setCacheAsBitmap(false);
    a->skin->setCacheAsBitmap(true);
    _towerList.push_back(a);
}

// Every member is set to STATE_STACK before the last one gets STATE_NONE, so the same code serves
// after a join and after a pop. scrollNeeded is called for an empty tower too, so that the view
// can follow it back down.
void StackingManager::updateTowerLooks() {
    for (auto& m : _towerList) {
        m->setState(Animal::STATE_STACK);
        m->_velY = 0;
        m->_velX = 0;
    }
    if (!_towerList.empty()) _towerList.back()->setState(Animal::STATE_NONE);
    scrollNeeded();
}

void StackingManager::makeStackSparks() {
    if (_towerList.empty() || !_dispatcher) return;
    const AnimalPtr& top = _towerList.back();
    TileSparks::start(*_dispatcher, top->skin, widthOf(top->currentClip()));
}

void StackingManager::checkStars() {
    if (_towerList.empty()) return;
    const AnimalPtr top = _towerList.back();
    const auto topClip = top->currentClip();
    if (topClip) {
        const rt::Rectangle topBounds = topClip->getBounds(nullptr);
        for (const auto& star : _skyObjectList) {
            if (!star->skin->visible() || !star->currentClip()) continue;
            if (!star->currentClip()->getBounds(nullptr).intersects(topBounds)) continue;
            // A hit star is hidden but stays in the list: it cannot be hit twice, and it still
            // marks the height the tower must pass before the next star.
            star->skin->setVisible(false);
            hitStarCallBack(star);
            if (_starEffects) {
                _starEffects->setPosition(star->skin->x(), star->skin->y());
                _starEffects->pickup();
            }
            addBonus();
            // One landing takes one star at most.
            break;
        }
    }
    // A smaller y is higher: with the last star at 100, a tower top at 90 has passed it and a new
    // star is placed.
    if (_skyObjectList.empty() || getTowerTopY() < _skyObjectList.back()->skin->y()) placeStar();
}

// With a range of 400 and the tower's top at x = 512, the star falls between 312 and 712, before
// it is moved clear of the HUD.
void StackingManager::placeStar() {
    auto star = std::make_shared<Star>();
    const double range = _levelData.skyObjectRange, distance = _levelData.skyObjectDistance;
    const double x = getTowerTopX() - range * 0.5 + rt::Random::global().next() * range;
    const double y = getTowerTopY() - distance;
    star->skin->setPosition(starXClearOfHud(star->skin->getBounds(star->skin.get()), x, y), y);
    star->skin->setCacheAsBitmap(true);
    if (_layer) _layer->addChild(star->skin);
    _skyObjectList.push_back(std::move(star));
}

void StackingManager::setHudArea(const rt::Rectangle& area) {
    _hudArea = area;
    // Only the stars still ahead of the tower: those it passed are out of its way.
    const double top = getTowerTopY();
    for (const auto& star : _skyObjectList) {
        auto& skin = *star->skin;
        // Hidden stars have been hit already. A star that is moved goes to the left, and a later,
        // smaller area does not bring it back.
        if (!skin.visible() || skin.y() >= top) continue;
        skin.setX(starXClearOfHud(skin.getBounds(&skin), skin.x(), skin.y()));
    }
}

double StackingManager::starXClearOfHud(const rt::Rectangle& look, double x, double y) const {
    if (_hudArea.isEmpty()) return x;
    // The layer's offset is never below 0 and the star stays until the tower passes it, so it
    // can be seen anywhere from its own height in the layer down: if that reaches the HUD's
    // rows, it keeps out of the HUD's columns, on their left as the HUD is in the right corner.
    // Room for the double panel's jiggling letters, with a little air.
    constexpr double GAP = 2 * DoublePanel::JIGGLE;
    if (y + look.top() >= _hudArea.bottom() + GAP) return x;
    if (x + look.right() <= _hudArea.left() - GAP || x + look.left() >= _hudArea.right() + GAP) return x;
    // The look's right edge ends GAP short of the HUD: with the HUD's left at 800 and a look
    // reaching 30 to the right, x is 770 - GAP.
    return _hudArea.left() - GAP - look.right();
}

void StackingManager::addBonus() {
    if (_towerList.empty()) return;
    std::shared_ptr<Bonus> bonus = _animalManager->createRandomBonus();
    if (!bonus) return;
    // Straight over the tower's top animal and FLOAT_LINE above the display's upper edge, whatever
    // the layer's offset, so the bonus falls into view.
    bonus->skin->setPosition(_towerList.back()->skin->x(), -offset() - FLOAT_LINE);
    bonus->skin->setCacheAsBitmap(true);
    _collectableList.push_back(bonus);
    if (_layer) _layer->addChild(bonus->skin);
}

void StackingManager::onBubbleClick(const AnimalPtr& a) {
    if (!a) return;
    if (_clickEnable) {
        if (a->state() != Animal::STATE_FLOAT) return;
        // The state changes before the callback, so getFloatBubbleCount no longer counts this
        // bubble when the handler runs.
        a->setState(Animal::STATE_FALLDOWN);
        a->_velY = 0;
        popBubbleCallBack(a, false);
        return;
    }
    const SubLevelData* sub = _levelData.getCurrentSubLevel();
    // With an answerCount of 2 and a double bubble in front, n is 4: a click with 3 bubbles in
    // play is reported as one that cannot pop, and with 4 it is ignored.
    std::int32_t n = sub ? sub->answerCount : SubLevelData().answerCount;
    if (_levelData.doubleBubble && !_bubbleList.empty() && _bubbleList.front() && _bubbleList.front()->doubleBubble)
        n *= 2;
    if (getBubbleCount() < n) popBubbleCallBack(a, true);
}

// Only the bubbles are told of the move; the tower, the stars and the bonuses simply go with the
// layer.
void StackingManager::stackLayerMoved(double dy) {
    for (auto& a : _bubbleList)
        if (a) a->moveSceneVerticallyBy(dy);
}

double StackingManager::getTowerBaseY() const {
    return _towerList.empty() ? TOWER_BASE_POSITION : _towerList.front()->skin->y();
}

// Measured with normalClip, not the clip now showing, so that a change of state does not alter the
// tower's height. The result is in the layer's units, and scrolling leaves it as it is.
double StackingManager::getTowerTopY() const {
    if (_towerList.empty()) return TOWER_BASE_POSITION;
    const AnimalPtr& top = _towerList.back();
    return top->skin->y() - heightOf(top->normalClip()) * Const::SCALE_FACTOR;
}

double StackingManager::getTowerTopX() const {
    return _towerList.empty() ? _displayWidth * 0.5 : _towerList.back()->skin->x();
}

// With the base at 578 and the top at 178 the height is 400.
double StackingManager::getTowerHeight() const { return _towerList.empty() ? 0 : TOWER_BASE_POSITION - getTowerTopY(); }

// Slots emptied during a pass are not counted. An animal that lands or falls out still has its
// slot during onBubbleStack or onBubbleOut and is counted there, but no longer in onBubbleEnd.
std::int32_t StackingManager::getBubbleCount() const {
    return static_cast<std::int32_t>(
        std::count_if(_bubbleList.begin(), _bubbleList.end(), [](const AnimalPtr& a) { return a != nullptr; }));
}

std::int32_t StackingManager::getFloatBubbleCount() const {
    return static_cast<std::int32_t>(std::count_if(_bubbleList.begin(), _bubbleList.end(), [](const AnimalPtr& a) {
        return a && a->state() == Animal::STATE_FLOAT;
    }));
}

std::int32_t StackingManager::getCollectableCount() const {
    return static_cast<std::int32_t>(
        std::count_if(_collectableList.begin(), _collectableList.end(), [](const auto& b) { return b != nullptr; }));
}

void StackingManager::release() {
    reset();
    if (_starEffects) {
        _starEffects->release();
        _starEffects->removeFromParent();
    }
    // With the handlers dropped, nothing here can call into their owner after the release.
    popBubbleCallBack = nullptr;
    onBubbleCheck = nullptr;
    onBubbleFloat = nullptr;
    onBubbleOut = nullptr;
    onBubbleStack = nullptr;
    onBubbleEnd = nullptr;
    scrollNeeded = nullptr;
    hitStarCallBack = nullptr;
}

}  // namespace game
