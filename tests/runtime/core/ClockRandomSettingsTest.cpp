/*
 * Checks the clock, the seeded random numbers, the merging of settings and the trace. The clock's
 * mode, the time zone and the trace's quiet switch belong to the whole process, so the tests that
 * change them switch them back at their end, or later tests would run under them. The settings
 * test works on a real file in a temporary folder of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "runtime/core/Clock.h"
#include "runtime/core/Random.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"

TEST(Clock, VirtualTimeMovesOnlyWhenAdvanced) {
    // Both readings move together: 33 ms take the counter from 100 to 133 and the date from
    // 1,000,000 to 1,000,033.
    rt::Clock::useVirtual(100, rt::DateTime{1'000'000});
    EXPECT_EQ(rt::Clock::millisSinceStart(), 100);
    rt::Clock::advance(33);
    rt::Clock::advance(-50);  // never backwards
    EXPECT_EQ(rt::Clock::millisSinceStart(), 133);
    EXPECT_EQ(rt::Clock::now().ms, 1'000'033);
    rt::Clock::useReal();
    EXPECT_FALSE(rt::Clock::isVirtual());
}

TEST(Clock, LocalTimeRoundTrips) {
    setenv("TZ", "Pacific/Auckland", 1);
    // The C library has to be told to read TZ again, here and after it is unset.
    tzset();
    // Two seconds before midnight, so a zone offset applied in one direction only would change the
    // hour or the day.
    rt::LocalTime t{2026, 3, 5, 23, 59, 58, 250, 0};
    auto dt = rt::Clock::fromLocal(t);
    auto back = rt::Clock::toLocal(dt);
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 5);
    EXPECT_EQ(back.hours, 23);
    EXPECT_EQ(back.seconds, 58);
    EXPECT_EQ(back.milliseconds, 250);
    unsetenv("TZ");
    tzset();
}

TEST(Random, SeededSequencesRepeatAndStayInRange) {
    rt::Random a(7), b(7), c(8);
    std::set<double> seen;
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        double x = a.next();
        EXPECT_EQ(x, b.next());
        // Once a difference is found the || stops short, and c is not drawn from again.
        differs = differs || x != c.next();
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        seen.insert(x);
    }
    EXPECT_TRUE(differs);
    // Leaves room for a few repeats among the 1000 draws, while a short cycle fails.
    EXPECT_GT(seen.size(), 990u);
}

// below(n) is one draw scaled to whole numbers; nothing is drawn for an empty range.
TEST(Random, BelowTakesOneDrawAndHitsEveryNumberOfItsRange) {
    // The same seed gives both the same sequence, so b's raw draw predicts a's number: 0.5 * 6
    // gives 3.
    rt::Random a(11), b(11);
    std::set<std::int32_t> seen;
    for (int i = 0; i < 600; ++i) {
        const std::int32_t k = a.below(6);
        EXPECT_EQ(k, static_cast<std::int32_t>(b.next() * 6));
        seen.insert(k);
    }
    EXPECT_EQ(seen, (std::set<std::int32_t>{0, 1, 2, 3, 4, 5}));
    for (std::int32_t empty : {0, -3}) EXPECT_EQ(a.below(empty), 0);
    EXPECT_EQ(a.next(), b.next());  // the empty ranges drew nothing
}

TEST(Settings, CommandLineBeatsEnvironmentBeatsFile) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("tp-settings-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream(dir / "settings.json")
            << R"({"serviceUrl":"http://127.0.0.1:1/file","dataDir":"/file/data",)"
               R"("fullScreen":true,"randomSeed":5,"testBuild":true,"windowSize":"1280x800"})";
    }
    std::string cfg = "--config-dir=" + dir.string();
    const char* argv[] = {"towerpals", cfg.c_str(), "--data-dir=/cli/data", "--code=ABCD1234", "--headless"};
    const char* env[] = {"TOWERPALS_DATA_DIR=/env/data", "TOWERPALS_SEED=9", "HOME=/home/kid", nullptr};
    // The data folder is named in all three sources and the command line's wins; the seed is 9
    // from the environment, not 5 from the file. The code lands in parameters.
    auto s = rt::Settings::load(5, argv, env);
    EXPECT_EQ(s.serviceUrl, "http://127.0.0.1:1/file");
    EXPECT_EQ(s.dataDir, "/cli/data");
    EXPECT_EQ(s.randomSeed, 9u);
    EXPECT_TRUE(s.fullScreen);
    EXPECT_EQ(s.windowWidth, 1280);
    EXPECT_EQ(s.windowHeight, 800);
    EXPECT_TRUE(s.testBuild);
    EXPECT_TRUE(s.headless);
    EXPECT_EQ(s.parameters.at("code"), "ABCD1234");
    EXPECT_TRUE(s.warnings.empty());

    { std::ofstream(dir / "settings.json") << "{broken"; }
    const char* argv2[] = {"towerpals", cfg.c_str()};
    // Skipping two entries leaves only HOME, so the data folder has to come from the default. The
    // unreadable file costs one warning and does not stop the load.
    auto d = rt::Settings::load(2, argv2, env + 2);
    EXPECT_EQ(d.serviceUrl, rt::Settings::DEFAULT_SERVICE_URL);
    EXPECT_EQ(d.dataDir, "/home/kid/.local/share/towerpals");
    ASSERT_EQ(d.warnings.size(), 1u);
    fs::remove_all(dir);
}

TEST(Trace, SinksHearLinesAndCodesAreMasked) {
    std::vector<std::string> lines;
    rt::Trace::Sink sink = [&](const std::string& l) { lines.push_back(l); };
    rt::Trace::setQuiet(true);
    rt::Trace::addSink(sink);
    rt::Trace::write("Platform::endOfGame");
    // The sink hears its line although quiet is on; after this it must hear nothing more.
    rt::Trace::removeSink(sink);
    rt::Trace::write("unheard");
    rt::Trace::setQuiet(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Platform::endOfGame");
    // The first two characters stay and the other six become stars; a code of one character has
    // nothing left to mask.
    EXPECT_EQ(rt::Trace::maskCode("ABCD1234"), "AB******");
    EXPECT_EQ(rt::Trace::maskCode("A"), "A");
}
