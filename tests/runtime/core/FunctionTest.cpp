/*
 * Checks the callable wrapper: which wrappers count as equal, what calling an unset one does, and
 * how a binding behaves once its object is gone. Calls are seen through the totals they add to,
 * and warnings through captured trace lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/Function.h"
#include "runtime/core/Trace.h"
#include "testing/TraceLines.h"

namespace {

struct Counter {
    int n = 0;
    void hit(int by) { n += by; }
    // Same signature as hit, so two bindings to one object can differ by method alone.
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
    Fn copyOfOne = one;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
    EXPECT_EQ(one, copyOfOne);
    // Wrapping one lambda twice gives two identities; only copying a wrapper keeps its identity.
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
    // An unset function with a result gives the zero value of its type.
    EXPECT_EQ(rt::Function<int()>()(), 0);
    g_calls = 0;
    Fn viaPointer(&freeHit);
    viaPointer(2);
    EXPECT_EQ(g_calls, 2);
}

namespace {

struct Held : std::enable_shared_from_this<Held> {
    int add(int v) { return total += v; }
    int total = 0;
};

}  // namespace

TEST(Function, AWeakBindingSkipsItsGoneObjectAndTellsOnce) {
    using Add = rt::Function<int(int)>;
    tp::testing::TraceLines trace;
    const std::vector<std::string>& lines = trace.lines;

    auto held = std::make_shared<Held>();
    const Add weak = Add::bind(rt::weakFrom(held.get()), &Held::add);
    // Equality goes by object and method, not by whether the object is held weakly, by plain
    // pointer or shared.
    EXPECT_EQ(weak, Add::bind(held.get(), &Held::add));
    EXPECT_EQ(weak, Add::bind(held, &Held::add));
    EXPECT_EQ(weak(2), 2);
    EXPECT_FALSE(weak.expired());
    // held was the only owner, so the object dies here, which shows that the weak binding does not
    // keep it alive.
    held.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(weak(5), 0);
    EXPECT_EQ(weak(5), 0);
    // Two calls after the loss, but one line.
    EXPECT_EQ(lines.size(), 1u);
    // Not yet owned (as in a constructor): the binding is gone from the start.
    Held loose;
    EXPECT_TRUE(Add::bind(rt::weakFrom(&loose), &Held::add).expired());
    EXPECT_FALSE(Add::bind(&loose, &Held::add).expired());
}
