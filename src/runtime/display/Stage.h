#pragma once

#include <memory>
#include <string>

#include "runtime/display/DisplayObjectContainer.h"

namespace rt {

// The root of what is shown: its size is the window's in device pixels. Frame events
// (Event::ENTER_FRAME) and resizes (Event::RESIZE) are dispatched on it; key releases
// (KeyboardEvent::KEY_UP) go to the focused object, if any, and bubble to it.
class Stage : public DisplayObjectContainer {
public:
    static std::shared_ptr<Stage> create(int width = 1024, int height = 768);
    Stage(int width, int height);

    int stageWidth() const { return _width; }
    int stageHeight() const { return _height; }
    // Sets the size and, when it changed, dispatches Event::RESIZE.
    void setSize(int width, int height);

    // The screen's size for full-screen play.
    int fullScreenWidth() const { return _fullScreenWidth; }
    int fullScreenHeight() const { return _fullScreenHeight; }
    void setFullScreenSize(int width, int height);
    bool fullScreen() const { return _fullScreen; }
    // Asks the backend to switch (if one is attached); the stage then reports its new size.
    // Without a backend the setting is simply kept.
    void setFullScreen(bool on);

    double frameRate() const { return _frameRate; }
    void setFrameRate(double fps);  // kept within 1..240

    // Plain settings, kept for those who read them.
    std::string scaleMode = "noScale";
    std::string align = "TL";
    std::string quality = "high";
    // Whether the picture turns with the device.
    bool autoOrients = false;
    // StageOrientationEvent's names; "default" at first.
    const std::string& orientation() const { return _orientation; }
    // The device turned: announces it (refusable), then takes it. Returns whether it was taken.
    bool changeOrientation(std::string_view after);
    std::uint32_t color = 0xFFFFFF;  // background

    // The object that gets key and text input (an input text field), or null.
    DisplayObject* focus() const { return _focus.lock().get(); }
    // Moves the focus, sending FocusEvent::FOCUS_OUT to the old and FOCUS_IN to the new.
    void setFocus(DisplayObject* obj);

    // The enter-frame event, made once and reused each frame.
    Event& enterFrameEvent() { return _enterFrame; }

    // Called with the new value when setFullScreen asks for a change; false: not done.
    Function<bool(bool)> fullScreenRequest;
    // Turns the on-screen keyboard (the platform's text input) on or off for an input field
    // that takes or leaves the focus; unset: there is none.
    Function<void(bool)> textInputRequest;

private:
    int _width, _height;
    int _fullScreenWidth, _fullScreenHeight;
    bool _fullScreen = false;
    double _frameRate = 30;
    std::weak_ptr<DisplayObject> _focus;
    std::string _orientation{StageOrientationEvent::DEFAULT};
    Event _enterFrame{Event::ENTER_FRAME};
};

using StagePtr = std::shared_ptr<Stage>;

}  // namespace rt
