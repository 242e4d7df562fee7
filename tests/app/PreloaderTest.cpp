/*
 * Runs the start-up loading screen on a headless application and checks its layout, its progress
 * bar and what stands once loading is over. The fixture points the settings and the assets at a
 * temporary sounds folder; start() then builds the application from those settings and puts a
 * Preloader on its stage. Tests that need a finished load step frames until finished() holds, with
 * a cap of 500 so that a stalled load fails instead of hanging. Settings, assets and the shell are
 * reached through static calls, so the teardown clears them in a fixed order before the next
 * start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Main.h"
#include "Preloader.h"
#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/ShellContext.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/WavWriter.h"
#include "testing/DataDirScope.h"
#include "testing/TempDir.h"

namespace {

class PreloaderTest : public ::testing::Test {
protected:
    // The settings must be in place before start() runs, because the application is built from a
    // copy of what is current then. The sounds folder is given twice, once in the settings and
    // once to the assets.
    void SetUp() override {
        rt::Settings s = rt::Settings::current();
        s.soundsDir = sounds.path();
        s.headless = true;
        rt::Settings::setCurrent(s);
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
        rt::Assets::setSoundsDirectory(sounds.path());
    }
    void TearDown() override {
        // The stage holds the preloader and the preloader its stage: a test that ends before
        // loading has finished takes it off the stage itself.
        if (preloader) preloader->removeFromParent();
        // Preloader first, then the shell, then the application whose stage both were using. Each
        // reset does nothing on an empty pointer, so a second teardown is harmless.
        preloader.reset();
        shell.reset();
        app.reset();
        // A fresh shell run, so that start() can be called again in the same test. The layout test
        // relies on this: it tears down by hand after each size.
        shell = std::make_unique<platform::ShellContext>();
        rt::Assets::setSoundsDirectory("");
        rt::Assets::clear();
    }
    // Expects no application from an earlier start() to be left standing. The preloader is given
    // the stage and is then added to it.
    void start(int width, int height) {
        app = std::make_unique<rt::Application>(rt::Settings::current(), std::make_unique<rt::HeadlessBackend>(), width,
                                                height);
        preloader = std::make_shared<Preloader>(app->stagePtr());
        app->stage().addChild(preloader);
    }
    // A second of a quiet tone, written as the sound pack would have it.
    void writeSound(const std::string& symbol, std::size_t frames) {
        // Two floats a frame, left and right interleaved, so 44100 frames need 88200 samples.
        std::vector<float> samples(frames * 2, 0.1f);
        ASSERT_TRUE(rt::WavWriter::save(sounds.file(symbol + ".wav"), samples.data(), frames));
    }
    // Works after loading as well, since the preloader keeps its clip when the clip has left the
    // stage.
    double barScale() const { return preloader->clip()->findDescendant("clip_loaderBar")->scaleX(); }
    void snapshot(const std::string& name) {
        const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(app->saveSnapshot(dir + "/" + name + ".png"));
    }

    // The shell's run, let go before the application and the folders.
    std::unique_ptr<platform::ShellContext> shell = std::make_unique<platform::ShellContext>();
    tp::testing::DataDirScope dataDir;
    // Declared before the application and the preloader, so it is destroyed after them.
    tp::testing::TempDir sounds;
    std::unique_ptr<rt::Application> app;
    std::shared_ptr<Preloader> preloader;
};

}  // namespace

TEST_F(PreloaderTest, TheClipScalesWithTheShorterSideAndTheBackgroundCoversTheStage) {
    struct Case {
        int width, height;
        double scale;
    } cases[] = {{1024, 768, 1}, {2048, 1536, 2}, {1024, 1536, 1}, {768, 1024, 0.75}, {512, 768, 0.5}};
    // The expected scale is the smaller of width/1024 and height/768. For 1024x1536 that is min(1,
    // 2) = 1, and for 768x1024 it is min(0.75, 1.33) = 0.75.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        start(c.width, c.height);
        EXPECT_DOUBLE_EQ(preloader->clip()->scaleX(), c.scale);
        EXPECT_DOUBLE_EQ(preloader->clip()->scaleY(), c.scale);
        const auto bg = preloader->background()->getBounds(nullptr);
        // The background reaches 10 units past each edge: it starts at -10 and is 20 wider and
        // higher than the stage, so 1024 gives 1044.
        EXPECT_DOUBLE_EQ(bg.x, -10);
        EXPECT_DOUBLE_EQ(bg.y, -10);
        EXPECT_DOUBLE_EQ(bg.width, c.width + 20);
        EXPECT_DOUBLE_EQ(bg.height, c.height + 20);
        // And again on a resize.
        app->stage().setSize(c.width * 2, c.height * 2);
        // Doubling both sides doubles both ratios, so the smaller one doubles too.
        EXPECT_DOUBLE_EQ(preloader->clip()->scaleX(), c.scale * 2);
        TearDown();
    }
}

TEST_F(PreloaderTest, TheBarFollowsTheBytesLoadedAndABrokenSoundOnlyCostsATraceLine) {
    writeSound("SndTap1", 44100);
    writeSound("SndTap2", 22050);
    {
        // The inner block closes the stream, so the text is on disk before the preloader reads the
        // folder.
        std::ofstream broken(sounds.file("SndBroken.wav"));
        broken << "not a sound file at all";
    }
    std::vector<std::string> trace;
    rt::Trace::Sink sink([&trace](const std::string& l) { trace.push_back(l); });
    // Added before the preloader exists, so that no line it traces is missed.
    rt::Trace::addSink(sink);
    start(1024, 768);
    preloader->bytesPerFrame = 1;  // one item a frame
    EXPECT_EQ(barScale(), 0);
    const auto& message = preloader->clip()->findDescendant("clip_loading_message");
    EXPECT_EQ(std::dynamic_pointer_cast<rt::TextField>(message)->text(), "please wait while your game loads");

    std::vector<double> seen;
    bool snapped = false;
    while (!preloader->finished() && app->frameCount() < 500) {
        app->step();
        // The step that finishes the load is not sampled; the bar is compared only while the
        // loading screen is in use.
        if (preloader->finished()) break;
        EXPECT_DOUBLE_EQ(barScale(), double(preloader->bytesLoaded()) / double(preloader->bytesTotal()));
        seen.push_back(barScale());
        if (!snapped && barScale() > 0.4) {
            snapshot("preloader-loading");
            snapped = true;
        }
    }
    // The sink writes to a local vector, so it is removed before the first assertion that can
    // leave the test early.
    rt::Trace::removeSink(sink);
    ASSERT_TRUE(preloader->finished());
    // Equal neighbours pass: the bar may stand still for a frame but must not go back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Fatal, because the next lines read the first and the middle sample. With six samples the
    // middle one is index 3, and it must still be short of full.
    ASSERT_GT(seen.size(), 5u);
    EXPECT_GT(seen.front(), 0);
    EXPECT_LT(seen[seen.size() / 2], 1);
    // Holds with the broken file in the folder: a sound that cannot be decoded does not leave the
    // count short of the total.
    EXPECT_EQ(preloader->bytesLoaded(), preloader->bytesTotal());
    // The pack's sounds are decoded by now.
    EXPECT_NEAR(rt::Assets::sound("SndTap1").length(), 1000, 1);
    EXPECT_NEAR(rt::Assets::sound("SndTap2").length(), 500, 1);
    // The search compares whole trace lines, so the wording must match exactly.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "Preloader: could not load sound SndBroken"), trace.end());
}

TEST_F(PreloaderTest, OnceLoadedTheBannerTheShellAndMainAreUp) {
    start(1024, 768);
    while (!preloader->finished() && app->frameCount() < 500) app->step();
    ASSERT_TRUE(preloader->finished());
    // The loading screen is gone from the stage.
    EXPECT_EQ(preloader->clip()->parent(), nullptr);
    EXPECT_EQ(preloader->background()->parent(), nullptr);
    // The shell.
    EXPECT_EQ(platform::Platform::gameCode(), "towerPals");
    EXPECT_EQ(platform::Platform::orientation, platform::Platform::ORIENTATION_PORTRAIT);
    EXPECT_EQ(platform::SceneManager::contentLayer()->parent(), &app->stage());
    // Main, started under the preloader.
    ASSERT_TRUE(preloader->main());
    // Main hangs under the preloader, so taking the preloader off the stage takes Main with it.
    EXPECT_EQ(preloader->main()->parent(), preloader.get());
    EXPECT_TRUE(preloader->main()->started());
    // The banner and its texts.
    auto banner = std::dynamic_pointer_cast<rt::DisplayObjectContainer>(platform::Platform::banner.ref());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->name(), "PlatformScreenClip");
    // A missing or differently typed child gives "(none)", so the comparison fails with a readable
    // text and no null is followed.
    auto field = [&banner](const char* name) {
        auto f = std::dynamic_pointer_cast<rt::TextField>(banner->findDescendant(name));
        return f ? f->text() : std::string("(none)");
    };
    EXPECT_EQ(field("clip_title"), "What's this app about?");
    EXPECT_EQ(field("txt_headphones_required"), "Headphones must be worn\nto effectively play this game.");
    // rfind with position 0 tries only the start of the text, which makes this a "begins with"
    // check.
    EXPECT_EQ(field("clip_body").rfind("This game is designed to treat", 0), 0u) << field("clip_body");
    auto body = std::dynamic_pointer_cast<rt::TextField>(banner->findDescendant("clip_body"));
    ASSERT_TRUE(body->styleSheet());
    EXPECT_TRUE(body->embedFonts());
    ASSERT_TRUE(body->styleSheet()->getStyle("strong"));
    EXPECT_EQ(body->styleSheet()->getStyle("strong")->display, "inline");
    // The game's name from the strings file, and its guide standing whole in the description
    // panel below the text it shows.
    EXPECT_EQ(field("txt_game_title"), "Tower Pals");
    auto guide = banner->findDescendant("clip_brigo");
    ASSERT_TRUE(guide);
    // All the rectangles are measured in the banner's own space, so they compare whatever the
    // nesting of the clips.
    const rt::Rectangle at = guide->getBounds(banner.get());
    const rt::Rectangle panel = banner->findDescendant("clip_description")->getBounds(banner.get());
    EXPECT_GT(at.height, 100);
    EXPECT_GE(at.left(), panel.left());
    EXPECT_LE(at.right(), panel.right());
    EXPECT_LE(at.bottom(), panel.bottom());
    const rt::Rectangle text = body->getBounds(banner.get());
    // Measured from the height of the text, not the bottom of its field, so an empty lower part of
    // the field does not count as covered.
    EXPECT_GT(at.top(), text.top() + body->textHeight());
    // The snapshot shows the stage, so the banner goes on it just for the picture.
    app->stage().addChild(banner);
    snapshot("home-banner");
    banner->removeFromParent();
}

TEST_F(PreloaderTest, MainPausesTheFrameLoopInTheBackground) {
    start(1024, 768);
    while (!preloader->finished() && app->frameCount() < 500) app->step();
    ASSERT_TRUE(preloader->finished());
    // The second round shows that a resume leaves the loop ready to be paused again.
    for (int round = 0; round < 2; ++round) {
        app->setActive(false);
        EXPECT_TRUE(fw::Engine::dispatcher().pause());
        app->setActive(true);
        EXPECT_FALSE(fw::Engine::dispatcher().pause());
    }
}
