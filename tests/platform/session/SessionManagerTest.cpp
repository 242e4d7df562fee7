// The daily play limit on a virtual clock in a fixed time zone, where the local calendar
// day and the UTC day differ.
#include "platform/session/SessionManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <limits>
#include <memory>

#include "frameworks/core/Engine.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/data/UserData.h"
#include "platform/database/DataBaseManager.h"
#include "platform/session/ShellRecorder.h"
#include "runtime/core/Clock.h"
#include "testing/DataDirScope.h"

using platform::DataBaseManager;
using platform::SessionManager;

namespace {

constexpr std::int64_t MINUTE = 60'000;

// Reads the given time in the process's time zone, so it gives the intended instant only after
// SetUp() has set TZ.
rt::DateTime local(int year, int month, int day, int hours, int minutes, int seconds = 0) {
    rt::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hours = hours;
    t.minutes = minutes;
    t.seconds = seconds;
    return rt::Clock::fromLocal(t);
}

class SessionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 13 hours ahead of UTC in January: local midnight is 11:00 UTC.
        setenv("TZ", "Pacific/Auckland", 1);
        // Makes the C library take up the new TZ value; it has to happen before local() is called
        // on the next line.
        tzset();
        // 09:00 on 14 January here is still 20:00 on 13 January in UTC.
        rt::Clock::useVirtual(0, local(2026, 1, 14, 9, 0));
        DataBaseManager::init("towerPals");
        user = std::make_shared<platform::UserData>();
        user->setCode("MIAX2345");
        user->setLevel(3);
        DataBaseManager::setUserCode(user->code());
        shell.log = std::make_shared<platform::DataManager>();
    }
    void TearDown() override {
        shell.log.reset();
        DataBaseManager::close();
        rt::Clock::useReal();
        unsetenv("TZ");
        // Removing the variable is not enough; the library has to read the zone again before other
        // tests use local time.
        tzset();
    }

    // Moves the clock on and steps the global dispatcher as frames would.
    void runFor(std::int64_t ms) {
        // Steps of 100 ms give delayed calls the chance to fire close to their time. A duration
        // between steps is rounded up: 250 would advance the clock by 300.
        for (std::int64_t done = 0; done < ms; done += 100) {
            rt::Clock::advance(100);
            fw::Engine::step();
        }
    }
    void openAt(rt::DateTime when) {
        // Only the date is set; the dispatcher is not stepped, so delayed calls do not run because
        // of the jump.
        rt::Clock::setVirtualDate(when);
        SessionManager::instance().checkSession(user);
    }
    // The game frame closes: the log session ends with the screen.
    void closeFrame() {
        if (shell.log->session()) shell.log->stopSession();
    }
    // Read afresh from the database on each call, so the checks see what was stored and not a copy
    // kept by the manager.
    rt::Value record() const { return DataBaseManager::load("SESSION", user->code(), nullptr); }

    tp::testing::DataDirScope data;
    tp::testing::ShellRecorder shell;
    std::shared_ptr<platform::UserData> user;
};

}  // namespace

TEST_F(SessionManagerTest, TheFirstOpeningStartsTheDayAndTheLogSession) {
    const rt::DateTime now = rt::Clock::now();
    SessionManager::instance().checkSession(user);

    EXPECT_EQ(record().get("date").dateTime(), now);
    EXPECT_EQ(record().get("startLevel").toNumber(), 3);
    // Filed under the player's prefix.
    EXPECT_TRUE(DataBaseManager::entryName("SESSION", "MIAX2345") == "MIAX2345_SESSION_MIAX2345");
    ASSERT_TRUE(shell.log->session());
    EXPECT_EQ(shell.log->session()->code, "MIAX2345");
    // The player is still at level 3, the level just stored as the day's start, and that counts as
    // stuck.
    EXPECT_TRUE(shell.log->session()->stuck);
    EXPECT_EQ(shell.currentKind(), "none");
    EXPECT_FALSE(shell.finished);
    EXPECT_TRUE(SessionManager::instance().isPlaySessionValid(user));
}

// On the same local day the time since the stored start decides, and more than 15 minutes ends the
// play. On another local day the old start is replaced, however much time lies between.
TEST_F(SessionManagerTest, ReopeningDecidesByTheLocalCalendarDay) {
    struct Case {
        const char* name;
        rt::DateTime dayStart;
        rt::DateTime reopen;
        bool over;
        bool newDay;
    };
    // The month and year rows share the day number 14 with the stored start, so they would fail if
    // only the day of the month were compared.
    const Case cases[] = {
        {"16 minutes later", local(2026, 1, 14, 9, 0), local(2026, 1, 14, 9, 16), true, false},
        {"14 minutes later", local(2026, 1, 14, 9, 0), local(2026, 1, 14, 9, 14), false, false},
        {"the same afternoon", local(2026, 1, 14, 9, 0), local(2026, 1, 14, 15, 0), true, false},
        // The same UTC day (both 10:50 and 11:05 UTC of 14 January), another local day.
        {"just past local midnight", local(2026, 1, 14, 23, 50), local(2026, 1, 15, 0, 5), false, true},
        {"the same day of another month", local(2026, 1, 14, 9, 0), local(2026, 2, 14, 9, 30), false, true},
        {"the same day of another year", local(2025, 1, 14, 9, 0), local(2026, 1, 14, 9, 30), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clear();
        // The start is written straight to the database, so each case sets its own past without a
        // first opening.
        DataBaseManager::save("SESSION", user->code(), rt::Value::record({{"date", c.dayStart}, {"startLevel", 3}}));
        shell.log = std::make_shared<platform::DataManager>();

        openAt(c.reopen);
        EXPECT_EQ(shell.finished, c.over);
        EXPECT_EQ(shell.currentKind(), c.over ? "expire" : "none");
        // Within a day the stored start never moves, so closing and reopening the game wins no
        // extra time.
        EXPECT_EQ(record().get("date").dateTime(), c.newDay ? c.reopen : c.dayStart);
        if (c.over) {
            EXPECT_EQ(shell.current->text,
                      "Thanks for playing!  That's it for today. Come back and play again another day!");
            // The session just opened is stopped again; with nothing in it nothing waits.
            EXPECT_FALSE(shell.log->session());
            EXPECT_TRUE(shell.log->sessions().empty());
        } else {
            EXPECT_TRUE(shell.log->session());
        }
        closeFrame();
        // Longer than the five-second delay before the return to the player list, so a return
        // started by this case fires here and not during the next one.
        runFor(6000);
    }
}

TEST_F(SessionManagerTest, TheDaysEndReturnsToThePlayerListAfterFiveSeconds) {
    SessionManager::instance().checkSession(user);
    shell.log->startGame("towerPals", "L");
    shell.log->present("L", "L1_900ms_noise_cat*", 0);
    shell.log->respond("L", "cat*", true);
    shell.log->stopGame("L");
    rt::Clock::advance(16 * MINUTE);
    SessionManager::instance().checkSession(user);

    // The stopped session, which holds a game, waits for the silent upload's answer.
    ASSERT_EQ(shell.log->sessions().size(), 1u);
    EXPECT_FALSE(shell.log->session());
    EXPECT_EQ(shell.kinds(), std::vector<std::string>{"expire"});

    runFor(4900);
    EXPECT_TRUE(shell.scenes.empty());
    runFor(200);
    EXPECT_EQ(shell.scenes, std::vector<int>{platform::ShellScreens::SCENE_USER_LIST});
    EXPECT_EQ(shell.currentKind(), "none");
    EXPECT_EQ(shell.brigoCentred, 1);
    runFor(10'000);
    EXPECT_EQ(shell.scenes.size(), 1u);
}

TEST_F(SessionManagerTest, TheLimitsAreStrictlyMoreThanFifteenAndTwentyMinutes) {
    SessionManager::instance().checkSession(user);
    const rt::DateTime start = rt::Clock::now();
    struct Case {
        std::int64_t after;
        bool levelEndOver;  // the 15-minute test at a level end
        bool roundValid;    // the 20-minute test after a round
    };
    const Case cases[] = {
        {14 * MINUTE + 59'000, false, true},
        {900'000, false, true},
        {15 * MINUTE + 1000, true, true},
        {1'200'000, true, true},
        {1'200'001, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        shell.finished = false;
        rt::Clock::setVirtualDate(rt::DateTime{start.ms + c.after});
        EXPECT_EQ(SessionManager::instance().isPlaySessionValid(user), c.roundValid);
        EXPECT_DOUBLE_EQ(SessionManager::instance().getSessionElapsed(user), c.after / 900'000.0);
        SessionManager::instance().checkSession(user);
        EXPECT_EQ(shell.finished, c.levelEndOver);
        if (!shell.log->session()) shell.log->startSession(user->code());
    }
    runFor(6000);
}

// A missing record counts as not valid, yet with no time used. A null user is accepted and is not
// valid either.
TEST_F(SessionManagerTest, WithoutADailyRecordNothingIsValidAndNothingIsUsed) {
    EXPECT_FALSE(SessionManager::instance().isPlaySessionValid(user));
    EXPECT_EQ(SessionManager::instance().getSessionElapsed(user), 0);
    EXPECT_FALSE(SessionManager::instance().isPlaySessionValid(nullptr));
    // Another player's record is not this player's.
    DataBaseManager::setUserCode("OTHR2345");
    // Saved under the other player's prefix although the key is this player's code, so after
    // switching back it must not be found.
    DataBaseManager::save("SESSION", user->code(), rt::Value::record({{"date", rt::Clock::now()}, {"startLevel", 3}}));
    DataBaseManager::setUserCode(user->code());
    EXPECT_FALSE(SessionManager::instance().isPlaySessionValid(user));
}

TEST_F(SessionManagerTest, TheHourglassShareIsNotCapped) {
    SessionManager::instance().checkSession(user);
    rt::Clock::advance(30 * MINUTE);
    EXPECT_DOUBLE_EQ(SessionManager::instance().getSessionElapsed(user), 2.0);
}

// The start lies five minutes back on the same local day, so it is kept and play goes on. The bare
// value has no level, so the player's present level 3 is filled in, which makes the session count
// as stuck.
TEST_F(SessionManagerTest, AStoredBareDateTimeBecomesARecordWithTheCurrentLevel) {
    const rt::DateTime earlier = local(2026, 1, 14, 8, 55);
    DataBaseManager::save("SESSION", user->code(), earlier);
    SessionManager::instance().checkSession(user);

    ASSERT_TRUE(record().isRecord());
    EXPECT_EQ(record().get("date").dateTime(), earlier);
    EXPECT_EQ(record().get("startLevel").toNumber(), 3);
    EXPECT_TRUE(shell.log->session()->stuck);
    EXPECT_FALSE(shell.finished);
}

TEST_F(SessionManagerTest, StuckTellsWhetherThePlayerAdvancedSinceTheDayBegan) {
    SessionManager::instance().checkSession(user);
    // The open session is ended first, so that the next check opens a new one and works out its
    // stuck flag from the new level.
    closeFrame();
    user->setLevel(4);
    rt::Clock::advance(5 * MINUTE);
    SessionManager::instance().checkSession(user);
    EXPECT_FALSE(shell.log->session()->stuck);
    // The day's record keeps the level at which the day began.
    EXPECT_EQ(record().get("startLevel").toNumber(), 3);
}

// The date is a text and not a date-time, so the record is treated as if there were none and the
// day starts now.
TEST_F(SessionManagerTest, AnUnreadableRecordStartsTheDayAfresh) {
    DataBaseManager::save("SESSION", user->code(), rt::Value::record({{"date", "yesterday"}}));
    SessionManager::instance().checkSession(user);
    EXPECT_EQ(record().get("date").dateTime(), rt::Clock::now());
    EXPECT_FALSE(shell.finished);
}

// A session left open by one child must be closed when another child's check runs, and then either
// dropped or kept depending on whether it holds a game.
TEST_F(SessionManagerTest, TheNextChildNeverLogsIntoTheLastChildsSession) {
    auto other = std::make_shared<platform::UserData>();
    other->setCode("ZOEX6789");
    other->setLevel(1);
    const auto nextChild = [&] {
        // The storage prefix has to change before the check, or the second child's day would be
        // looked up under the first child's code.
        DataBaseManager::setUserCode(other->code());
        SessionManager::instance().checkSession(other);
        ASSERT_TRUE(shell.log->session());
        EXPECT_EQ(shell.log->session()->code, "ZOEX6789");
    };

    // The last level is completed; the accepted upload's check opens an empty session again.
    openAt(local(2026, 1, 14, 9, 0));
    // Stopping and checking again at the same moment leaves an open session with no games, which
    // is what the second child then finds.
    shell.log->stopSession();
    SessionManager::instance().checkSession(user);
    nextChild();
    // The first child's empty session was dropped and not queued.
    EXPECT_TRUE(shell.log->sessions().empty());

    // A refused upload leaves the first child's session open, with a game in it: it waits
    // for upload under its own code.
    shell.log->stopSession();
    DataBaseManager::setUserCode(user->code());
    SessionManager::instance().checkSession(user);
    shell.log->startGame("game", "L");
    shell.log->present("L", "cow", 50);
    shell.log->respond("L", "cow", true);
    shell.log->stopGame("L");
    nextChild();
    // The session with a game in it was queued, and it keeps the first child's code even though
    // the second child's check closed it.
    ASSERT_EQ(shell.log->sessions().size(), 1u);
    EXPECT_EQ(shell.log->sessions()[0]->code, "MIAX2345");
    EXPECT_EQ(shell.log->sessions()[0]->games.size(), 1u);
}

// The wall clock moved by hand. Each step sets the clock (a jump of the date, or minutes
// played in between) and checks what the day's record has counted: a clock set back counts
// as no time passing, never gives time back, and never gives a day already played fresh
// minutes; the value is never negative.
TEST_F(SessionManagerTest, AClockSetBackNeverGivesTimeBack) {
    struct Step {
        const char* what;
        rt::DateTime at;
        bool reopen;     // the game frame opens again (the 15-minute test, a new day if any)
        double minutes;  // the day's time counted afterwards
        bool over;       // the 15-minute test says the day's play is over
    };
    struct Case {
        const char* name;
        rt::DateTime start;  // the day's first opening
        std::vector<Step> steps;
    };
    const rt::DateTime nine = local(2026, 1, 14, 9, 0);
    const Case cases[] = {
        {"back 2 minutes within the day",
         nine,
         {{"5 minutes in", local(2026, 1, 14, 9, 5), false, 5, false},
          {"back 2 minutes", local(2026, 1, 14, 9, 3), false, 5, false},
          {"a minute later", local(2026, 1, 14, 9, 4), true, 6, false},
          {"ten more minutes", local(2026, 1, 14, 9, 14), true, 16, true}}},
        {"back an hour while playing",
         nine,
         {{"10 minutes in", local(2026, 1, 14, 9, 10), false, 10, false},
          {"an hour back, before the day began", local(2026, 1, 14, 8, 10), false, 10, false},
          {"6 minutes later", local(2026, 1, 14, 8, 16), true, 16, true},
          {"reopened an hour on", local(2026, 1, 14, 9, 16), true, 76, true}}},
        {"back a day and forward",
         nine,
         {{"16 minutes in", local(2026, 1, 14, 9, 16), true, 16, true},
          {"the day before, never played", local(2026, 1, 13, 9, 16), true, 0, false},
          {"3 minutes on it", local(2026, 1, 13, 9, 19), true, 3, false},
          {"forward again", local(2026, 1, 14, 9, 19), true, 19, true},
          {"back once more", local(2026, 1, 13, 9, 19), true, 3, false},
          {"and forward once more", local(2026, 1, 14, 9, 20), true, 20, true}}},
        {"across midnight",
         local(2026, 1, 14, 23, 55),
         {{"past midnight, not reopened", local(2026, 1, 15, 0, 11), false, 16, false},
          {"reopened after midnight", local(2026, 1, 15, 0, 12), true, 0, false},
          {"back before midnight", local(2026, 1, 14, 23, 59), true, 16, true},
          {"the new day again", local(2026, 1, 15, 0, 20), true, 8, false}}},
        // Wall-clock time since the day's start counts however it was spent; the day the
        // clock wrongly showed is locked when it comes, and only that day.
        {"a clock wrong in the future, then put right",
         nine,
         {{"a month ahead", local(2026, 2, 14, 9, 0), true, 0, false},
          {"played out there", local(2026, 2, 14, 9, 16), true, 16, true},
          {"put right", local(2026, 1, 14, 9, 10), true, 10, false},
          {"the next day", local(2026, 1, 15, 9, 0), true, 0, false},
          {"the day it said, when it comes", local(2026, 2, 14, 9, 30), true, 30, true},
          {"and the day after that", local(2026, 2, 15, 9, 0), true, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        DataBaseManager::reset();
        openAt(c.start);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            closeFrame();
            shell.clear();
            rt::Clock::setVirtualDate(step.at);
            if (step.reopen) SessionManager::instance().checkSession(user);
            const double used = SessionManager::instance().getSessionElapsed(user) * 15;
            EXPECT_GE(used, 0);
            EXPECT_NEAR(used, step.minutes, 1e-9);
            EXPECT_EQ(SessionManager::instance().isPlaySessionValid(user), step.minutes <= 20);
            if (step.reopen) {
                EXPECT_EQ(shell.finished, step.over);
            }
            runFor(6000);
        }
    }
}

// What the record counted survives a restart, so a restart after setting the clock back
// gives nothing back either.
TEST_F(SessionManagerTest, TheCountedTimeOutlivesARestart) {
    openAt(local(2026, 1, 14, 10, 0));
    rt::Clock::setVirtualDate(local(2026, 1, 14, 10, 16));
    SessionManager::instance().checkSession(user);
    EXPECT_TRUE(shell.finished);
    runFor(6000);
    DataBaseManager::close();
    DataBaseManager::init("towerPals");
    DataBaseManager::setUserCode(user->code());
    shell.clear();
    shell.log = std::make_shared<platform::DataManager>();
    openAt(local(2026, 1, 14, 9, 0));
    EXPECT_TRUE(shell.finished);
    EXPECT_FALSE(SessionManager::instance().isPlaySessionValid(user) &&
                 SessionManager::instance().getSessionElapsed(user) < 1);
    runFor(6000);
}

// A daily record with numbers no clock gives (a damaged or hand-edited store) counts as
// no time or as a day used up, never as less than nothing, and overflows nothing.
TEST_F(SessionManagerTest, AnyStoredNumbersGiveATimeBetweenNothingAndTheDayUsedUp) {
    const rt::DateTime now = rt::Clock::now();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        rt::DateTime seen;
        double elapsed;
        bool over;
    };
    const Case cases[] = {
        {"seen at the earliest time there is", rt::DateTime{std::numeric_limits<std::int64_t>::min()}, 0, true},
        {"seen at the latest time there is", rt::DateTime{std::numeric_limits<std::int64_t>::max()}, 0, false},
        {"not a number used", now, nan, false},
        {"less than nothing used", now, -5 * MINUTE, false},
        {"more than any day", now, 1e300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.clear();
        DataBaseManager::save(
            "SESSION", user->code(),
            rt::Value::record({{"date", now}, {"startLevel", 3}, {"elapsed", c.elapsed}, {"seen", c.seen}}));
        SessionManager::instance().checkSession(user);
        const double used = SessionManager::instance().getSessionElapsed(user);
        EXPECT_GE(used, 0);
        EXPECT_TRUE(std::isfinite(used));
        EXPECT_EQ(shell.finished, c.over);
        closeFrame();
        runFor(6000);
    }
}
