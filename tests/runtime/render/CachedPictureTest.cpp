#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/display/BitmapFilter.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "runtime/render/Renderer.h"
#include "testing/AllocationCounter.h"
#include "testing/Boxes.h"

using namespace rt;

namespace {

std::uint32_t pixelAt(cairo_surface_t* s, Point p) {
    cairo_surface_flush(s);
    const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
}

int channelGap(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst =
            std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// The largest channel difference over two frames of the same size.
int frameGap(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int worst = 0;
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    for (int y = 0; y < h; ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(a) +
                                                                y * cairo_image_surface_get_stride(a));
        const auto* rb = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(b) +
                                                                y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) worst = std::max(worst, channelGap(ra[x], rb[x]));
    }
    return worst;
}

// A red square with a blue corner, at the middle of a white stage.
struct Scene {
    explicit Scene(bool cached) {
        picture->addChild(tp::testing::box(0, 0, 40, 40, "", 0xFF0000));
        picture->addChild(tp::testing::box(0, 0, 12, 12, "", 0x0000FF));
        picture->setCacheAsBitmap(cached);
        picture->setPosition(100, 100);
        stage->addChild(picture);
    }
    StagePtr stage = Stage::create(240, 240);
    SpritePtr picture = Sprite::create();
    Renderer renderer;
};

}  // namespace

// A cached picture follows its object's scale, rotation, alpha and colour transform without
// being drawn again, and looks as the object drawn directly does; drawn much larger than
// it was made, it is made again.
TEST(CachedPicture, FollowsItsObjectsTransformAlphaAndColourWithoutRedrawing) {
    struct Case {
        const char* what;
        double scale, rotation, alpha;
        bool tint;
        long redraws;
    };
    const Case cases[] = {
        {"unchanged", 1, 0, 1, false, 1},
        {"pulsing larger", 1.3, 0, 1, false, 1},
        {"smaller", 0.7, 0, 1, false, 1},
        {"turned", 1, 30, 1, false, 1},
        {"turned and larger", 1.4, -50, 1, false, 1},
        {"faded", 1, 0, 0.5, false, 1},
        {"tinted green", 1.2, 10, 1, true, 1},
        {"far larger", 1.8, 0, 1, false, 2},
    };
    for (const Case& c : cases) {
        Scene cached(true), direct(false);
        cached.renderer.renderStage(*cached.stage);
        for (Scene* s : {&cached, &direct}) {
            s->picture->setScaleX(c.scale);
            s->picture->setScaleY(c.scale);
            s->picture->setRotation(c.rotation);
            s->picture->setAlpha(c.alpha);
            if (c.tint) s->picture->setColorTransform(ColorTransform::tint(0x00C000));
        }
        cairo_surface_t* seen = cached.renderer.renderStage(*cached.stage);
        cairo_surface_t* truth = direct.renderer.renderStage(*direct.stage);
        EXPECT_EQ(cached.renderer.cacheRedraws(), c.redraws) << c.what;
        // Inside the red, inside the blue corner, and outside the square.
        for (Point local : {Point{28, 28}, Point{6, 6}, Point{30, 8}, Point{-15, 20}}) {
            const Point at = cached.picture->localToGlobal(local);
            EXPECT_LE(channelGap(pixelAt(seen, at), pixelAt(truth, at)), 12)
                << c.what << " at " << local.x << "," << local.y << ": " << std::hex << pixelAt(seen, at) << " vs "
                << pixelAt(truth, at);
        }
        if (std::string(c.what) == "turned and larger") {
            const std::filesystem::path shots = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
            std::filesystem::create_directories(shots);
            cairo_surface_write_to_png(seen, (shots / "cached-picture-turned.png").c_str());
            cairo_surface_write_to_png(truth, (shots / "cached-picture-turned-direct.png").c_str());
        }
        // The second frame under the same map draws nothing new either.
        cached.renderer.renderStage(*cached.stage);
        EXPECT_EQ(cached.renderer.cacheRedraws(), c.redraws) << c.what;
    }
}

TEST(CachedPicture, AFrameLikeTheLastIsNeitherDrawnNorShown) {
    Settings settings;
    settings.headless = true;
    auto backend = std::make_unique<HeadlessBackend>(true);
    HeadlessBackend* shown = backend.get();
    Application app(settings, std::move(backend), 200, 200);
    auto box = tp::testing::box(10, 10, 20, 20, "", 0x00FF00);
    app.stage().addChild(box);
    app.runFrames(5);
    EXPECT_EQ(shown->presentedFrames(), 1);
    box->setX(40);  // a change: one frame more
    app.runFrames(5);
    EXPECT_EQ(shown->presentedFrames(), 2);
    app.stage().color = 0x000000;  // so does the background
    app.runFrames(3);
    EXPECT_EQ(shown->presentedFrames(), 3);
    app.stage().setSize(300, 200);  // and the size
    app.runFrames(3);
    EXPECT_EQ(shown->presentedFrames(), 4);
}

namespace {

// A cached holder with a three-frame clip: a red square shared by frames 1 and 2, a green
// bar in frame 2, a blue square in frame 3.
struct FrameScene {
    explicit FrameScene(bool cached) {
        clip->addFrame({shared});
        clip->addFrame({shared, bar});
        clip->addFrame({blue});
        holder->addChild(clip);
        holder->setCacheAsBitmap(cached);
        holder->setPosition(30, 40);
        stage->addChild(holder);
    }
    StagePtr stage = Stage::create(160, 120);
    SpritePtr holder = Sprite::create();
    MovieClipPtr clip = MovieClip::create();
    SpritePtr shared = tp::testing::box(0, 0, 30, 30, "", 0xFF0000);
    SpritePtr bar = tp::testing::box(10, 35, 50, 8, "", 0x00C000);
    SpritePtr blue = tp::testing::box(5, 5, 40, 40, "", 0x0000FF);
    Renderer renderer;
};

}  // namespace

// A clip inside a cached picture going back to a frame it showed before gets that frame's
// picture copied, not drawn again, unless something in the frame changed since (even
// while it was not shown); every frame looks as the same scene drawn uncached.
TEST(CachedPicture, AFrameShownBeforeIsCopiedUntilItsContentChanges) {
    struct Step {
        const char* what;
        void (*act)(FrameScene&);
        long redraws;
    };
    const Step steps[] = {
        {"first frame", [](FrameScene&) {}, 1},
        {"to frame 2", [](FrameScene& s) { s.clip->gotoAndStop(2); }, 2},
        {"to frame 3", [](FrameScene& s) { s.clip->gotoAndStop(3); }, 3},
        {"back to 1", [](FrameScene& s) { s.clip->gotoAndStop(1); }, 3},
        {"back to 2", [](FrameScene& s) { s.clip->gotoAndStop(2); }, 3},
        {"holder moved on 2", [](FrameScene& s) { s.holder->setPosition(50, 20); }, 3},
        {"frame 3 recoloured while hidden",
         [](FrameScene& s) { s.blue->setColorTransform(ColorTransform::tint(0xFFFF00)); }, 3},
        {"to the changed frame 3", [](FrameScene& s) { s.clip->gotoAndStop(3); }, 4},
        {"shared square moved while on 3", [](FrameScene& s) { s.shared->setX(20); }, 4},
        {"to 1 with the moved square", [](FrameScene& s) { s.clip->gotoAndStop(1); }, 5},
        {"to 2 with the moved square", [](FrameScene& s) { s.clip->gotoAndStop(2); }, 6},
        {"a child added by code", [](FrameScene& s) { s.clip->addChild(tp::testing::box(60, 0, 10, 10)); }, 7},
        {"to 3 with it", [](FrameScene& s) { s.clip->gotoAndStop(3); }, 8},
        {"back to 2 with it", [](FrameScene& s) { s.clip->gotoAndStop(2); }, 8},
        {"the bar removed from its frame", [](FrameScene& s) { s.clip->removeChild(s.bar.get()); }, 9},
    };
    FrameScene cached(true), direct(false);
    for (const Step& step : steps) {
        step.act(cached);
        step.act(direct);
        cairo_surface_t* seen = cached.renderer.renderStage(*cached.stage);
        cairo_surface_t* truth = direct.renderer.renderStage(*direct.stage);
        EXPECT_EQ(cached.renderer.cacheRedraws(), step.redraws) << step.what;
        EXPECT_LE(frameGap(seen, truth), 2) << step.what;
        EXPECT_FALSE(cached.renderer.stageChanged(*cached.stage)) << step.what;
    }
}

// A cached clip inside a cached holder: going back to a frame in the inner clip finds the
// inner picture too, and the outer one, with nothing drawn twice.
TEST(CachedPicture, NestedCachedClipsKeepTheirFrames) {
    FrameScene cached(true), direct(false);
    cached.clip->setCacheAsBitmap(true);
    long before = 0;
    for (int round = 0; round < 2; ++round) {
        for (int f : {1, 2, 3}) {
            cached.clip->gotoAndStop(f);
            direct.clip->gotoAndStop(f);
            EXPECT_LE(frameGap(cached.renderer.renderStage(*cached.stage), direct.renderer.renderStage(*direct.stage)),
                      2)
                << "round " << round << " frame " << f;
        }
        if (round == 0) before = cached.renderer.cacheRedraws();
    }
    EXPECT_EQ(cached.renderer.cacheRedraws(), before);
    cached.bar->setAlpha(0.5);  // hidden on frame 3: both pictures of frame 2 are stale
    direct.bar->setAlpha(0.5);
    cached.clip->gotoAndStop(2);
    direct.clip->gotoAndStop(2);
    EXPECT_LE(frameGap(cached.renderer.renderStage(*cached.stage), direct.renderer.renderStage(*direct.stage)), 2);
    EXPECT_EQ(cached.renderer.cacheRedraws(), before + 2);
}

// Filtered objects that keep no picture (a text's shadow, say) are drawn on pictures the
// renderer keeps from frame to frame: frames allocate nothing once warm, whether the
// pictures are shown again or filtered again, and one that changed is never shown stale.
TEST(CachedPicture, FilteredPicturesThatKeepNothingAreDrawnWithoutAllocating) {
    auto build = [](Scene& s) {
        s.picture->setFilters({BitmapFilter::dropShadow(6)});
        auto inner = Sprite::create();  // a filtered object inside a filtered one
        inner->addChild(tp::testing::box(0, 0, 10, 10, "", 0x00FF00));
        inner->setPosition(20, 20);
        inner->setFilters({BitmapFilter::glow(0x000000, 1, 4, 4)});
        s.picture->addChild(inner);
        return inner;
    };
    Scene reused(false), fresh(false);
    auto inner = build(reused);
    auto freshInner = build(fresh);
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 240);
    auto draw = [&](Renderer& r, Stage& stage) {
        cairo_t* cr = cairo_create(frame);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        r.render(cr, stage);
        cairo_destroy(cr);
        cairo_surface_flush(frame);
    };
    auto snapshot = [&] {
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 240);
        cairo_t* cr = cairo_create(copy);
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        return copy;
    };
    auto matchesFresh = [&] {
        cairo_surface_t* seen = snapshot();
        Renderer once;
        draw(once, *fresh.stage);
        const int gap = frameGap(seen, frame);
        cairo_surface_destroy(seen);
        return gap;
    };

    // Still, then changing every frame (both pictures filtered again each time).
    for (int i = 0; i < 3; ++i) draw(reused.renderer, *reused.stage);
    for (bool moving : {false, true}) {
        for (int i = 0; i < 3; ++i) {
            if (moving) inner->setX(20 + i % 2);
            draw(reused.renderer, *reused.stage);
        }
        if (tp::testing::AllocationCounter::available()) {
            tp::testing::AllocationCounter count;
            for (int i = 0; i < 5; ++i) {
                if (moving) inner->setX(20 + i % 2);
                draw(reused.renderer, *reused.stage);
            }
            EXPECT_EQ(count.count(), 0u) << (moving ? "changing" : "still");
        }
    }
    inner->setX(20);
    draw(reused.renderer, *reused.stage);
    EXPECT_EQ(matchesFresh(), 0);

    // The inner object changes: both pictures are drawn again, not shown stale.
    inner->setX(5);
    freshInner->setX(5);
    draw(reused.renderer, *reused.stage);
    EXPECT_EQ(matchesFresh(), 0);
    cairo_surface_destroy(frame);
}
