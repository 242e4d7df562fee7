/*
 * Runs a headless application and checks the services it drives besides display: the sound mixer
 * and shared storage. Frames push mixed sound into a capture buffer and deliver completion
 * callbacks, while losing activation or ending the application writes open stores to disk. The
 * storage test reads the SQLite file directly, so it sees what was written and not what the store
 * holds in memory.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"
#include "runtime/sound/HeadlessAudio.h"
#include "runtime/sound/Mixer.h"
#include "runtime/sound/Sound.h"
#include "runtime/storage/SharedStorage.h"
#include "testing/TempDir.h"

using namespace rt;

namespace {

std::unique_ptr<Application> headlessApp() {
    Clock::useVirtual(0);
    Settings s;
    s.headless = true;
    return std::make_unique<Application>(s);
}

// Counts rows through a separate read-only connection. The result is -1 when the file cannot be
// opened or has no entries table, which keeps that apart from an empty table's 0. SQLite accepts a
// null statement or handle in the clean-up calls, so a failed step needs no branch of its own.
int storedEntries(const std::string& path) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

}  // namespace

TEST(ApplicationServices, FramesMixSoundIntoMemoryAndHandOverCompletions) {
    auto app = headlessApp();
    ASSERT_TRUE(app->openAudio());
    ASSERT_NE(app->headlessAudio(), nullptr);
    app->headlessAudio()->startCapture();

    // 100 ms of a constant level, to the left ear only.
    Sound tone = Sound::fromMono(std::vector<float>(Mixer::framesForMs(100), 0.5f));
    SoundChannel ch = tone.play(0, 1, -1);
    int completions = 0;
    ch.setOnComplete([&] { ++completions; });

    app->runFrames(3);  // 100 ms of frames: mixed, but the completion is only seen next frame
    EXPECT_EQ(completions, 0);
    app->runFrames(2);
    EXPECT_EQ(completions, 1);

    const auto& left = app->headlessAudio()->left();
    const auto& right = app->headlessAudio()->right();
    ASSERT_GE(left.size(), Mixer::framesForMs(100));
    float leftSum = 0, rightMax = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        leftSum += left[i];
        rightMax = std::max(rightMax, std::abs(right[i]));
    }
    // The sum does not depend on where in the capture the tone begins. At 44100 Hz, 100 ms is 4410
    // frames, so 4410 × 0.5 gives about 2205.
    EXPECT_NEAR(leftSum, 0.5f * Mixer::framesForMs(100), 1.0f);
    EXPECT_EQ(rightMax, 0.0f);
}

TEST(ApplicationServices, GoingToTheBackgroundWritesStorageAndPausesSound) {
    tp::testing::TempDir dir;
    auto app = headlessApp();
    auto store = SharedStorage::open("lifecycle", dir.path());
    ASSERT_NE(store, nullptr);
    std::vector<std::string> heard;
    // A listener stores its state on deactivation; that must reach the disk too.
    app->addEventListener(Event::DEACTIVATE, [&](Event&) {
        heard.push_back("deactivate");
        store->set("session", Value::record({{"paused", true}}));
    });
    store->set("players", Value::list({"AB12CD34"}));
    EXPECT_EQ(storedEntries(store->path()), 0);  // nothing written yet

    app->setActive(false);
    EXPECT_EQ(heard.size(), 1u);
    // Both "players" and the "session" entry set by the listener are counted, so the write has to
    // come after the DEACTIVATE listeners have run.
    EXPECT_EQ(storedEntries(store->path()), 2);
    EXPECT_TRUE(Mixer::current().paused());

    app->setActive(true);
    EXPECT_FALSE(Mixer::current().paused());

    // Set after the last write, so only the one at the application's end can bring the count to
    // three.
    store->set("late", 1);
    app.reset();  // the end of the application writes again
    EXPECT_EQ(storedEntries(store->path()), 3);
}
