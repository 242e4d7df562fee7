#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/GameServices.h"
#include "runtime/core/Function.h"
#include "runtime/core/Value.h"
#include "runtime/display/MovieClip.h"
#include "runtime/events/Event.h"

namespace game {

class Animal;
using AnimalPtr = std::shared_ptr<Animal>;

// One animal the child sees: a cage icon, a bubble, a falling animal or a tower member.
// It wraps its skin, an editor-made clip with a named child for each look, shows the look
// of its state, pulses its bubble, floats sideways and reports presses on the skin.
// Animals are held by shared pointer; the press report needs one.
class Animal : public platform::IPlatformInterface, public std::enable_shared_from_this<Animal> {
public:
    static constexpr std::int32_t ANIMAL_BEE = 0;
    static constexpr std::int32_t ANIMAL_BOBCAT = 1;
    static constexpr std::int32_t ANIMAL_CATMEOWS = 2;
    static constexpr std::int32_t ANIMAL_CATPURR = 3;
    static constexpr std::int32_t ANIMAL_CHICKEN = 4;
    static constexpr std::int32_t ANIMAL_CHIMP = 5;
    static constexpr std::int32_t ANIMAL_COW = 6;
    static constexpr std::int32_t ANIMAL_CRICKET = 7;
    static constexpr std::int32_t ANIMAL_CROW = 8;
    static constexpr std::int32_t ANIMAL_DOG = 9;
    static constexpr std::int32_t ANIMAL_DONKEY = 10;
    static constexpr std::int32_t ANIMAL_ELEPHANT = 11;
    static constexpr std::int32_t ANIMAL_FROGS = 12;
    static constexpr std::int32_t ANIMAL_HORSERUN = 13;
    static constexpr std::int32_t ANIMAL_OWL = 14;
    static constexpr std::int32_t ANIMAL_PIG = 15;
    static constexpr std::int32_t ANIMAL_RATTLESNAKE = 16;
    static constexpr std::int32_t ANIMAL_SEAGULLS = 17;
    static constexpr std::int32_t ANIMAL_SEAL = 18;
    static constexpr std::int32_t ANIMAL_WOLF = 19;
    static constexpr std::int32_t ANIMAL_TIGER = 20;
    static constexpr std::int32_t ANIMAL_BIRD = 21;
    static constexpr std::int32_t ANIMAL_DUCK = 22;
    static constexpr std::int32_t ANIMAL_HAWK = 23;
    static constexpr std::int32_t ANIMAL_HORSE = 24;
    static constexpr std::int32_t ANIMAL_SHEEP = 25;
    static constexpr std::int32_t ANIMAL_ROOSTER = 26;
    static constexpr std::int32_t ANIMAL_GOOSE = 27;
    static constexpr std::int32_t ANIMAL_BONUS = 100;
    static constexpr std::int32_t ANIMAL_SKY = 101;

    static constexpr std::int32_t STATE_BUBBLE = 0;
    static constexpr std::int32_t STATE_NONE = 1;
    static constexpr std::int32_t STATE_FLOAT = 2;
    static constexpr std::int32_t STATE_DROP = 3;
    static constexpr std::int32_t STATE_STACK = 4;
    static constexpr std::int32_t STATE_SELECT = 5;
    static constexpr std::int32_t STATE_FALLDOWN = 6;
    static constexpr std::int32_t STATE_INTRODUCE = 7;

    static constexpr std::int32_t DIRECTION_INVALID = -1;
    static constexpr std::int32_t DIRECTION_LEFT = 0;
    static constexpr std::int32_t DIRECTION_RIGHT = 1;
    static constexpr std::int32_t DIRECTION_UP = 2;
    static constexpr std::int32_t DIRECTION_DOWN = 3;

    using ClickCallBack = rt::Function<void(const AnimalPtr&)>;

    Animal(rt::MovieClipPtr skin, std::int32_t code, std::string name, bool doubleBubble = false);
    ~Animal() override;
    Animal(const Animal&) = delete;
    Animal& operator=(const Animal&) = delete;

    rt::MovieClipPtr skin;
    std::int32_t code;
    std::string name;

    double floatingSpeed = 7;
    double falldownSpeed = 20;
    double horizontalSpeed = 5;
    double verticalSpeed = 2;
    double floatLine = 110;
    std::int32_t horizontalDirection = DIRECTION_INVALID;
    std::int32_t verticalDirection = DIRECTION_INVALID;
    double wobbleY = 0;
    double wobbleOffset = 0;
    double wobbleLimit = 0;
    // How far a floating bubble's look reaches to either side of its position, at the top of
    // its pulse (0: its clip's own half width is taken).
    double sideReach = 0;
    bool doubleBubble = false;
    double _velY = 0;
    double _velX = 0;
    bool wrongAnswer = false;
    bool selected = false;
    bool checked = false;
    bool checkStackTop = false;
    ClickCallBack clickCallBack;

    std::int32_t state() const { return _state; }
    // Also when unchanged: the look is updated again.
    void setState(std::int32_t value);
    void updateRes();

    const rt::DisplayObjectPtr& currentClip() const { return _currentClip; }
    rt::DisplayObjectPtr normalClip() const;
    rt::DisplayObjectPtr hitClip() const;
    rt::DisplayObjectPtr stackClip() const;

    // One frame of float motion; the bounds are in the skin's container's coordinates.
    void floatStep(std::int32_t leftMax, std::int32_t rightMax);
    // Keeps a floating bubble at its place on screen while its layer scrolls.
    void moveSceneVerticallyBy(double dy);

    // Leaves the skin in its container.
    void release() override;
    void init() override {}
    void update(double) override {}
    void onBack() override {}

    // The child of the skin of that name, or null.
    rt::DisplayObjectPtr child(const char* name) const;

private:
    void onPress(rt::Event& event);
    void startPulse();
    void stopPulse();
    void pulseLeg(const char* axis, bool swell);
    void show(const rt::DisplayObjectPtr& clip);
    void fallback();

    std::int32_t _state = STATE_NONE;
    rt::DisplayObjectPtr _currentClip;
    rt::DisplayObjectPtr _normal, _float, _bubble, _drop, _stack, _select, _hit;
    double _bubbleScale = 1;
    // The legs' targets, made once so that the pulse allocates no records as it runs.
    rt::Value _swellX, _shrinkX, _swellY, _shrinkY;
    bool _swellingX = false, _swellingY = false;
    rt::Function<void(const rt::Value&)> _onPulseX, _onPulseY;
    bool _listening = false;
};

}  // namespace game
