// Cost of mixing one device block with many sounds playing, on the audio thread.
#include <benchmark/benchmark.h>

#include <limits>
#include <vector>

#include "runtime/sound/Mixer.h"

static void BM_RenderBlock(benchmark::State& state) {
    rt::Mixer mixer;
    const rt::Sound sound = rt::Sound::fromMono(std::vector<float>(44100, 0.01f));
    // Repeated for as long as the benchmark runs.
    for (int i = 0; i < state.range(0); ++i) mixer.play(sound, 0, std::numeric_limits<int>::max(), (i % 3) - 1.0);
    std::vector<float> block(2 * 1024);
    for (auto _ : state) {
        mixer.render(block.data(), 1024);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_RenderBlock)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

BENCHMARK_MAIN();
