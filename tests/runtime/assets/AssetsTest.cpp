/*
 * Checks the way from files in an asset pack to objects that draw or play: clips from SVG, bitmaps
 * from PNG and sounds from WAV. The fixture builds a pack for each test, points the process-wide
 * asset directory at it and collects the trace lines, so tests can compare what is drawn with what
 * is reported. Drawing is judged by single pixels. Loaded files and failed lookups are remembered
 * by symbol, so some tests delete or overwrite files between two requests.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/assets/Assets.h"
#include "runtime/core/Trace.h"
#include "runtime/display/Bitmap.h"
#include "runtime/display/Stage.h"
#include "runtime/render/Renderer.h"
#include "runtime/text/TextField.h"

using namespace rt;
namespace fs = std::filesystem;

namespace {

// A pack of its own: the fixture clips plus a PNG, in a fresh folder.
// A 10 ms mono 16-bit WAV at the mixer rate whose sample i is i * step.
void writeBeep(const fs::path& path, std::uint16_t step) {
    // The integers go out as they lie in memory, while WAV stores them little-endian, so the
    // helper relies on a little-endian machine.
    std::ofstream wav(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t frames = 441;
    wav.write("RIFF", 4);
    // The RIFF size counts what follows its own first 8 bytes: 36 bytes of header and 441 * 2 =
    // 882 bytes of samples, 918 in all.
    u32(36 + frames * 2);
    wav.write("WAVEfmt ", 8);
    // The format block is 16 bytes long: PCM, one channel, the rate, the bytes per second, 2 bytes
    // per frame and 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(44100 * 2);
    u16(2);
    u16(16);
    wav.write("data", 4);
    u32(frames * 2);
    // The last sample is 440 * step, so a step of up to 74 stays within the signed 16-bit range.
    // The largest used here is 50, which ends at 22000.
    for (std::uint32_t i = 0; i < frames; ++i) u16(static_cast<std::uint16_t>(i * step));
}

// Gives each test a pack folder it may change freely. SetUp copies the clips, so deleting or
// overwriting a file never touches the source tree. The sounds directory is not reset in TearDown,
// so a test that sets it puts it back itself.
class AssetPack : public ::testing::Test {
protected:
    fs::path dir;
    std::vector<std::string> traces;
    // A member because the same object is needed again to remove the sink. It captures this, so it
    // must be gone before the fixture is.
    Trace::Sink sink = [this](const std::string& line) { traces.push_back(line); };

    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // folders.
        dir = fs::temp_directory_path() / ("assets_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir / "clips");
        for (auto& e : fs::directory_iterator(fs::path(TP_SOURCE_DIR) / "tests/runtime/assets/fixtures/clips"))
            fs::copy_file(e.path(), dir / "clips" / e.path().filename());
        BitmapData dot(4, 2, true, 0xFF00FFFF);
        dot.savePng((dir / "clips/dot.png").string());
        Assets::setDirectory(dir.string());
        Trace::addSink(sink);
    }
    void TearDown() override {
        Trace::removeSink(sink);
        Assets::setDirectory("");
        fs::remove_all(dir);
    }
    // Matches any part of any line collected so far. A test that needs to tie a line to one
    // request clears traces first.
    bool traced(const std::string& part) const {
        for (auto& t : traces)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

// Draws onto a fully transparent bitmap, so a pixel that nothing painted reads as 0, alpha
// included. The matrix shifts the drawing for clips with content left of or above their origin.
std::uint32_t pixelOf(DisplayObject& obj, int w, int h, int x, int y, Matrix m = {}) {
    BitmapData bd(w, h, true, 0);
    bd.draw(obj, m);
    return bd.getPixel32(x, y);
}

}  // namespace

TEST_F(AssetPack, ButtonFramesLabelsAndCaption) {
    MovieClipPtr b = Assets::clip("TestButton");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), "TestButton");
    EXPECT_EQ(b->totalFrames(), 2);
    EXPECT_EQ(b->currentLabel(), "up");
    auto caption = b->getChild<TextField>("txt_caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Go");
    EXPECT_DOUBLE_EQ(caption->boxWidth(), 180);
    EXPECT_DOUBLE_EQ(caption->boxHeight(), 40);
    // The box starts half its width to the left of the anchor: 100 - 180 / 2 = 10.
    EXPECT_NEAR(caption->x(), 10, 1e-9);  // centred on x = 100
    EXPECT_EQ(caption->defaultTextFormat().align.value_or(""), TextFormat::ALIGN_CENTER);
    EXPECT_EQ(caption->defaultTextFormat().color.value_or(0), 0xFFFFFFu);
    EXPECT_NE(b->getChildByName("clip_face"), nullptr);
    auto code = b->getChild<TextField>("txt_code");
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->isInput());
    EXPECT_TRUE(code->multiline());
    EXPECT_EQ(code->text(), "Enter\ncode");
    EXPECT_EQ(code->defaultTextFormat().bold.value_or(false), true);
    EXPECT_DOUBLE_EQ(code->y(), 90);

    // Up: the gradient runs left to right; the rounded corner is empty.
    auto r = [](std::uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); };
    auto bl = [](std::uint32_t p) { return static_cast<int>(p & 0xFF); };
    // The samples lie a few pixels in from the ends, where the gradient may already have moved on
    // a little, so the checks ask for more than 240 and not for 255.
    EXPECT_GT(r(pixelOf(*b, 200, 80, 3, 40)), 240);
    EXPECT_GT(bl(pixelOf(*b, 200, 80, 196, 40)), 240);
    EXPECT_EQ(pixelOf(*b, 200, 80, 1, 1) >> 24, 0u);

    b->gotoAndStop("down");
    // The face belongs to the first frame alone and leaves with it, while the caption stays the
    // very same object.
    EXPECT_EQ(b->getChildByName("clip_face"), nullptr);
    EXPECT_EQ(b->getChild<TextField>("txt_caption"), caption);  // outside the frames: kept
    // Down: the referenced gradient's stops, top to bottom; a green dot in the middle.
    EXPECT_GT(r(pixelOf(*b, 200, 80, 60, 2)), 240);
    EXPECT_GT(bl(pixelOf(*b, 200, 80, 60, 77)), 240);
    EXPECT_EQ(pixelOf(*b, 200, 80, 100, 40), 0xFF00FF00u);
}

TEST_F(AssetPack, ShapesTransformsStylesAndFreshInstances) {
    MovieClipPtr c = Assets::clip("TestCritter");
    auto body = c->getChildByName("clip_body");
    auto eye = c->getChildByName("clip_eye");
    auto hidden = c->getChildByName("clip_hidden");
    ASSERT_TRUE(body && eye && hidden);
    EXPECT_DOUBLE_EQ(body->x(), 10);
    EXPECT_DOUBLE_EQ(eye->scaleX(), 2);
    EXPECT_DOUBLE_EQ(eye->alpha(), 0.5);
    EXPECT_FALSE(hidden->visible());
    // Measured in the clip's own space, so the body's position counts: it runs from -30 to 50,
    // which is 40 to either side of x = 10.
    Rectangle bodyBounds = body->getBounds(c.get());
    EXPECT_NEAR(bodyBounds.x, -30, 1e-6);
    EXPECT_NEAR(bodyBounds.width, 80, 1e-6);

    // Draw with the clip's origin at (50, 50): radial centre white, rim green.
    Matrix centre = Matrix::translation(50, 50);
    EXPECT_GT(pixelOf(*c, 100, 100, 60, 55, centre) & 0xFF, 230u);
    // The body's centre is at 60 in the bitmap and its radius is 40, so 38 further right lies just
    // inside the rim.
    std::uint32_t rim = pixelOf(*c, 100, 100, 60 + 38, 55, centre);
    EXPECT_LT((rim >> 16) & 0xFF, 40u);
    EXPECT_GT((rim >> 8) & 0xFF, 100u);
    EXPECT_EQ(pixelOf(*c, 100, 100, 85, 83, centre), 0xFF0000FFu);  // polygon
    std::uint32_t eyeDot = pixelOf(*c, 100, 100, 85, 15, centre);   // black at half opacity
    EXPECT_NEAR(static_cast<int>(eyeDot >> 24), 128, 3);
    // The mask drops the alpha, so this compares the colour alone.
    EXPECT_EQ(pixelOf(*c, 100, 100, 15, 84, centre) & 0xFFFFFF, 0xFF00FFu);  // the arc's half disc
    EXPECT_EQ(pixelOf(*c, 100, 100, 10, 5, centre), 0xFFFF0000u);            // polyline stroke
    // Reused elements: a symbol and a copy of the eye, moved; a use of itself is refused.
    ASSERT_NE(c->getChildByName("clip_spot"), nullptr);
    EXPECT_EQ(pixelOf(*c, 100, 100, 42, 92, centre), 0xFF00FFFFu);
    EXPECT_NEAR(static_cast<int>(pixelOf(*c, 100, 100, 15, 15, centre) >> 24), 128, 3);
    EXPECT_TRUE(traced("cannot be drawn"));

    // Instances share nothing: changing one leaves the next as the file says.
    body->setX(99);
    // The first instance is changed in two ways, a moved child and a removed one. The next
    // instance must show neither.
    c->removeChild(eye);
    MovieClipPtr again = Assets::clip("TestCritter");
    EXPECT_DOUBLE_EQ(again->getChildByName("clip_body")->x(), 10);
    EXPECT_NE(again->getChildByName("clip_eye"), nullptr);
}

TEST_F(AssetPack, EachFileIsReadOnce) {
    Assets::clip("TestCritter");
    // With the file gone, the next request can succeed only from what was kept in memory. After
    // clear() the missing file shows.
    fs::remove(dir / "clips/TestCritter.svg");
    EXPECT_NE(Assets::clip("TestCritter")->getChildByName("clip_body"), nullptr);
    Assets::clear();
    // A missing clip comes back as a placeholder and not as null, so asking it for a child is
    // valid and finds nothing.
    EXPECT_EQ(Assets::clip("TestCritter")->getChildByName("clip_body"), nullptr);  // gone now
}

TEST_F(AssetPack, MissingOrBrokenGivesATraceAndAMagentaBox) {
    struct Case {
        const char* symbol;
        const char* trace;
    } cases[] = {{"NoSuchClip", "no clip NoSuchClip"},
                 {"TestBroken", "not well-formed"},
                 {"TestNotSvg", "not <svg>"},
                 {"../clips/TestButton", "not a symbol name"}};
    for (auto& c : cases) {
        // Emptied so that a line from an earlier case cannot pass for this one's.
        traces.clear();
        MovieClipPtr clip = Assets::clip(c.symbol);
        ASSERT_NE(clip, nullptr) << c.symbol;
        EXPECT_EQ(clip->name(), c.symbol);
        EXPECT_TRUE(traced(c.trace)) << c.symbol;
        EXPECT_EQ(pixelOf(*clip, 100, 100, 20, 50), 0xFFFF00FFu) << c.symbol;
        traces.clear();
        Assets::clip(c.symbol);
        EXPECT_TRUE(traces.empty()) << "the failure is remembered, not traced again: " << c.symbol;
    }
    // The placeholder does not count as a clip: hasClip still says no after clip() has returned
    // one for the same symbol.
    EXPECT_FALSE(Assets::hasClip("NoSuchClip"));
    EXPECT_TRUE(Assets::hasClip("TestButton"));
}

TEST_F(AssetPack, ImagesFromThePackOnly) {
    MovieClipPtr p = Assets::clip("TestPicture");
    auto photo = std::dynamic_pointer_cast<Bitmap>(p->getChildByName("clip_photo"));
    ASSERT_NE(photo, nullptr);
    EXPECT_DOUBLE_EQ(photo->scaleX(), 10);  // 4 pixels shown 40 wide
    EXPECT_DOUBLE_EQ(photo->width(), 40);
    EXPECT_EQ(pixelOf(*p, 100, 100, 30, 20), 0xFF00FFFFu);
    // Missing and escaping images: placeholders where they would be, and a trace each.
    EXPECT_EQ(pixelOf(*p, 100, 100, 65, 20), 0xFFFF00FFu);
    EXPECT_EQ(pixelOf(*p, 100, 100, 5, 80), 0xFFFF00FFu);
    EXPECT_TRUE(traced("nothere.png"));
    EXPECT_TRUE(traced("outside the asset pack"));
    EXPECT_EQ(Assets::clip("TestPicture")->getChildByName("clip_photo").get() != photo.get(), true);
    // Unlike a clip, a refused image comes back as null, so callers have to check for it.
    EXPECT_EQ(Assets::image("../etc/passwd"), nullptr);
}

TEST_F(AssetPack, SoundsBySymbol) {
    fs::create_directories(dir / "sounds");
    // This folder does not exist, so the sound written next has to be found in the pack's own
    // sounds folder.
    Assets::setSoundsDirectory((dir / "nosuchpack").string());
    // A 10 ms mono WAV at the mixer rate.
    writeBeep(dir / "sounds/SndBeep.wav", 50);
    Sound beep = Assets::sound("SndBeep");
    EXPECT_NEAR(beep.length(), 10, 0.1);
    EXPECT_TRUE(Assets::hasSound("SndBeep"));
    // A missing sound is an empty Sound, so the caller gets an object either way.
    EXPECT_TRUE(Assets::sound("SndNothing").empty());
    EXPECT_TRUE(traced("no sound SndNothing"));
    EXPECT_TRUE(Assets::sound("../x").empty());
    Assets::setSoundsDirectory("");
}

TEST_F(AssetPack, SnapshotOfAClipScreen) {
    // Draws both button frames, a scaled clip and a placeholder into one picture to look at. The
    // check covers just the writing of the PNG, not its pixels.
    auto stage = Stage::create(420, 200);
    stage->color = 0xDDEEFF;
    auto button = Assets::clip("TestButton");
    button->setPosition(10, 10);
    stage->addChild(button);
    auto pressed = Assets::clip("TestButton");
    pressed->gotoAndStop(2);
    pressed->setPosition(10, 110);
    stage->addChild(pressed);
    auto critter = Assets::clip("TestCritter");
    critter->setPosition(280, 100);
    critter->setScaleX(1.5);
    critter->setScaleY(1.5);
    stage->addChild(critter);
    auto missing = Assets::clip("NoSuchClip");
    missing->setPosition(360, 10);
    missing->setScaleX(0.5);
    missing->setScaleY(0.5);
    stage->addChild(missing);
    Renderer renderer;
    cairo_surface_t* frame = renderer.renderStage(*stage);
    fs::create_directories(fs::path(TP_BINARY_DIR) / "snapshots");
    EXPECT_EQ(cairo_surface_write_to_png(frame, (fs::path(TP_BINARY_DIR) / "snapshots/clips.png").c_str()),
              CAIRO_STATUS_SUCCESS);
}

// A level's sounds decoded together before play: each kept as the file has it (one 16-bit
// channel), the same sound a later request gets, and the missing ones traced as before.
TEST_F(AssetPack, LoadSoundsDecodesALevelsSoundsBeforeTheyAreAskedFor) {
    fs::create_directories(dir / "sounds");
    Assets::setSoundsDirectory((dir / "sounds").string());
    std::vector<std::string> level;
    // Each file gets its own step, so a sound stored under the wrong symbol would show up in its
    // samples.
    for (std::uint16_t k = 1; k <= 12; ++k) {
        level.push_back("SndLevel" + std::to_string(k));
        writeBeep(dir / "sounds" / (level.back() + ".wav"), k);
    }
    level.push_back("SndLevel3");  // asked twice
    level.push_back("SndGone");
    level.push_back("../bad");
    // Besides the twelve good names the list holds a duplicate, a missing file and a name that
    // points out of the folder. None of them may keep the others from loading.
    Assets::loadSounds(level, 4);
    EXPECT_TRUE(traced("no sound SndGone"));
    for (std::uint16_t k = 1; k <= 12; ++k) {
        const std::string symbol = "SndLevel" + std::to_string(k);
        // Overwritten on disk: what was decoded is kept, not read again.
        writeBeep(dir / "sounds" / (symbol + ".wav"), 0);
        // The file now holds silence, so reading it again would give 0 at sample 100.
        const Sound s = Assets::sound(symbol);
        ASSERT_EQ(s.frames(), 441u) << symbol;
        EXPECT_EQ(s.channels(), 1);
        // One channel of 16-bit samples: 441 * 2 = 882 bytes. Keeping floats or two channels would
        // take more.
        EXPECT_EQ(s.memoryBytes(), 441u * 2);
        // Sample 100 of file k was written as 100 * k and is scaled by 32768. For k = 3 that is
        // 300 / 32768, about 0.009.
        EXPECT_EQ(s.sample(100, 0), 100.0f * k / 32768.0f) << symbol;
        // Asking a one-channel sound for its second side gives the first side's sample.
        EXPECT_EQ(s.sample(100, 1), s.sample(100, 0));
    }
    Assets::setSoundsDirectory("");
}
