// Start-up of the text system: the application's own font configuration (three font
// files, no scan of the system's fonts) and the Pango font map over it, then the first
// layout, which loads the faces.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include "runtime/core/Trace.h"
#include "runtime/text/FontSystem.h"
#include "runtime/text/TextLayout.h"

namespace {

void BM_FontSystemStart(benchmark::State& state) {
    rt::Trace::setQuiet(true);
    const auto dirs = rt::FontSystem::defaultSearchDirs();
    for (auto _ : state) {
        rt::FontSystem fonts(dirs, true);
        benchmark::DoNotOptimize(fonts.fontMap());
    }
}
BENCHMARK(BM_FontSystemStart)->Unit(benchmark::kMillisecond);

void BM_FontSystemStartAndFirstText(benchmark::State& state) {
    rt::Trace::setQuiet(true);
    const auto dirs = rt::FontSystem::defaultSearchDirs();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 100);
    for (auto _ : state) {
        rt::FontSystem fonts(dirs, true);
        rt::TextLayout layout(fonts);
        rt::TextFormat regular = rt::TextFormat::defaults(), bold = regular, heading = regular;
        regular.font = "_Calibri";
        bold.font = "_CalibriBold";
        heading.font = "_GoodDog";
        layout.setRuns({{"Choose player ", regular}, {"ADD ", bold}, {"Level 1", heading}}, regular);
        cairo_t* cr = cairo_create(surface);
        layout.draw(cr, 0, 0, 400, 0, 100);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_FontSystemStartAndFirstText)->Unit(benchmark::kMillisecond);

// A label's text changing: layout and drawing of one line.
void BM_LabelRelayout(benchmark::State& state) {
    rt::Trace::setQuiet(true);
    rt::TextLayout layout(rt::FontSystem::instance());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 100);
    rt::TextFormat f = rt::TextFormat::defaults();
    f.font = "_GoodDog";
    f.size = 28;
    int score = 0;
    for (auto _ : state) {
        layout.setRuns({{std::to_string(score += 100), f}}, f);
        cairo_t* cr = cairo_create(surface);
        layout.draw(cr, 0, 0, 400, 0, 100);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_LabelRelayout)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
