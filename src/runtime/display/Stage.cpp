/*
 * Keeps the stage's size, full-screen flag, orientation, frame rate and focus, and announces
 * changes of size, orientation and focus as events. The methods that dispatch return early when
 * the value stays the same. State is stored before the event that reports it, so listeners already
 * read the new value; only the refusable orientation event goes out beforehand.
 */
#include "runtime/display/Stage.h"

#include <algorithm>
#include <cmath>

#include "runtime/events/Event.h"

namespace rt {

std::shared_ptr<Stage> Stage::create(int width, int height) { return std::make_shared<Stage>(width, height); }

Stage::Stage(int width, int height)
    : _width(std::max(0, width)), _height(std::max(0, height)), _fullScreenWidth(_width), _fullScreenHeight(_height) {
    setName("stage");
}

void Stage::setSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == _width && height == _height) return;
    _width = width;
    _height = height;
    invalidate();
    Event e(Event::RESIZE);
    dispatchEvent(e);
}

void Stage::setFullScreenSize(int width, int height) {
    _fullScreenWidth = std::max(0, width);
    _fullScreenHeight = std::max(0, height);
}

void Stage::setFullScreen(bool on) {
    if (on == _fullScreen) return;
    if (fullScreenRequest && !fullScreenRequest(on)) return;
    _fullScreen = on;
}

bool Stage::changeOrientation(std::string_view after) {
    if (after == _orientation) return true;
    StageOrientationEvent changing(StageOrientationEvent::ORIENTATION_CHANGING, _orientation, after);
    dispatchEvent(changing);
    if (changing.isDefaultPrevented()) return false;
    // Copied because the next line overwrites the string that the second event has to report.
    std::string before = _orientation;
    _orientation = std::string(after);
    StageOrientationEvent changed(StageOrientationEvent::ORIENTATION_CHANGE, before, after);
    dispatchEvent(changed);
    return true;
}

void Stage::setFrameRate(double fps) {
    // NaN would pass through clamp unchanged, so non-finite rates leave the old one; 0 becomes 1
    // and 500 becomes 240.
    if (!std::isfinite(fps)) return;
    _frameRate = std::clamp(fps, 1.0, 240.0);
}

void Stage::setFocus(DisplayObject* obj) {
    DisplayObject* old = focus();
    if (old == obj) return;
    std::shared_ptr<DisplayObject> oldHeld = _focus.lock();
    // An object that no shared_ptr owns gives null here, which clears the focus. Both strong
    // references keep the two parties alive while listeners run.
    std::shared_ptr<DisplayObject> held = obj ? obj->weak_from_this().lock() : nullptr;
    _focus = held;
    if (oldHeld) {
        FocusEvent e(FocusEvent::FOCUS_OUT, obj);
        oldHeld->dispatchEvent(e);
    }
    if (held) {
        FocusEvent e(FocusEvent::FOCUS_IN, oldHeld.get());
        held->dispatchEvent(e);
    }
}

}  // namespace rt
