// Cost of ripping a piece of vector artwork (200 anti-aliased rounded rectangles under a
// glow, about 400 × 300) into a texture at scales 1 and 2, against blitting the texture.

#include <benchmark/benchmark.h>

#include <memory>

#include "frameworks/graphics/Rasteriser.h"
#include "runtime/display/Bitmap.h"
#include "runtime/display/BitmapData.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"

namespace {

// Lays the rectangles out in 20 columns and 10 rows. Each is 30 × 40 but the pitch is only 19 ×
// 28, so neighbours overlap and the 0.8 alpha has to blend. The last one, i = 199, starts at (361,
// 252) and ends at (391, 292), before line and glow.
rt::SpritePtr artwork() {
    auto art = rt::Sprite::create();
    auto& g = art->graphics();
    for (int i = 0; i < 200; ++i) {
        g.lineStyle(2, 0x223344);
        // The largest step, 199 * 97 = 19303, gives 0x33B233, so the sum never carries into the
        // red byte.
        g.beginFill(0x3366CC + static_cast<std::uint32_t>(i) * 97, 0.8);
        const int row = i / 20;
        g.drawRoundRect((i % 20) * 19.0, row * 28.0, 30, 40, 12, 12);
        g.endFill();
    }
    art->setFilters({rt::BitmapFilter::glow(0xFFCC00, 1, 8, 8, 2, 2)});
    return art;
}

void BM_Rip(benchmark::State& state) {
    auto stage = rt::Stage::create();
    fw::Rasteriser::init(stage);
    fw::Rasteriser::setScale(static_cast<double>(state.range(0)));
    auto art = artwork();
    int width = 0;
    for (auto _ : state) {
        auto texture = fw::Rasteriser::ripToTexture(art, "art");
        width = texture->width();
        benchmark::DoNotOptimize(texture);
    }
    state.counters["texture_width"] = width;
    fw::Rasteriser::destroy();
    // The scale is static state shared with BM_BlitTexture, which rips without setting its own.
    fw::Rasteriser::setScale(1);
}
BENCHMARK(BM_Rip)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_BlitTexture(benchmark::State& state) {
    auto stage = rt::Stage::create();
    fw::Rasteriser::init(stage);
    // Ripped once before the loop, so only the blit is timed.
    auto texture = fw::Rasteriser::ripToTexture(artwork(), "art");
    auto shown = rt::Bitmap::create(texture);
    rt::BitmapData frame(1024, 768, false, 0);
    for (auto _ : state) {
        // The frame is not cleared between passes; each blit lands on the previous one.
        frame.draw(*shown, rt::Matrix::translation(100, 100));
        benchmark::ClobberMemory();
    }
    fw::Rasteriser::destroy();
}
BENCHMARK(BM_BlitTexture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
