#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frameworks/core/Dispatcher.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"
#include "testing/TraceLines.h"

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

}  // namespace tp::testing
