#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "runtime/render/Renderer.h"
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
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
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
