#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/ui/UIBoxModel.h"
#include "frameworks/ui/UIManager.h"
#include "frameworks/ui/UIPool.h"
#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/core/Clock.h"
#include "testing/DispatcherFixture.h"

namespace tp::testing {

// The toolkit's own trace lines ("UIList::redraw: ..."), without those of the runtime
// (the font system's start, say) that a test may happen to be the first to cause.
inline std::vector<std::string> toolkitLines(const tp::testing::TraceLines& trace) {
    std::vector<std::string> out;
    for (const auto& l : trace.lines)
        if (l.rfind("UI", 0) == 0) out.push_back(l);
    return out;
}

inline rt::Settings headless() {
    rt::Settings s;
    s.headless = true;
    return s;
}

// A headless application on a 1024 × 768 stage with a dispatcher of its own on the
// virtual clock; pointer input goes in through the application, as from a screen.
class UITest : public ::testing::Test {
protected:
    UITest() {
        rt::Clock::useVirtual(5000);
        app = std::make_unique<rt::Application>(headless(), std::make_unique<rt::HeadlessBackend>(), 1024, 768);
        d = std::make_unique<fw::Dispatcher>();
    }
    ~UITest() override {
        for (auto& m : managers) m->release();
        managers.clear();
        d.reset();
        app.reset();
        rt::Clock::useReal();
    }

    // A manager on the stage, on this test's dispatcher, drawn once.
    std::shared_ptr<fw::UIManager> makeManager(double targetW = 0, double targetH = 0, bool fit = false,
                                               bool titleBar = false) {
        auto m = std::make_shared<fw::UIManager>(&app->stage(), d.get(), !titleBar, targetW, targetH, fit);
        m->redraw();
        managers.push_back(m);
        return m;
    }

    // `ms` of time passes, then the dispatcher steps.
    void frame(int ms = 33) {
        rt::Clock::advance(ms);
        d->step();
    }
    void frames(int count, int ms = 33) {
        for (int i = 0; i < count; ++i) frame(ms);
    }

    std::unique_ptr<rt::Application> app;
    std::unique_ptr<fw::Dispatcher> d;
    std::vector<std::shared_ptr<fw::UIManager>> managers;
};

// An element of kind T with its box set and no anchors.
template <class T = fw::UIElement>
std::shared_ptr<T> placed(double x, double y, double w, double h) {
    auto e = std::make_shared<T>();
    e->anchor.updateAll(fw::UIStyleRect::UNSET);
    e->setX(x);
    e->setY(y);
    e->setWidth(w);
    e->setHeight(h);
    return e;
}

// A box that records the finger events it receives, in its own units.
class Recorder : public fw::UIBoxModel {
public:
    std::vector<std::string> events;
    std::vector<rt::Point> points;
    void fingerDown(rt::Point p) override { note("down", p); }
    void fingerTap(rt::Point p) override { note("tap", p); }
    void fingerUp(rt::Point p) override { note("up", p); }
    void fingerMove(rt::Point p, double, double, double) override { note("move", p); }

private:
    void note(const char* what, rt::Point p) {
        events.emplace_back(what);
        points.push_back(p);
    }
};

// A pooled row kind for lists: remembers taps, counts how often it was made.
class TestRow : public fw::UIPooled<TestRow, fw::UIBoxModel> {
public:
    static constexpr double DEFAULT_HEIGHT = 70;
    // Anchors come from the row's record only.
    TestRow() { reset(); }
    void fingerTap(rt::Point p) override {
        lastTap = p;
        taps.push_back(index);
    }
    rt::Point lastTap;
    std::vector<int> taps;
};

}  // namespace tp::testing
