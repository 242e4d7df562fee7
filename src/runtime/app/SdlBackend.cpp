/*
 * Shows rendered cairo frames in an SDL window and turns SDL's queued events into calls on the
 * application. open() must succeed before pollEvents(), whose coordinate scaling reads the window
 * size. Each frame is uploaded to one streaming texture, whole in present() or only the changed
 * boxes in presentChanged(), and show() then draws that texture. The texture size is remembered so
 * that a new frame size, or a lost device, leads to a new texture. Window size changes and full
 * screen switches both end in syncSize(), which keeps the stage equal to the output in device
 * pixels.
 */
#include "runtime/app/SdlBackend.h"

#include <SDL.h>

#include <cctype>

#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"

namespace rt {

namespace {

// Key codes as the game knows them: letters upper case, digits, and the usual controls.
std::uint32_t keyCodeOf(SDL_Keycode k) {
    // SDL names letter keys by their lower case character whatever the shift state, so 'a' (97)
    // becomes 65 here with or without Shift.
    if (k >= 'a' && k <= 'z') return static_cast<std::uint32_t>(k - 'a' + 'A');
    if (k >= 0 && k < 128) {
        switch (k) {
            case SDLK_BACKQUOTE: return 192;
            case SDLK_MINUS: return 189;
            case SDLK_EQUALS: return 187;
            case SDLK_COMMA: return 188;
            case SDLK_PERIOD: return 190;
            case SDLK_SLASH: return 191;
            case SDLK_SEMICOLON: return 186;
            case SDLK_QUOTE: return 222;
            case SDLK_LEFTBRACKET: return 219;
            case SDLK_RIGHTBRACKET: return 221;
            case SDLK_BACKSLASH: return 220;
            case SDLK_DELETE: return 46;
            // Digits, space, Return (13), Escape (27), Tab and Backspace already have the wanted
            // value and pass through unchanged.
            default: return static_cast<std::uint32_t>(k);
        }
    }
    // Keys without an ASCII character have SDL codes far above 127 and need a table. The left and
    // right modifier keys share one code, and a key not listed gives 0.
    switch (k) {
        case SDLK_LEFT: return 37;
        case SDLK_UP: return 38;
        case SDLK_RIGHT: return 39;
        case SDLK_DOWN: return 40;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return 17;
        case SDLK_LALT:
        case SDLK_RALT: return 18;
        case SDLK_HOME: return 36;
        case SDLK_END: return 35;
        case SDLK_AC_BACK: return 27;
        case SDLK_KP_ENTER: return 13;
        default: return 0;
    }
}

// The character a key press stands for, or 0 when it has none. Outside the printable range only
// Return, Backspace, Tab and Escape keep their control code; arrows and function keys give 0. With
// Shift held, 'a' gives 'A' (65).
std::uint32_t charCodeOf(const SDL_Keysym& s) {
    SDL_Keycode k = s.sym;
    if (k < 32 || k >= 127)
        return (k == SDLK_RETURN || k == SDLK_BACKSPACE || k == SDLK_TAB || k == SDLK_ESCAPE)
                   ? static_cast<std::uint32_t>(k)
                   : 0;
    bool shift = (s.mod & KMOD_SHIFT) != 0;
    if (shift && k >= 'a' && k <= 'z') return static_cast<std::uint32_t>(k - 'a' + 'A');
    if (shift && k == SDLK_BACKQUOTE) return '~';
    return static_cast<std::uint32_t>(k);
}

}  // namespace

SdlBackend::~SdlBackend() { close(); }

bool SdlBackend::open(Application& app) {
    // Both hints stop SDL from making mouse events out of touches and touches out of mouse events.
    // Otherwise one tap could reach the application twice, as a finger and as a mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Trace::write(std::string("SdlBackend::open: ") + SDL_GetError());
        return false;
    }
    // Set before the window is made, so that close() on the failure path below also shuts the
    // subsystems down again.
    _inited = true;
    Stage& stage = app.stage();
    _window = SDL_CreateWindow("towerpals", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, stage.stageWidth(),
                               stage.stageHeight(), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!_window) {
        Trace::write(std::string("SdlBackend::open: no window: ") + SDL_GetError());
        close();
        return false;
    }
    // A renderer tied to the display's refresh is tried first, then a software one. With neither,
    // open() still succeeds: the window delivers input, and the present calls return early.
    _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!_renderer) _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    if (!_renderer) Trace::write(std::string("SdlBackend::open: no renderer, frames are not shown: ") + SDL_GetError());
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) stage.setFullScreenSize(mode.w, mode.h);
    // SDL may have text input switched on after video starts; it stays off until
    // setTextInput(true).
    SDL_StopTextInput();
    syncSize(app);
    return true;
}

// Releases in reverse order of creation, since a texture belongs to its renderer and the renderer
// to its window. Everything is reset afterwards, so a second call, such as the destructor's after
// an explicit close(), does nothing.
void SdlBackend::close() {
    if (_texture) SDL_DestroyTexture(_texture);
    if (_renderer) SDL_DestroyRenderer(_renderer);
    if (_window) SDL_DestroyWindow(_window);
    _texture = nullptr;
    _renderer = nullptr;
    _window = nullptr;
    if (_inited) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    _inited = false;
}

// Sets the stage to the renderer's output size, which counts device pixels and can exceed the
// window size on a high-density screen. Without a renderer the window size is used. A zero size is
// ignored, so the stage keeps its last usable one.
void SdlBackend::syncSize(Application& app) {
    if (!_window) return;
    int w = 0, h = 0;
    if (_renderer)
        SDL_GetRendererOutputSize(_renderer, &w, &h);
    else
        SDL_GetWindowSize(_window, &w, &h);
    if (w > 0 && h > 0) app.stage().setSize(w, h);
}

void SdlBackend::pollEvents(Application& app) {
    SDL_Event ev;
    Stage& stage = app.stage();
    // Window coordinates to device pixels (they differ on high-density screens).
    auto scale = [&](double& x, double& y) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(_window, &ww, &wh);
        // With a stage 2048 wide in a window 1024 wide, x = 100 becomes 200. The check avoids
        // dividing by zero for a window without area.
        if (ww > 0 && wh > 0) {
            x *= static_cast<double>(stage.stageWidth()) / ww;
            y *= static_cast<double>(stage.stageHeight()) / wh;
        }
    };
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: app.requestClose(); break;
            // The texture lost what it held (or is gone): the next frame goes out whole.
            case SDL_RENDER_TARGETS_RESET: _repaint = true; break;
            case SDL_RENDER_DEVICE_RESET:
                // No frame has size 0, so the size test in present() and presentChanged() fails
                // next time and the texture is replaced.
                _textureW = _textureH = 0;  // made again
                _repaint = true;
                break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        syncSize(app);
                        _repaint = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED: _repaint = true; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: app.setActive(true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: app.setActive(false); break;
                    case SDL_WINDOWEVENT_LEAVE:
                        // While a finger drives the pointer, the mouse leaving the window must not
                        // end the touch.
                        if (_finger < 0) app.pointerGone();
                        break;
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                // Motion and button events keep `which` at the same place in the SDL event union,
                // so reading it through ev.button serves all three types. Mouse input is dropped
                // while a finger is down, so that two devices never move the one pointer.
                if (ev.button.which == SDL_TOUCH_MOUSEID || _finger >= 0) break;
                double x = ev.type == SDL_MOUSEMOTION ? ev.motion.x : ev.button.x;
                double y = ev.type == SDL_MOUSEMOTION ? ev.motion.y : ev.button.y;
                scale(x, y);
                if (ev.type == SDL_MOUSEMOTION)
                    app.pointerMove(x, y);
                else if (ev.button.button == SDL_BUTTON_LEFT)
                    ev.type == SDL_MOUSEBUTTONDOWN ? app.pointerDown(x, y) : app.pointerUp(x, y);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                long long id = static_cast<long long>(ev.tfinger.fingerId);
                // The first finger to land claims the pointer until it lifts. A second one fails
                // the test below for all its events, even if it stays down longer than the first.
                if (ev.type == SDL_FINGERDOWN && _finger < 0) _finger = id;
                if (id != _finger) break;  // only the first touch is the pointer
                // Touch positions are fractions of the window from 0 to 1, so they are multiplied
                // by the stage size directly and do not go through scale().
                double x = ev.tfinger.x * stage.stageWidth(), y = ev.tfinger.y * stage.stageHeight();
                if (ev.type == SDL_FINGERDOWN) {
                    app.pointerDown(x, y);
                } else if (ev.type == SDL_FINGERMOTION) {
                    app.pointerMove(x, y);
                } else {
                    app.pointerUp(x, y);
                    // A lifted finger hovers over nothing, unlike a mouse after its button is
                    // released, so the pointer is also taken away. The release comes first, while
                    // the pointer still has its target.
                    app.pointerGone();
                    _finger = -1;
                }
                break;
            }
            case SDL_KEYDOWN:
                if (ev.key.keysym.sym == SDLK_F11 ||
                    (ev.key.keysym.sym == SDLK_RETURN && (ev.key.keysym.mod & KMOD_ALT))) {
                    // Auto-repeat is ignored, or holding the key would flip the mode again and
                    // again. The press is not passed on as a key.
                    if (!ev.key.repeat) stage.setFullScreen(!stage.fullScreen());
                    break;
                }
                app.keyDown(charCodeOf(ev.key.keysym), keyCodeOf(ev.key.keysym.sym));
                break;
            case SDL_KEYUP: app.keyUp(charCodeOf(ev.key.keysym), keyCodeOf(ev.key.keysym.sym)); break;
            case SDL_TEXTINPUT: app.textInput(ev.text.text); break;
            default: break;
        }
    }
}

void SdlBackend::present(Application&, cairo_surface_t* frame) {
    if (!_renderer || !frame) return;
    // Cairo may hold back drawing; the flush completes it before the pixels are read directly.
    cairo_surface_flush(frame);
    int w = cairo_image_surface_get_width(frame), h = cairo_image_surface_get_height(frame);
    if (w <= 0 || h <= 0) return;
    if (!_texture || w != _textureW || h != _textureH) {
        if (_texture) SDL_DestroyTexture(_texture);
        // ARGB8888 has the same layout as cairo's ARGB32, one native-endian 32-bit word per pixel,
        // so rows are copied without conversion.
        _texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        _textureW = w;
        _textureH = h;
        if (!_texture) {
            Trace::write(std::string("SdlBackend::present: no texture: ") + SDL_GetError());
            return;
        }
    }
    SDL_UpdateTexture(_texture, nullptr, cairo_image_surface_get_data(frame), cairo_image_surface_get_stride(frame));
    show();
}

void SdlBackend::presentChanged(Application& app, cairo_surface_t* frame, const std::vector<Rectangle>& changed) {
    if (!_renderer || !frame) return;
    cairo_surface_flush(frame);
    const int w = cairo_image_surface_get_width(frame), h = cairo_image_surface_get_height(frame);
    // A missing or wrongly sized texture holds no earlier frame to patch, so the whole frame is
    // sent.
    if (!_texture || w != _textureW || h != _textureH) {
        present(app, frame);
        return;
    }
    // Only the changed boxes travel to the texture; the rest of it still holds the frame.
    const unsigned char* data = cairo_image_surface_get_data(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    const SDL_Rect all{0, 0, w, h};
    for (const Rectangle& box : changed) {
        const SDL_Rect b{static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.width),
                         static_cast<int>(box.height)};
        SDL_Rect r;
        // Clipped to the frame, because the source pointer is computed from the box and must stay
        // within the pixel data. Boxes wholly outside are skipped.
        if (!SDL_IntersectRect(&b, &all, &r)) continue;
        // The first pixel of the box: rows down times the stride, plus 4 bytes per pixel across.
        // With stride 4096, r.y = 2 and r.x = 10 that is 8192 + 40 = 8232.
        SDL_UpdateTexture(_texture, &r, data + static_cast<std::ptrdiff_t>(r.y) * stride + 4 * r.x, stride);
    }
    show();
}

void SdlBackend::show() {
    // What the back buffer holds after a present is undefined, so the full texture is drawn every
    // time, even when only a small box of it was updated.
    SDL_RenderClear(_renderer);
    SDL_RenderCopy(_renderer, _texture, nullptr, nullptr);
    SDL_RenderPresent(_renderer);
}

bool SdlBackend::setFullScreen(Application& app, bool on) {
    if (!_window) return false;
    const bool wasFull = (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_Rect screen{};
    const int display = SDL_GetWindowDisplayIndex(_window);
    // The place is saved only on the way in from windowed mode. Asking again while already full
    // would otherwise overwrite it with the screen's own size.
    if (on && !wasFull && SDL_GetDisplayBounds(display < 0 ? 0 : display, &screen) == 0) {
        // Full screen is asked of the window manager; with none the window would keep its
        // size while the picture is made for the screen. The window is given the screen's
        // place and size itself first, and gets its own back on the way out.
        SDL_GetWindowPosition(_window, &_windowed.x, &_windowed.y);
        SDL_GetWindowSize(_window, &_windowed.w, &_windowed.h);
        SDL_SetWindowBordered(_window, SDL_FALSE);
        SDL_SetWindowPosition(_window, screen.x, screen.y);
        SDL_SetWindowSize(_window, screen.w, screen.h);
    }
    if (SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Trace::write(std::string("SdlBackend::setFullScreen: ") + SDL_GetError());
        // The window was already stretched over the screen above, so a refused switch puts it
        // back.
        if (on && !wasFull && _windowed.w > 0) restoreWindowed();
        return false;
    }
    if (!on && wasFull && _windowed.w > 0) restoreWindowed();
    syncSize(app);
    return true;
}

void SdlBackend::restoreWindowed() {
    SDL_SetWindowBordered(_window, SDL_TRUE);
    SDL_SetWindowSize(_window, _windowed.w, _windowed.h);
    SDL_SetWindowPosition(_window, _windowed.x, _windowed.y);
    // Width 0 marks the place as used up, so it is not applied a second time.
    _windowed = Place{};
}

void SdlBackend::setTextInput(bool on) {
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void SdlBackend::waitUntil(long long ms) {
    long long now = Clock::millisSinceStart();
    // A moment already past returns at once; without the test the negative difference would turn
    // into a huge unsigned delay.
    if (ms > now) SDL_Delay(static_cast<Uint32>(ms - now));
}

}  // namespace rt
