#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

class EventDispatcher;
class DisplayObject;

// Something that happened, delivered to the listeners of its type. Pointer events bubble
// from their target to every ancestor; the others stay on their target.
class Event {
public:
    static constexpr std::string_view ENTER_FRAME = "enterFrame";  // on the stage, each frame
    static constexpr std::string_view RESIZE = "resize";           // on the stage
    static constexpr std::string_view ACTIVATE = "activate";       // on the application
    static constexpr std::string_view DEACTIVATE = "deactivate";   // on the application
    static constexpr std::string_view ADDED_TO_STAGE = "addedToStage";
    static constexpr std::string_view REMOVED_FROM_STAGE = "removedFromStage";
    static constexpr std::string_view CHANGE = "change";
    static constexpr std::string_view COMPLETE = "complete";
    static constexpr std::string_view CLOSE = "close";  // on the application: window closed

    explicit Event(std::string_view type, bool bubbles = false, bool cancelable = false)
        : _type(type), _bubbles(bubbles), _cancelable(cancelable) {}
    virtual ~Event() = default;

    const std::string& type() const { return _type; }
    bool bubbles() const { return _bubbles; }
    // Where the event happened, and whose listeners hear it now.
    EventDispatcher* target() const { return _target; }
    EventDispatcher* currentTarget() const { return _currentTarget; }

    // Stops the bubbling after the current object's listeners.
    void stopPropagation() { _stopped = true; }
    // Stops at once: no further listener hears it.
    void stopImmediatePropagation() { _stopped = _stoppedNow = true; }
    bool propagationStopped() const { return _stopped; }
    // Refuses what the event announces, where it can be refused.
    void preventDefault() { _prevented = _cancelable; }
    bool isDefaultPrevented() const { return _prevented; }
    bool cancelable() const { return _cancelable; }

    template <class T>
    T* as() {
        return dynamic_cast<T*>(this);
    }

private:
    friend class EventDispatcher;
    std::string _type;
    bool _bubbles;
    bool _cancelable;
    bool _prevented = false;
    bool _stopped = false;
    bool _stoppedNow = false;
    EventDispatcher* _target = nullptr;
    EventDispatcher* _currentTarget = nullptr;
};

// The one primary pointer (mouse or first touch). Coordinates in stage pixels and in the
// current target's own space.
class PointerEvent : public Event {
public:
    static constexpr std::string_view PRESS = "pointerPress";
    static constexpr std::string_view RELEASE = "pointerRelease";
    // The pointer moved off the object and all of its children (or the object went away
    // from under it).
    static constexpr std::string_view LEAVE = "pointerLeave";
    static constexpr std::string_view MOVE = "pointerMove";

    PointerEvent(std::string_view type, double atX, double atY, bool bubbles = true)
        : Event(type, bubbles), stageX(atX), stageY(atY) {}

    double stageX, stageY;
    double localX() const;
    double localY() const;
};

// The device turns (on the stage). ORIENTATION_CHANGING comes first and may be refused
// with preventDefault; ORIENTATION_CHANGE follows when it was not.
class StageOrientationEvent : public Event {
public:
    static constexpr std::string_view ORIENTATION_CHANGING = "orientationChanging";
    static constexpr std::string_view ORIENTATION_CHANGE = "orientationChange";
    // Orientations.
    static constexpr std::string_view DEFAULT = "default";
    static constexpr std::string_view UPSIDE_DOWN = "upsideDown";
    static constexpr std::string_view ROTATED_LEFT = "rotatedLeft";
    static constexpr std::string_view ROTATED_RIGHT = "rotatedRight";
    static constexpr std::string_view UNKNOWN = "unknown";

    StageOrientationEvent(std::string_view type, std::string_view before, std::string_view after)
        : Event(type, false, type == ORIENTATION_CHANGING), beforeOrientation(before), afterOrientation(after) {}

    std::string beforeOrientation, afterOrientation;
};

// A key released. `charCode` is the character's code (0 when none), `keyCode` the key's.
class KeyboardEvent : public Event {
public:
    static constexpr std::string_view KEY_UP = "keyUp";
    static constexpr std::string_view KEY_DOWN = "keyDown";

    KeyboardEvent(std::string_view type, std::uint32_t character, std::uint32_t key)
        : Event(type, true), charCode(character), keyCode(key) {}

    std::uint32_t charCode, keyCode;
};

// Text typed while an input field has the focus (UTF-8).
class TextInputEvent : public Event {
public:
    static constexpr std::string_view TEXT_INPUT = "textInput";
    explicit TextInputEvent(std::string typed) : Event(TEXT_INPUT, true), text(std::move(typed)) {}
    std::string text;
};

// The keyboard focus came to (FOCUS_IN) or left (FOCUS_OUT) the target; `related` is the
// other party, or null.
class FocusEvent : public Event {
public:
    static constexpr std::string_view FOCUS_IN = "focusIn";
    static constexpr std::string_view FOCUS_OUT = "focusOut";
    FocusEvent(std::string_view type, DisplayObject* other) : Event(type, false), related(other) {}
    DisplayObject* related;
};

}  // namespace rt
