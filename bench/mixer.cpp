// Cost of mixing one device block with many sounds playing, on the audio thread, and what
// the game's sound pack takes in memory once decoded.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/Settings.h"
#include "runtime/sound/Mixer.h"

namespace {

// The pack the game itself would play (its settings: TOWERPALS_SOUNDS_DIR, settings.json,
// else the cache folder).
std::string packDir() {
    const char* argv[] = {"bench_mixer"};
    return rt::Settings::load(1, argv).soundsDir;
}

std::vector<rt::Sound> loadPack() {
    std::vector<rt::Sound> sounds;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(packDir(), ec))
        if (entry.path().extension() == ".wav") sounds.push_back(rt::Sound::fromFile(entry.path().string()));
    return sounds;
}

}  // namespace

// One sound played `range(0)` times at once, on the three balances.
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

// `range(0)` different sounds of the pack (16-bit mono, as the game plays them), all
// centred, so that every voice reads its own samples into both sides.
static void BM_RenderBlockDistinctCentred(benchmark::State& state) {
    std::vector<rt::Sound> pack = loadPack();
    if (pack.empty()) {
        state.SkipWithError(("no sounds in " + packDir() + " (scripts/sound-pack builds them)").c_str());
        return;
    }
    rt::Mixer mixer;
    for (int i = 0; i < state.range(0); ++i)
        mixer.play(pack[static_cast<std::size_t>(i) % pack.size()], 0, std::numeric_limits<int>::max(), 0);
    std::vector<float> block(2 * 1024);
    for (auto _ : state) {
        mixer.render(block.data(), 1024);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_RenderBlockDistinctCentred)->Arg(8)->Arg(32)->Arg(128);

// Every sound of the pack decoded, as a level start does: time and memory held.
static void BM_DecodePack(benchmark::State& state) {
    std::size_t bytes = 0, count = 0;
    for (auto _ : state) {
        std::vector<rt::Sound> pack = loadPack();
        bytes = 0;
        for (const auto& s : pack) bytes += s.memoryBytes();
        count = pack.size();
        benchmark::DoNotOptimize(pack.data());
    }
    state.counters["sounds"] = static_cast<double>(count);
    state.counters["MB_held"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_DecodePack)->Unit(benchmark::kMillisecond)->Iterations(3);

// A stereo recording at another rate decoded to the mixer rate: the cost of resampling.
static void BM_DecodeStereoResampled(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    std::vector<float> in(2 * static_cast<std::size_t>(rate) * 3);  // three seconds
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>((i * 7919) % 2001) / 1000.0f - 1.0f;
    for (auto _ : state) {
        rt::Sound s = rt::Sound::fromSamples(in, 2, rate);
        benchmark::DoNotOptimize(s.stereo());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(in.size() / 2));
}
BENCHMARK(BM_DecodeStereoResampled)->Arg(22050)->Arg(48000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
