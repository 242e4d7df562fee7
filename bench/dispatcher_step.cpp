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

#include "CountingNew.h"
#include "frameworks/core/Dispatcher.h"
#include "runtime/core/Clock.h"
#include "runtime/display/Sprite.h"

namespace {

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
    const long long atStart = tp::bench::newCount.load();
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

    const long long toBuild = tp::bench::newCount.load() - atStart;  // shows that the counting works
    for (int i = 0; i < 30; ++i) {                                   // warm-up
        rt::Clock::advance(33);
        d->step();
    }
    const long long before = tp::bench::newCount.load();
    for (auto _ : state) {
        rt::Clock::advance(33);
        d->step();
    }
    const long long allocations = tp::bench::newCount.load() - before;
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

// As the tween.js anchor (../shared/bench/tweenjs): 10,000 two-property tweens, here on
// real sprites, none finishing while measured.
void BM_SpriteTweens(benchmark::State& state) {
    constexpr int kTweens = 10000;
    rt::Clock::useVirtual(0);
    auto d = std::make_unique<fw::Dispatcher>();
    d->reserve(0, 0, kTweens);
    std::vector<rt::SpritePtr> sprites;
    for (int i = 0; i < kTweens; ++i) sprites.push_back(rt::Sprite::create());
    const rt::Value to = rt::Value::record({{"x", 100}, {"y", 50}});
    for (auto& s : sprites) d->addTween(s.get(), 0, 1e6, to, &fw::Easing::quadOut);
    for (int i = 0; i < 50; ++i) {  // warm-up
        rt::Clock::advance(16);
        d->step();
    }
    const long long before = tp::bench::newCount.load();
    for (auto _ : state) {
        rt::Clock::advance(16);
        d->step();
    }
    state.counters["allocs_per_step"] = benchmark::Counter(static_cast<double>(tp::bench::newCount.load() - before) /
                                                           static_cast<double>(state.iterations()));
    state.counters["time_per_tween"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTweens,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    d.reset();
    rt::Clock::useReal();
}

// A running game's churn: 10,000 sprite tweens of 0.2 to 1 s, each starting the next from
// its completion callback, and 200 one-shot timers that add themselves again. The
// callbacks are made once, as an object binds its own methods once.
void BM_TweenChurn(benchmark::State& state) {
    constexpr int kTweens = 10000, kTimers = 200;
    rt::Clock::useVirtual(0);
    auto d = std::make_unique<fw::Dispatcher>();
    d->reserve(0, 2 * kTimers, 2 * kTweens);  // room for the entries started while ended ones await removal
    std::vector<rt::SpritePtr> sprites;
    for (int i = 0; i < kTweens; ++i) sprites.push_back(rt::Sprite::create());
    const rt::Value there = rt::Value::record({{"x", 100}, {"y", 50}});
    const rt::Value back = rt::Value::record({{"x", 0}, {"y", 0}});
    long long restarts = 0, timerCalls = 0;
    std::vector<fw::ArgsCallback> done(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        done[i] = [&, i](const rt::Value&) {
            ++restarts;
            rt::Sprite* s = sprites[i].get();
            d->addTween(s, 0, 0.2 + (i % 9) * 0.1, s->x() > 50 ? back : there, &fw::Easing::quadOut, done[i]);
        };
        // Started over the first second, so that endings spread over the frames.
        d->addTween(sprites[i].get(), (i * 7919 % 1000) * 0.001, 0.2 + (i % 9) * 0.1, there, &fw::Easing::quadOut,
                    done[i]);
    }
    fw::ArgsCallback again;
    again = [&](const rt::Value&) {
        ++timerCalls;
        d->addTimerCallback(0.05, 1, again);
    };
    for (int i = 0; i < kTimers; ++i) d->addTimerCallback(0.01 + i * 0.0002, 1, again);
    for (int i = 0; i < 2000; ++i) {  // warm-up: every tween has ended and restarted many times
        rt::Clock::advance(16);
        d->step();
    }
    const long long before = tp::bench::newCount.load(), restartsBefore = restarts, timersBefore = timerCalls;
    for (auto _ : state) {
        rt::Clock::advance(16);
        d->step();
    }
    const double steps = static_cast<double>(state.iterations());
    state.counters["allocs_per_step"] =
        benchmark::Counter(static_cast<double>(tp::bench::newCount.load() - before) / steps);
    state.counters["restarts_per_step"] = benchmark::Counter(static_cast<double>(restarts - restartsBefore) / steps);
    state.counters["timers_per_step"] = benchmark::Counter(static_cast<double>(timerCalls - timersBefore) / steps);
    state.counters["time_per_tween"] =
        benchmark::Counter(steps * kTweens, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    d.reset();
    rt::Clock::useReal();
}

}  // namespace

BENCHMARK(BM_SpriteTweens)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TweenChurn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK(BM_DispatcherStep)
    ->ArgName("lists")
    ->Arg(kAll)
    ->Arg(kCallbacks)
    ->Arg(kTimers)
    ->Arg(kTweens)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
