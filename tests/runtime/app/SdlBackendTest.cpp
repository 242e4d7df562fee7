/*
 * Feeds hand-made SDL events through SDL's own queue to the window backend and checks the
 * application events that come out. The fixture opens a small window with a 100 × 100 pad at the
 * origin and logs pointer, key, text and life-cycle events in one list, so their relative order is
 * tested too. Events are queued before the loop runs, and the tests are skipped where SDL has no
 * video.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/app/Application.h"
#include "runtime/app/SdlBackend.h"
#include "runtime/core/Clock.h"
#include "runtime/display/Sprite.h"

using namespace rt;

namespace {

// The real window backend on SDL's offscreen driver, fed with queued SDL events.
class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 0 keeps a driver already chosen in the environment. This has to come before
        // the backend is made, because SDL reads the variable when its video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Clock::useReal();
        Settings s;
        app = std::make_unique<Application>(s, std::make_unique<SdlBackend>(), 320, 240);
        auto pad = Sprite::create();
        pad->graphics().beginFill(0xFF0000);
        pad->graphics().drawRect(0, 0, 100, 100);
        pad->setName("pad");
        app->stage().addChild(pad);
        for (auto t : {PointerEvent::PRESS, PointerEvent::RELEASE, PointerEvent::LEAVE})
            pad->addEventListener(t, [this, t](Event&) { log.emplace_back(t); });
        for (auto t : {Event::ACTIVATE, Event::DEACTIVATE, Event::CLOSE})
            app->addEventListener(t, [this, t](Event&) { log.emplace_back(t); });
        app->stage().addEventListener(KeyboardEvent::KEY_UP, [this](Event& e) {
            log.push_back("key" + std::to_string(e.as<KeyboardEvent>()->charCode));
        });
        app->stage().addEventListener(TextInputEvent::TEXT_INPUT,
                                      [this](Event& e) { log.push_back("text:" + e.as<TextInputEvent>()->text); });
    }
    void TearDown() override {
        // The application goes first, while the real clock it ran on is still in use; the clock
        // then returns to virtual for later tests in the same process.
        app.reset();
        Clock::useVirtual(0);
    }
    // SDL copies the event into its queue, so passing a local one is fine.
    static void push(SDL_Event e) { SDL_PushEvent(&e); }
    static SDL_Event mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        // A device id other than SDL_TOUCH_MOUSEID, which SDL gives to mouse events it makes up
        // from touches.
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        // SDL_Event is a union, so a motion event gets its position through its own member.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        }
        return e;
    }
    static SDL_Event window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    std::unique_ptr<Application> app;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(SdlWindow, MouseTouchKeysFocusAndClose) {
    if (app->headless()) GTEST_SKIP() << "no SDL video here";
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    push(mouse(SDL_MOUSEBUTTONUP, 10, 10));
    // Outside the pad, so the pointer leaves it.
    push(mouse(SDL_MOUSEMOTION, 200, 200));
    // A touch: the first finger is the pointer; a second finger is ignored.
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 7;
    // Touch positions are fractions of the window: 0.1 of 320 × 240 is (32, 24), which lies on the
    // pad.
    f.tfinger.x = 0.1f;
    f.tfinger.y = 0.1f;
    push(f);
    // Same place but another finger; if it were not ignored, the log would hold an extra
    // "pointerPress".
    SDL_Event other = f;
    other.tfinger.fingerId = 8;
    push(other);
    // A lifted finger is no longer over anything, so it gives a release and then a leave, unlike
    // the mouse, which had to move away.
    f.type = SDL_FINGERUP;
    push(f);
    SDL_Event key{};
    key.type = SDL_KEYUP;
    // The backquote's key code is its character code, 96, hence "key96" in the log.
    key.key.keysym.sym = SDLK_BACKQUOTE;
    push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "ok");
    push(text);
    push(window(SDL_WINDOWEVENT_FOCUS_LOST));
    push(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"pointerPress", "pointerRelease", "pointerLeave", "pointerPress",
                                             "pointerRelease", "pointerLeave", "key96", "text:ok", "deactivate",
                                             "activate", "close"}));
    // The frame in progress is still counted although the quit event was queued before the loop
    // began.
    EXPECT_GE(app->frameCount(), 1);
}

// A pointer listener that throws is traced like any other failing callback: the loop goes
// on, the input queued behind it is delivered, and the frame's listeners still run.
TEST_F(SdlWindow, AFailingPointerListenerDoesNotEndTheLoop) {
    if (app->headless()) GTEST_SKIP() << "no SDL video here";
    auto pad = app->stage().getChildByName("pad");
    // Added after the fixture's own PRESS listener, which therefore logs "pointerPress" before
    // this one throws.
    pad->addEventListener(PointerEvent::PRESS, [](Event&) { throw std::runtime_error("boom"); });
    int frames = 0;
    app->stage().addEventListener(Event::ENTER_FRAME, [&](Event&) { ++frames; });
    push(mouse(SDL_MOUSEBUTTONDOWN, 10, 10));
    push(mouse(SDL_MOUSEBUTTONUP, 10, 10));
    EXPECT_NO_THROW(app->runFrames(3));
    EXPECT_EQ(log, (std::vector<std::string>{"pointerPress", "pointerRelease"}));
    EXPECT_EQ(frames, 3);
}
