// A database filled by a real day: the automatic child plays headless against the service
// while a specialist reads the child's page, then the database is copied to another engine
// by `towerpals-service migrate`, and the reading commands answer the same from both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/ClinicClient.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

constexpr const char* OWN_PASSWORD = "a long one, of my own";

// Copied to a database of either engine.
class MigratedDayTest : public ::testing::TestWithParam<service::Engine> {};

}  // namespace

TEST_P(MigratedDayTest, aDayOfPlayReportsTheSameFromTheDatabaseItWasCopiedTo) {
    const TestDatabase copy(GetParam());
    TP_NEED_DATABASE(copy);
    TempDir dir;
    const std::string db = dir.file("service.sqlite");
    const std::string given = addSpecialist(db, "Dr Lind");
    const std::string code = addPlayer(db, "Auto Kid", "2018-03-01", -1, "Dr Lind");
    {
        ServiceProcess proc(db, "new");
        const auto day = runProgram(
            {TP_TOWERPALS_BINARY, "--headless", "--autoplay", "--code=" + code, "--seed=3",
             "--service-url=http://127.0.0.1:" + std::to_string(proc.port()), "--data-dir=" + dir.file("data"),
             "--config-dir=" + dir.file("data"), "--state-dir=" + dir.file("data")},
            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "TZ=UTC"});
        ASSERT_EQ(day.exitCode, 0) << day.err.substr(day.err.size() > 4000 ? day.err.size() - 4000 : 0);
        ASSERT_NE(day.out.find("uploads=ok"), std::string::npos) << day.out;

        // The clinic's side of the day: a sign-in, the password chosen, the child's page read,
        // and a wrong password from elsewhere.
        ClinicClient c(proc.port());
        ASSERT_EQ(c.signIn("Dr Lind", given)->status, 303);
        c.get("/clinic/password");
        ASSERT_EQ(c.post("/clinic/password", "form=" + c.cookies["tp_clinic_form"] + "&password=" +
                                                 formEscape(OWN_PASSWORD) + "&repeat=" + formEscape(OWN_PASSWORD))
                      ->status,
                  303);
        EXPECT_EQ(c.get("/clinic/players/" + code)->status, 200);
        EXPECT_EQ(ClinicClient(proc.port(), "127.0.0.3").signIn("Dr Lind", "a guess")->status, 401);
        ASSERT_EQ(proc.stop(), 0);
    }

    const auto migrated = runService({"migrate", "--from", db, "--to", copy});
    ASSERT_EQ(migrated.exitCode, 0) << migrated.err;
    // A day is hundreds of events; every table has its rows.
    const auto events = migrated.out.find("events ");
    ASSERT_NE(events, std::string::npos) << migrated.out;
    EXPECT_GT(std::stol(migrated.out.substr(events + 7)), 100) << migrated.out;
    for (const char* table :
         {"clinicians", "players", "progress", "sessions", "games", "audit", "clinician_sessions", "sign_in_counts"}) {
        const auto at = migrated.out.find(std::string(table) + " ");
        ASSERT_NE(at, std::string::npos) << table;
        EXPECT_GT(std::stol(migrated.out.substr(at + std::string(table).size())), 0) << table;
    }
    const auto before = runService({"report", code, "--db", db});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    ASSERT_NE(before.out.find("Sessions: 1"), std::string::npos) << before.out;
    const auto after = runService({"report", code, "--db", copy});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(after.out, before.out);
    EXPECT_EQ(runService({"list-players", "--db", copy}).out, runService({"list-players", "--db", db}).out);
}

INSTANTIATE_TEST_SUITE_P(Engines, MigratedDayTest, storeEngines(), engineName);
