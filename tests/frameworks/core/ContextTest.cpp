#include "frameworks/core/Context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string>* events = nullptr;

struct First {
    First() { events->push_back("make first"); }
    ~First() { events->push_back("end first"); }
    int value = 0;
};

struct Second {
    Second() { events->push_back("make second"); }
    ~Second() {
        // A state whose end still reaches one made before it finds it alive.
        events->push_back("end second, first " + std::to_string(fw::Context::current().get<First>().value));
    }
};

// Reaches a kind already gone when it ends: that one is made again and goes too.
struct Late {
    ~Late() { fw::Context::current().get<Second>(); }
};

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override { events = &log; }
    void TearDown() override { events = nullptr; }
    std::vector<std::string> log;
};

TEST_F(ContextTest, StatesAreMadeOnFirstUseAndEndNewestFirst) {
    {
        fw::Context context;
        EXPECT_EQ(&fw::Context::current(), &context);
        EXPECT_EQ(context.find<First>(), nullptr);
        context.get<First>().value = 3;
        EXPECT_EQ(&context.get<First>(), context.find<First>());
        context.get<Second>();
        EXPECT_EQ(context.size(), 2u);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"make first", "make second", "end second, first 3", "end first"}));
}

TEST_F(ContextTest, ASecondContextStartsFromNothingAndTheFirstComesBackAfterIt) {
    fw::Context outer;
    outer.get<First>().value = 5;
    {
        fw::Context inner;
        EXPECT_EQ(&fw::Context::current(), &inner);
        EXPECT_EQ(fw::Context::current().get<First>().value, 0);
    }
    EXPECT_EQ(&fw::Context::current(), &outer);
    EXPECT_EQ(fw::Context::current().get<First>().value, 5);
}

TEST_F(ContextTest, ReleaseEndsOneKindAndTheNextUseMakesItAfresh) {
    fw::Context context;
    context.get<First>().value = 7;
    context.get<Second>();
    context.release<First>();
    EXPECT_EQ(context.find<First>(), nullptr);
    EXPECT_EQ(context.size(), 1u);
    EXPECT_EQ(context.get<First>().value, 0);
    context.release<Late>();  // never made: nothing happens
    EXPECT_EQ(context.size(), 2u);
}

TEST_F(ContextTest, AStateMadeAgainWhileTheContextEndsGoesToo) {
    {
        fw::Context context;
        context.get<Second>();
        context.get<Late>();
        log.clear();
    }
    // Late found Second still there; Second's end made First, which went after it.
    EXPECT_EQ(log, (std::vector<std::string>{"make first", "end second, first 0", "end first"}));
}

TEST_F(ContextTest, AContextEndingWhileAnotherIsCurrentEndsItsOwnStates) {
    fw::Context* const outer = &fw::Context::current();
    {
        auto first = std::make_unique<fw::Context>();
        first->get<First>().value = 1;
        first->get<Second>();
        fw::Context second;
        second.get<First>().value = 2;
        first.reset();
        // Second's end reached the First of its own context.
        EXPECT_NE(std::find(log.begin(), log.end(), "end second, first 1"), log.end());
        EXPECT_EQ(&fw::Context::current(), &second);
        EXPECT_EQ(second.get<First>().value, 2);
        EXPECT_EQ(second.find<Second>(), nullptr);
    }
    // Ended out of order, neither is left current.
    EXPECT_EQ(&fw::Context::current(), outer);
}

}  // namespace
