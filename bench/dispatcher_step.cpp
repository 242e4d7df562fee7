// Cost of one dispatcher step over 1,000 enter-frame callbacks, 1,000 timers and 1,000
// tweens, and proof that a step allocates nothing once the lists are built.

#include <benchmark/benchmark.h>

// The replaced operator new below pairs malloc with free; g++ sees only the inlined halves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "frameworks/core/Dispatcher.h"
#include "runtime/core/Clock.h"

namespace {

std::atomic<long long> g_allocations{0};

// A tween target as small as a display object's transform.
struct Point : rt::TweenTarget {
    double x = 0, y = 0;
    double getTweenProperty(std::string_view name) const override { return name == "x" ? x : y; }
    void setTweenProperty(std::string_view name, double v) override { (name == "x" ? x : y) = v; }
};

enum Lists { kCallbacks = 1, kTimers = 2, kTweens = 4, kAll = 7 };

void BM_DispatcherStep(benchmark::State& state) {
    const int lists = static_cast<int>(state.range(0));
    constexpr int kEach = 1000;
    rt::Clock::useVirtual(0);
    const long long atStart = g_allocations.load();
    auto d = std::make_unique<fw::Dispatcher>();
    d->reserve(kEach, kEach, kEach);

    long long frameCalls = 0, timerCalls = 0;
    std::vector<Point> points(kEach);
    int entries = 0;
    if (lists & kCallbacks) {
        for (int i = 0; i < kEach; ++i) d->addEnterFrameCallback([&frameCalls](double) { ++frameCalls; });
        entries += kEach;
    }
    if (lists & kTimers) {
        // Delays from 10 to 109 ms: most fire in some frames, the short ones several times.
        for (int i = 0; i < kEach; ++i)
            d->addTimerCallback(0.01 + (i % 100) * 0.001, 0, [&timerCalls](const rt::Value& n) {
                timerCalls += static_cast<long long>(n.number()) & 1;
            });
        entries += kEach;
    }
    if (lists & kTweens) {
        const rt::Value to = rt::Value::record({{"x", 500}, {"y", -500}});
        for (int i = 0; i < kEach; ++i) d->addTween(&points[i], 0, 100000, to, &fw::Easing::quadInOut);
        entries += kEach;
    }

    const long long toBuild = g_allocations.load() - atStart;  // shows that the counting works
    for (int i = 0; i < 30; ++i) {  // warm-up
        rt::Clock::advance(33);
        d->step();
    }
    const long long before = g_allocations.load();
    for (auto _ : state) {
        rt::Clock::advance(33);
        d->step();
    }
    const long long allocations = g_allocations.load() - before;
    benchmark::DoNotOptimize(frameCalls);
    benchmark::DoNotOptimize(timerCalls);
    benchmark::DoNotOptimize(points.data());

    state.counters["entries"] = entries;
    state.counters["allocs_to_build"] = static_cast<double>(toBuild);
    state.counters["allocs_per_step"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    // Shown in seconds with a prefix ("9.1n" is 9.1 ns).
    state.counters["time_per_entry"] = benchmark::Counter(static_cast<double>(state.iterations()) * entries,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    d.reset();
    rt::Clock::useReal();
}

}  // namespace

BENCHMARK(BM_DispatcherStep)
    ->ArgName("lists")
    ->Arg(kAll)
    ->Arg(kCallbacks)
    ->Arg(kTimers)
    ->Arg(kTweens)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// Every allocation of the program is counted.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
