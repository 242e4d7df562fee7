#pragma once

#include <cairo.h>

#include <vector>

#include "runtime/geom/Rectangle.h"

namespace rt {

class Application;

// Where frames are shown and input comes from: a window, or nothing at all (headless).
class Backend {
public:
    virtual ~Backend() = default;

    // Prepares the output at the stage's size; false (with a trace line) when it cannot.
    virtual bool open(Application& app) = 0;
    // Hands input that arrived since the last frame to the application's inject calls.
    virtual void pollEvents(Application& app) = 0;
    // Whether the application renders every frame for this backend.
    virtual bool wantsFrames() const = 0;
    // Shows a rendered frame (premultiplied ARGB32, the stage's size).
    virtual void present(Application& app, cairo_surface_t* frame) = 0;
    // Shows a frame that differs from the one shown last only inside `changed` (whole
    // frame pixels); a backend that cannot update part of what it shows shows it all.
    virtual void presentChanged(Application& app, cairo_surface_t* frame, const std::vector<Rectangle>& changed) {
        (void)changed;
        present(app, frame);
    }
    // Whether the window lost what it showed (uncovered, resized) and wants the frame
    // again though nothing changed.
    virtual bool wantsRepaint() { return false; }
    // A window's frames follow the real clock; headless frames follow the virtual one.
    virtual bool realTime() const = 0;
    // Returns true when the switch is done (the stage is then resized by the backend).
    virtual bool setFullScreen(Application&, bool) { return false; }
    // On-screen keyboard / IME text input while an input field has the focus.
    virtual void setTextInput(bool) {}
    // Sleeps until the given real time (ms since start) or until input arrives.
    virtual void waitUntil(long long ms);
    virtual void close() {}
};

}  // namespace rt
