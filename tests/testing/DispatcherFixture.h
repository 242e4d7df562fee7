#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/Dispatcher.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"

namespace tp::testing {

// A dispatcher on the virtual clock; frame(ms) lets `ms` of wall time pass and steps.
class DispatcherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Clock::useVirtual(5000);
        d = std::make_unique<fw::Dispatcher>();
    }
    void TearDown() override {
        d.reset();
        rt::Clock::useReal();
    }
    void frame(int ms) {
        rt::Clock::advance(ms);
        d->step();
    }
    void frames(int count, int ms) {
        for (int i = 0; i < count; ++i) frame(ms);
    }

    std::unique_ptr<fw::Dispatcher> d;
};

// Collects trace lines while alive.
class TraceLines {
public:
    TraceLines() : _sink([this](const std::string& line) { lines.push_back(line); }) {
        rt::Trace::setQuiet(true);
        rt::Trace::addSink(_sink);
    }
    ~TraceLines() {
        rt::Trace::removeSink(_sink);
        rt::Trace::setQuiet(false);
    }
    std::vector<std::string> lines;

private:
    rt::Trace::Sink _sink;
};

}  // namespace tp::testing
