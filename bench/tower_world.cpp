// A busy tower world at 30 frames per second on 1024 x 768: sixty tower members, four
// bubbles rising and floating, a star burst and two landing sprays running, the HUD
// updating. Per frame: the world's update (stacking, the game dispatcher, the global
// dispatcher's tweens), the HUD's update and the stage's render, uncached and with the
// still parts drawn from cached bitmaps. Allocations are counted per frame after warm-up:
// operator new (C++ objects) and malloc (everything, cairo and pango included).
#include <benchmark/benchmark.h>

// The replaced allocators below pair malloc with free; g++ sees only the inlined halves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "CountingNew.h"
#include "frameworks/core/Engine.h"
#include "game/animals/AnimalManager.h"
#include "game/effects/TileSparks.h"
#include "game/gameplay/ScrollManager.h"
#include "game/gameplay/StackingManager.h"
#include "game/objects/Star.h"
#include "game/ui/DoublePanel.h"
#include "game/ui/ProgressBar.h"
#include "game/ui/ScorePanel.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Clock.h"
#include "runtime/display/Stage.h"
#include "runtime/render/Renderer.h"

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);

namespace {

std::atomic<long long> g_mallocs{0};

using namespace game;

struct Counts {
    long long news = 0, mallocs = 0;
    static Counts now() { return {tp::bench::newCount.load(), g_mallocs.load()}; }
    Counts operator-(const Counts& o) const { return {news - o.news, mallocs - o.mallocs}; }
    Counts& operator+=(const Counts& o) {
        news += o.news;
        mallocs += o.mallocs;
        return *this;
    }
};

class TowerWorld {
public:
    explicit TowerWorld(bool cached) : stage(rt::Stage::create(1024, 768)) {
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
        rt::Clock::useVirtual(0);
        fw::Engine::setPause(true);
        fw::Engine::setPause(false);
        background = rt::Assets::clip("BackGround");
        background->setCacheAsBitmap(cached);
        stage->addChild(background);
        stage->addChild(lowerUi);
        stage->addChild(stackLayer);
        score = std::make_shared<ScorePanel>(0);
        letters = std::make_shared<DoublePanel>();
        progress = std::make_shared<ProgressBar>();
        for (const rt::DisplayObjectPtr& p :
             {rt::DisplayObjectPtr(letters), rt::DisplayObjectPtr(progress), rt::DisplayObjectPtr(score)}) {
            p->setCacheAsBitmap(cached);
            lowerUi->addChild(p);
        }
        progress->init(60, 10);

        level.level = 4;  // tier 2: bubbles wobble
        level.skyObjectDistance = 200;
        level.skyObjectRange = 100;
        level.sublevels.resize(1);
        stacking = std::make_unique<StackingManager>(stackLayer, animals, level, gameDispatcher);
        scroll = std::make_unique<ScrollManager>(stackLayer, background);
        scroll->onMoveStackLayer = [this](double dy) { stacking->stackLayerMoved(dy); };
        stacking->scrollNeeded = [this] { scroll->reposMap(stacking->getTowerHeight(), 0.7); };

        // Sixty members, bonus objects included, dropped one by one.
        int code = 0;
        while (stacking->towerList().size() < 60) {
            auto icon = animals.createAnimal(code++ % 28);
            auto a = stacking->addBubbleAnimal(icon, static_cast<std::int32_t>(stacking->getTowerTopX()), true, false,
                                               level, false);
            a->setState(Animal::STATE_FALLDOWN);
            for (int f = 0; f < 120 && (stacking->getBubbleCount() > 0 || stacking->getCollectableCount() > 0); ++f)
                frame();
        }
        // Four bubbles: two rising from the bottom, two already floating.
        for (int i = 0; i < 4; ++i) {
            auto icon = animals.createAnimal(i * 5);
            bubbles.push_back(stacking->addBubbleAnimal(icon, 200 + i * 200, i >= 2, false, level, false));
        }
        // The view settles on the tower.
        for (int f = 0; f < 30; ++f) frame();
    }

    ~TowerWorld() {
        scroll->release();
        stacking->release();
        score->release();
        letters->release();
        progress->release();
        rt::Clock::useReal();
    }

    // The world's own step, as the frame loop and the level scene make it: the global
    // dispatcher (tweens: bubble pulses, scroll, floating scores), the game dispatcher
    // (sprays, the star burst), then the stacking.
    void frame() {
        dispatch();
        stacking->update(1.0 / 30);
    }
    void dispatch() {
        rt::Clock::advance(33);
        fw::Engine::step();
        gameDispatcher.step();
    }

    // What keeps the world busy: rising bubbles start again from the bottom, a burst
    // every 1.5 s and a spray every 0.2 s on each side of the top.
    void keepBusy(int n) {
        for (std::size_t i = 0; i < 2; ++i) {
            auto& b = bubbles[i];
            if (b->state() == Animal::STATE_FLOAT) {
                b->skin->setY(768 - stackLayer->y());
                b->setState(Animal::STATE_BUBBLE);
                b->checked = false;
            }
        }
        if (n % 45 == 0) {
            stacking->starEffects()->setPosition(stacking->getTowerTopX(), stacking->getTowerTopY() - 60);
            const long long before = tp::bench::newCount.load();
            stacking->starEffects()->pickup();
            burstNews += tp::bench::newCount.load() - before;
            ++bursts;
        }
        if (n % 6 == 0) {
            const auto& top = stacking->towerList().back();
            TileSparks::start(gameDispatcher, top->skin, 120);
            TileSparks::start(gameDispatcher, stacking->towerList()[stacking->towerList().size() - 2]->skin, 120);
        }
    }

    void hud(int n) {
        score->update(10);
        progress->update(n % 61);
        letters->update((n / 30) % 7);
    }

    // First made, last gone: the sprays still on the stage unregister from it.
    fw::Dispatcher gameDispatcher;
    rt::StagePtr stage;
    rt::MovieClipPtr background;
    rt::SpritePtr lowerUi = rt::Sprite::create();
    rt::SpritePtr stackLayer = rt::Sprite::create();
    std::shared_ptr<ScorePanel> score;
    std::shared_ptr<DoublePanel> letters;
    std::shared_ptr<ProgressBar> progress;
    AnimalManager animals;
    LevelData level;
    std::unique_ptr<StackingManager> stacking;
    std::unique_ptr<ScrollManager> scroll;
    std::vector<AnimalPtr> bubbles;
    rt::Renderer renderer;
    long long burstNews = 0, bursts = 0;
};

// Everything drawn afresh each frame: no cached bitmap anywhere in the tree (the world
// and its effects keep their still parts cached on their own).
void uncache(rt::DisplayObject& obj) {
    obj.setCacheAsBitmap(false);
    if (auto* box = obj.asContainer())
        for (const auto& c : box->children()) uncache(*c);
}

void run(benchmark::State& state, bool cached) {
    TowerWorld world(cached);
    auto draw = [&] {
        if (!cached) uncache(*world.stage);
        return world.renderer.renderStage(*world.stage);
    };
    int n = 0;
    // Warm-up: every path has run, every list has grown to its working size.
    for (; n < 120; ++n) {
        world.keepBusy(n);
        world.frame();
        world.hud(n);
        draw();
    }
    cairo_surface_t* first = draw();
    if (const char* out = std::getenv("TP_BENCH_SNAPSHOT"))
        cairo_surface_write_to_png(first, (std::string(out) + (cached ? "_cached.png" : "_uncached.png")).c_str());

    Counts busy, update, stackingOnly, stackingSteady, hud, render;
    long long steadyFrames = 0;
    long long quietFrames = 0;
    for (auto _ : state) {
        ++n;
        Counts c0 = Counts::now();
        world.keepBusy(n);
        Counts c1 = Counts::now();
        const std::size_t steps = world.gameDispatcher.enterFrameCount();
        world.dispatch();
        Counts c15 = Counts::now();
        std::int32_t states[4];
        for (int i = 0; i < 4; ++i) states[i] = world.bubbles[i]->state();
        world.stacking->update(1.0 / 30);
        Counts c2 = Counts::now();
        bool changed = false;
        for (int i = 0; i < 4; ++i) changed = changed || states[i] != world.bubbles[i]->state();
        // Frames in which no spray or burst starts or ends: the steady step. (A spray that
        // ends takes itself off the stage, and the runtime's removal allocates.)
        const bool quiet = n % 45 != 0 && n % 6 != 0 && world.gameDispatcher.enterFrameCount() == steps;
        world.hud(n);
        if (!cached) {
            state.PauseTiming();
            uncache(*world.stage);
            state.ResumeTiming();
        }
        Counts c3 = Counts::now();
        benchmark::DoNotOptimize(world.renderer.renderStage(*world.stage));
        Counts c4 = Counts::now();
        busy += c1 - c0;
        stackingOnly += c2 - c15;
        // The stacking's own step in frames where no bubble changed its look (a new look
        // restarts the bubble's pulse tweens).
        if (!changed) {
            stackingSteady += c2 - c15;
            ++steadyFrames;
        }
        if (quiet) {
            update += c2 - c1;
            ++quietFrames;
        }
        hud += c3 - c2;
        render += c4 - c3;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["update_news"] = quietFrames ? update.news / static_cast<double>(quietFrames) : 0;
    state.counters["update_mallocs"] = quietFrames ? update.mallocs / static_cast<double>(quietFrames) : 0;
    state.counters["stacking_news"] = stackingOnly.news / frames;
    state.counters["stacking_steady_mallocs"] =
        steadyFrames ? stackingSteady.mallocs / static_cast<double>(steadyFrames) : 0;
    state.counters["hud_news"] = hud.news / frames;
    state.counters["hud_mallocs"] = hud.mallocs / frames;
    state.counters["render_news"] = render.news / frames;
    state.counters["render_mallocs"] = render.mallocs / frames;
    state.counters["sprays_bursts_news"] = busy.news / frames;
    state.counters["news_per_burst"] = world.bursts ? world.burstNews / static_cast<double>(world.bursts) : 0;
    state.counters["quiet_frames"] = static_cast<double>(quietFrames);
    state.counters["cacheRedraws"] = static_cast<double>(world.renderer.cacheRedraws());
    state.counters["members"] = static_cast<double>(world.stacking->towerList().size());
    state.counters["bubbles"] = world.stacking->getBubbleCount();
}

void BM_TowerWorldUncached(benchmark::State& state) { run(state, false); }
void BM_TowerWorldCached(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_TowerWorldUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TowerWorldCached)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Every allocation of the program is counted: C++ objects apart, and all of them.
extern "C" void* malloc(std::size_t size) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }
