#include <gtest/gtest.h>

#include "runtime/core/Function.h"

namespace {

struct Counter {
    int n = 0;
    void hit(int by) { n += by; }
    void other(int) {}
};

int g_calls = 0;
void freeHit(int by) { g_calls += by; }

}  // namespace

using Fn = rt::Function<void(int)>;

TEST(Function, IdentityOfBindingsPointersAndLambdas) {
    Counter a, b;
    EXPECT_EQ(Fn::bind(&a, &Counter::hit), Fn::bind(&a, &Counter::hit));
    EXPECT_NE(Fn::bind(&a, &Counter::hit), Fn::bind(&b, &Counter::hit));
    EXPECT_NE(Fn::bind(&a, &Counter::hit), Fn::bind(&a, &Counter::other));
    EXPECT_EQ(Fn(&freeHit), Fn(&freeHit));

    auto lambda = [](int) {};
    Fn one(lambda), two(lambda);
    Fn copyOfOne = one;
    EXPECT_EQ(one, copyOfOne);
    EXPECT_NE(one, two);
    EXPECT_NE(Fn(), one);
    EXPECT_EQ(Fn(), Fn(nullptr));
}

TEST(Function, CallsAndSkipsUnset) {
    Counter a;
    Fn::bind(&a, &Counter::hit)(3);
    EXPECT_EQ(a.n, 3);
    Fn unset;
    EXPECT_FALSE(unset);
    unset(1);  // skipped
    rt::Function<int()> answer = [] { return 42; };
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(rt::Function<int()>()(), 0);
    g_calls = 0;
    Fn viaPointer(&freeHit);
    viaPointer(2);
    EXPECT_EQ(g_calls, 2);
}
