#pragma once

#include <gtest/gtest.h>

#include <memory>

namespace tp::testing {

// Runs each test in a context of its own (fw::Context or platform::ShellContext): what one
// test leaves in the pools, caches and managers cannot reach the next, in whatever order
// they run. Installed once per test program by a static of one of its files.
template <class Context>
class FreshContext : public ::testing::EmptyTestEventListener {
public:
    static bool install() {
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshContext);
        return true;
    }

private:
    void OnTestStart(const ::testing::TestInfo&) override { _context = std::make_unique<Context>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { _context.reset(); }

    std::unique_ptr<Context> _context;
};

}  // namespace tp::testing
