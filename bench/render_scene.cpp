// A busy screen at 1024 x 768: 50 animal-sized vector clips (gradients, 20 paths each),
// 20 text fields and 10 filtered objects, drawn uncached and from cached bitmaps while
// the clips move about, pulse, change frames, or one of them pulses alone (a frame is then
// drawn again only around it: "drawn" is the share of the frame drawn, on average).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "runtime/assets/SvgSymbol.h"
#include "runtime/display/Stage.h"
#include "runtime/render/Renderer.h"
#include "runtime/text/TextField.h"

using namespace rt;

namespace {

// `frames` frame groups (each the body turned a little), or one plain body when 0.
std::string animalSvg(int frames = 0) {
    std::ostringstream s;
    s << R"(<svg xmlns="http://www.w3.org/2000/svg">
<radialGradient id="fur" cx="0.4" cy="0.35" r="0.7"><stop offset="0" stop-color="#ffe0a0"/><stop offset="1" stop-color="#a0522d"/></radialGradient>
<linearGradient id="belly" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#e8c8a0"/></linearGradient>
)";
    auto body = [&](double turn) {
        for (int i = 0; i < 20; ++i) {
            double a = i * 0.314 + turn, r = 30 + (i % 5) * 6;
            double x = 70 + std::cos(a) * 35, y = 75 + std::sin(a) * 30;
            s << "<path d=\"M" << x << ' ' << y << " c 10 -" << r / 2 << ' ' << r << " -" << r / 3 << ' ' << r << " 0"
              << " s -5 " << r << " -" << r / 2 << ' ' << r / 2 << " q -10 5 -" << r / 2 << " -" << r / 2
              << " z\" fill=\""
              << (i % 3 == 0   ? "url(#fur)"
                  : i % 3 == 1 ? "url(#belly)"
                               : "#6b4226")
              << "\" stroke=\"#3b2416\" stroke-width=\"2\"/>";
        }
    };
    s << "<g id=\"clip_body\">";
    if (frames == 0) body(0);
    for (int f = 0; f < frames; ++f) {
        s << "<g data-frame=\"\">";
        body(f * 0.05);
        s << "</g>";
    }
    s << "</g></svg>";
    return s.str();
}

class Scene {
public:
    explicit Scene(bool cached, int frames = 0) : stage(Stage::create(1024, 768)) {
        std::string error;
        auto symbol = SvgSymbol::parse(animalSvg(frames), "BenchAnimal", nullptr, error);
        for (int i = 0; i < 50; ++i) {
            auto clip = symbol->instantiate();
            const int row = i / 10;
            clip->setPosition((i % 10) * 100, row * 140);
            clip->setCacheAsBitmap(cached);
            stage->addChild(clip);
            animals.push_back(clip);
            if (auto body = clip->getChildByName("clip_body"))
                bodies.push_back(std::dynamic_pointer_cast<MovieClip>(body));
        }
        for (int i = 0; i < 20; ++i) {
            auto field = TextField::create();
            TextFormat f;
            f.font = "_GoodDog";
            f.size = 22;
            f.color = 0x223344;
            field->setDefaultTextFormat(f);
            field->setSize(180, 30);
            field->setText("Level " + std::to_string(i + 1) + " - tower 12.5 m");
            const int row = i / 4;
            field->setPosition(20 + (i % 4) * 250, 600 + row * 30);
            field->setCacheAsBitmap(cached);
            stage->addChild(field);
        }
        for (int i = 0; i < 10; ++i) {
            auto s = Sprite::create();
            s->graphics().beginGradientFill(GradientType::Linear, {0x33CC66, 0x116633}, {1, 1}, {0, 255},
                                            Matrix::gradientBox(90, 50, 1.2));
            s->graphics().drawRoundRect(0, 0, 90, 50, 20);
            s->setFilters(
                {i % 2 ? BitmapFilter::glow(0xFFFF00, 0.8, 8, 8, 2) : BitmapFilter::dropShadow(4, 45, 0, 0.5, 6, 6)});
            s->setPosition(30 + i * 98, 720);
            s->setCacheAsBitmap(cached);
            stage->addChild(s);
        }
    }

    // The clips drift a pixel or so each frame, as bubbles and animals do.
    void move(int frame) {
        for (std::size_t i = 0; i < animals.size(); ++i)
            animals[i]->setX((i % 10) * 100 + std::sin((frame + i) * 0.1) * 10);
    }

    // Every clip pulses in scale about its place, as the bubbles do.
    void pulse(int frame) {
        for (std::size_t i = 0; i < animals.size(); ++i) {
            const double s = 1 + 0.08 * std::sin((frame + i) * 0.3);
            animals[i]->setScaleX(s);
            animals[i]->setScaleY(s);
        }
    }

    // One clip pulses, as a bubble that was tapped does; the rest of the screen stays.
    void pulseOne(int frame) {
        const double s = 1 + 0.08 * std::sin(frame * 0.3);
        animals[23]->setScaleX(s);
        animals[23]->setScaleY(s);
    }

    // Every clip shows its next frame.
    void play() {
        for (auto& b : bodies)
            if (b) b->gotoAndStop(b->currentFrame() % b->totalFrames() + 1);
    }

    StagePtr stage;
    std::vector<MovieClipPtr> animals;
    std::vector<MovieClipPtr> bodies;
    Renderer renderer;
};

enum class Motion { Drift, Pulse, Frames, Still, PulseOne };

void frame(benchmark::State& state, bool cached, Motion motion = Motion::Drift) {
    Scene scene(cached, motion == Motion::Frames ? 4 : 0);
    cairo_surface_t* first = scene.renderer.renderStage(*scene.stage);
    // TP_BENCH_SNAPSHOT=file.png keeps a picture of the scene to look at.
    if (const char* out = std::getenv("TP_BENCH_SNAPSHOT")) cairo_surface_write_to_png(first, out);
    int n = 0;
    double drawn = 0;
    for (auto _ : state) {
        ++n;
        switch (motion) {
            case Motion::Drift: scene.move(n); break;
            case Motion::Pulse: scene.pulse(n); break;
            case Motion::Frames: scene.play(); break;
            case Motion::Still: break;
            case Motion::PulseOne: scene.pulseOne(n); break;
        }
        benchmark::DoNotOptimize(scene.renderer.renderStage(*scene.stage));
        for (const auto& box : scene.renderer.drawnBoxes()) drawn += box.width * box.height;
    }
    state.counters["cacheRedraws"] = static_cast<double>(scene.renderer.cacheRedraws());
    // The share of the frame drawn again, on average.
    state.counters["drawn"] = n ? drawn / n / (1024.0 * 768) : 0;
}

void BM_RenderSceneUncached(benchmark::State& state) { frame(state, false); }
void BM_RenderSceneCached(benchmark::State& state) { frame(state, true); }
void BM_RenderScenePulsingCached(benchmark::State& state) { frame(state, true, Motion::Pulse); }
void BM_RenderScenePulsingUncached(benchmark::State& state) { frame(state, false, Motion::Pulse); }
void BM_RenderSceneFramesCached(benchmark::State& state) { frame(state, true, Motion::Frames); }
void BM_RenderSceneStill(benchmark::State& state) { frame(state, true, Motion::Still); }
void BM_RenderSceneOnePulsingCached(benchmark::State& state) { frame(state, true, Motion::PulseOne); }
void BM_RenderSceneOnePulsingUncached(benchmark::State& state) { frame(state, false, Motion::PulseOne); }

}  // namespace

BENCHMARK(BM_RenderSceneUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSceneCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderScenePulsingCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderScenePulsingUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSceneFramesCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSceneStill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSceneOnePulsingCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSceneOnePulsingUncached)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
