#pragma once

#include "runtime/app/Backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace rt {

// A resizable SDL2 window. The mouse and the first finger act as the one primary pointer;
// key releases and text input are forwarded; focus loss and gain become deactivate and
// activate, size changes resize the stage, closing the window ends the loop. F11 and
// Alt+Enter toggle full screen, which covers the screen with or without a window manager.
class SdlBackend : public Backend {
public:
    SdlBackend() = default;
    ~SdlBackend() override;

    bool open(Application& app) override;
    void pollEvents(Application& app) override;
    bool wantsFrames() const override { return true; }
    void present(Application& app, cairo_surface_t* frame) override;
    void presentChanged(Application& app, cairo_surface_t* frame, const std::vector<Rectangle>& changed) override;
    bool realTime() const override { return true; }
    bool setFullScreen(Application& app, bool on) override;
    void setTextInput(bool on) override;
    bool wantsRepaint() override {
        const bool wanted = _repaint;
        _repaint = false;
        return wanted;
    }
    void waitUntil(long long ms) override;
    void close() override;

private:
    void syncSize(Application& app);
    void show();
    void restoreWindowed();

    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Texture* _texture = nullptr;
    int _textureW = 0, _textureH = 0;
    bool _repaint = false;
    long long _finger = -1;  // the touch that drives the pointer, -1 when none
    bool _inited = false;
    // The window's place and size before it was made full screen (width 0: none kept).
    struct Place {
        int x = 0, y = 0, w = 0, h = 0;
    } _windowed;
};

}  // namespace rt
