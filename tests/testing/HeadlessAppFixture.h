#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"

namespace tp::testing {

inline rt::Settings headlessSettings() {
    rt::Settings s;
    s.headless = true;
    return s;
}

// A headless application on a 400 × 300 stage, for tests that press, type and draw.
class HeadlessAppTest : public ::testing::Test {
protected:
    HeadlessAppTest() : app(headlessSettings(), std::make_unique<rt::HeadlessBackend>(), 400, 300) {}
    rt::Application app;
};

}  // namespace tp::testing
