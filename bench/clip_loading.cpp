// Reading the whole clip pack as the game does at start: every symbol of the table read
// from its SVG file and made into a clip once; then a fresh clip of each from the read
// prototypes, as each level and screen asks for them again.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/assets/Assets.h"
#include "runtime/core/Trace.h"
#include "runtime/text/TextField.h"
#include "testing/ClipCatalogue.h"

namespace {

void usePack() {
    rt::Trace::setQuiet(true);
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    rt::TextField::create()->setText("-");  // the fonts are set up once, before the clips
}

void BM_ReadEveryClip(benchmark::State& state) {
    usePack();
    for (auto _ : state) {
        rt::Assets::clear();
        for (const auto& entry : tp::testing::ClipCatalogue::symbols())
            benchmark::DoNotOptimize(rt::Assets::clip(entry.symbol));
    }
    state.counters["symbols"] = static_cast<double>(tp::testing::ClipCatalogue::symbols().size());
}
BENCHMARK(BM_ReadEveryClip)->Unit(benchmark::kMillisecond);

void BM_InstantiateEveryClip(benchmark::State& state) {
    usePack();
    rt::Assets::clear();
    for (const auto& entry : tp::testing::ClipCatalogue::symbols()) rt::Assets::clip(entry.symbol);
    for (auto _ : state)
        for (const auto& entry : tp::testing::ClipCatalogue::symbols())
            benchmark::DoNotOptimize(rt::Assets::clip(entry.symbol));
}
BENCHMARK(BM_InstantiateEveryClip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
