/*
 * Checks the headless application from outside: frame timing, routing of pointer and key input,
 * life-cycle events and the refusal of URLs. Most tests build an application on the virtual clock,
 * drive it with direct calls such as runFrames or pointerDown, and compare what their listeners
 * logged. The clock is shared by the whole process, so the helper sets it anew for each
 * application.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/core/Clock.h"
#include "runtime/display/Sprite.h"
#include "testing/Boxes.h"

using namespace rt;
using tp::testing::box;

namespace {

// The clock turns virtual before the application is built, so its frame times start from a known
// point. The parameter is there for the lookup in HooksRunBeforeEnterFrame.
std::unique_ptr<Application> headlessApp() {
    Clock::useVirtual(0);
    Settings s;
    s.headless = true;
    s.parameters["code"] = "ABCD1234";
    return std::make_unique<Application>(s);
}

}  // namespace

TEST(ApplicationFrames, ExactMillisecondsPerFrameWithoutDrift) {
    // The gaps fit frame k starting at k * 1000 / fps, rounded down. At 24 fps that is 0, 41, 83
    // and 125 ms, which gives gaps of 41, 42 and 42.
    struct Case {
        double fps;
        std::vector<int> first;
    } cases[] = {{30, {33, 33, 34, 33, 33, 34}}, {24, {41, 42, 42, 41, 42, 42}}, {60, {16, 17, 17, 16}}};
    for (auto& c : cases) {
        auto app = headlessApp();
        app->stage().setFrameRate(c.fps);
        std::vector<std::int64_t> at;
        std::vector<double> heard;
        app->stage().addEventListener(Event::ENTER_FRAME, [&](Event&) { at.push_back(Clock::millisSinceStart()); });
        // Ten seconds of frames, 300 at 30 fps. Rounding each frame to 33 ms by itself would end
        // at 9900 ms, so the check for exactly 10000 catches drift.
        int n = static_cast<int>(c.fps) * 10;
        app->runFrames(n);
        ASSERT_EQ(at.size(), static_cast<std::size_t>(n));
        for (std::size_t i = 0; i + 1 < c.first.size(); ++i) EXPECT_EQ(at[i + 1] - at[i], c.first[i]) << c.fps;
        EXPECT_EQ(Clock::millisSinceStart(), 10000) << c.fps;  // ten seconds, to the millisecond
        EXPECT_EQ(app->frameCount(), n);
    }
}

TEST(ApplicationFrames, HooksRunBeforeEnterFrame) {
    auto app = headlessApp();
    std::vector<std::string> order;
    // Kept in a variable because the same Function is handed over again to remove the hook.
    Function<void()> hook = [&] { order.push_back("hook"); };
    app->addFrameStartHook(hook);
    app->stage().addEventListener(Event::ENTER_FRAME, [&](Event&) { order.push_back("frame"); });
    app->runFrames(2);
    app->removeFrameStartHook(hook);
    app->step();
    // Three frames but two hooks, since the last step comes after the removal.
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "frame", "hook", "frame", "frame"}));
    EXPECT_EQ(app->parameter("code"), "ABCD1234");
    EXPECT_EQ(app->parameter("absent"), "");
}

TEST(ApplicationInput, PressReleaseLeaveLikeAButton) {
    auto app = headlessApp();
    // The button covers x 100 to 200 and y 100 to 150 on the stage, and the caption inside it x
    // 110 to 140 and y 110 to 120.
    auto button = box(100, 100, 100, 50, "button");
    auto caption = box(10, 10, 30, 10, "caption");
    button->addChild(caption);
    app->stage().addChild(button);
    std::vector<std::string> log;
    for (auto type : {PointerEvent::PRESS, PointerEvent::RELEASE, PointerEvent::LEAVE})
        button->addEventListener(type, [&log, type](Event& e) {
            // The target is the object that was hit, not the one listening. A press on the caption
            // is therefore logged under the caption's name although the listener sits on the
            // button.
            log.push_back(std::string(type) + ":" + static_cast<DisplayObject*>(e.target())->name());
        });
    app->pointerDown(115, 115);  // on the caption: bubbles to the button
    app->pointerMove(150, 130);  // off the caption, still on the button: no leave for the button
    app->pointerUp(150, 130);
    app->pointerDown(150, 130);
    app->pointerMove(400, 400);  // off the button
    app->pointerUp(400, 400);    // released elsewhere: the button hears nothing
    EXPECT_EQ(log, (std::vector<std::string>{"pointerPress:caption", "pointerRelease:button", "pointerPress:button",
                                             "pointerLeave:button"}));

    // Hidden: presses go to the stage.
    button->setVisible(false);
    // This listener is added after the earlier presses, so it counts just the one made while the
    // button is hidden.
    int onStage = 0;
    app->stage().addEventListener(PointerEvent::PRESS, [&](Event& e) {
        ++onStage;
        EXPECT_EQ(e.target(), &app->stage());
    });
    log.clear();
    app->pointerDown(150, 130);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(onStage, 1);
}

TEST(ApplicationInput, LeaveWhenLiftedAndKeysToFocusOrStage) {
    auto app = headlessApp();
    auto pad = box(0, 0, 50, 50, "pad");
    app->stage().addChild(pad);
    int leaves = 0;
    pad->addEventListener(PointerEvent::LEAVE, [&](Event&) { ++leaves; });
    app->pointerDown(10, 10);
    app->pointerUp(10, 10);
    app->pointerGone();
    // The pointer has already left the pad, so a second call must not send another leave.
    app->pointerGone();
    EXPECT_EQ(leaves, 1);

    std::vector<std::uint32_t> keys;
    app->stage().addEventListener(KeyboardEvent::KEY_UP,
                                  [&](Event& e) { keys.push_back(e.as<KeyboardEvent>()->charCode); });
    // Nothing has the focus yet, so the stage hears the key directly. The first argument arrives
    // as charCode, which is what keys collects.
    app->keyUp(96, 192);
    auto field = box(100, 0, 50, 20, "field");
    app->stage().addChild(field);
    std::string typed;
    field->addEventListener(TextInputEvent::TEXT_INPUT, [&](Event& e) { typed += e.as<TextInputEvent>()->text; });
    int focusIn = 0, focusOut = 0;
    field->addEventListener(FocusEvent::FOCUS_IN, [&](Event&) { ++focusIn; });
    field->addEventListener(FocusEvent::FOCUS_OUT, [&](Event&) { ++focusOut; });
    // The focus is set after the listeners are added, so focusIn counts this call. The press on
    // the pad further down then gives the one focusOut.
    app->stage().setFocus(field.get());
    app->textInput("hé");
    app->keyUp(13, 13);        // heard by the field, bubbling to the stage
    app->pointerDown(10, 10);  // a press elsewhere takes the focus away
    EXPECT_EQ(app->stage().focus(), nullptr);
    EXPECT_EQ(typed, "hé");
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{96, 13}));
    EXPECT_EQ(focusIn, 1);
    EXPECT_EQ(focusOut, 1);
}

TEST(ApplicationLifeCycle, ActivationResizeAndClose) {
    auto app = headlessApp();
    std::vector<std::string> log;
    for (auto t : {Event::ACTIVATE, Event::DEACTIVATE, Event::CLOSE})
        app->addEventListener(t, [&log, t](Event&) { log.emplace_back(t); });
    app->setActive(false);
    // Already inactive: the repeat must not add a second deactivate to the log.
    app->setActive(false);
    app->setActive(true);
    int resizes = 0;
    app->stage().addEventListener(Event::RESIZE, [&](Event&) { ++resizes; });
    app->stage().setSize(800, 600);
    // The same size again is no change, so the RESIZE count stays at 1.
    app->stage().setSize(800, 600);
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(app->stage().stageWidth(), 800);
    // Orientation changes can be refused; only accepted ones are taken and announced.
    std::vector<std::string> turns;
    app->stage().addEventListener(StageOrientationEvent::ORIENTATION_CHANGING, [&](Event& e) {
        auto* o = e.as<StageOrientationEvent>();
        // Preventing the default of the changing event is how a listener refuses a turn.
        // changeOrientation then returns false.
        if (o->afterOrientation == StageOrientationEvent::ROTATED_LEFT) e.preventDefault();
    });
    app->stage().addEventListener(StageOrientationEvent::ORIENTATION_CHANGE, [&](Event& e) {
        turns.push_back(e.as<StageOrientationEvent>()->beforeOrientation + ">" +
                        e.as<StageOrientationEvent>()->afterOrientation);
    });
    EXPECT_FALSE(app->stage().changeOrientation(StageOrientationEvent::ROTATED_LEFT));
    EXPECT_TRUE(app->stage().changeOrientation(StageOrientationEvent::UPSIDE_DOWN));
    EXPECT_EQ(app->stage().orientation(), "upsideDown");
    // One entry, and it starts from default: the refused turn to the left was neither announced
    // nor kept as the current orientation.
    EXPECT_EQ(turns, (std::vector<std::string>{"default>upsideDown"}));
    Event plain("x");
    plain.preventDefault();  // not cancelable: nothing to refuse
    EXPECT_FALSE(plain.isDefaultPrevented());

    app->requestClose();
    EXPECT_TRUE(app->quitting());
    // The close event is already in the log before run is called, so requestClose sends it by
    // itself.
    EXPECT_EQ(log, (std::vector<std::string>{"deactivate", "activate", "close"}));
    EXPECT_EQ(app->run(), 0);  // a loop asked to quit ends at once
}

// The refused URLs are of three kinds: schemes other than http and https, text with a blank or a
// line break in it, and http or https addresses without a host, such as one with just a port or a
// user name. The empty string is refused too.
TEST(ApplicationSystem, MemoryAndUrlSafety) {
    EXPECT_GT(Application::memoryInUse(), 1024u * 1024u);
    Application::collectMemory();
    // Only plain http(s) URLs reach the browser; these are refused before anything starts.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/x", "http://a b.com",
                            "https://x\n--evil", "http://", "", "xdg-open http://x", "http:///etc/passwd",
                            "https://:8080/x", "http://user@/x", "http://[]/x", "https://?q", "http://#top"})
        EXPECT_FALSE(Application::openUrl(url)) << url;
}
