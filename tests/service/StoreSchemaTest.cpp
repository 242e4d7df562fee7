// A database written by an earlier version of the service opens under this one with its
// rows whole, and what the earlier version could not store reads as unknown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/ClinicCsv.h"
#include "service/ClinicRecords.h"
#include "service/Database.h"
#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TempDir.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

void fromVersion(int version, service::Engine engine);

class StoreSchemaTest : public ::testing::TestWithParam<service::Engine> {};

TEST_P(StoreSchemaTest, eventsOfTheEarlierSchemaGainTheHeardColumnsAsUnknown) {
    // The events table as the version before the heard columns left it, as the one before
    // the whole length did, and as the one before a pick's cut was told apart.
    for (const int version : {2, 3, 5}) {
        SCOPED_TRACE(version);
        fromVersion(version, GetParam());
    }
}

void fromVersion(int version, service::Engine engine) {
    TestDatabase database(engine);
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const std::string code = addPlayer(db, "Noa Example", "2018-07-15");
    {
        service::Store store(db);
        ASSERT_TRUE(store.storeSessions({session(code, JAN_1, {game("L", 2, JAN_1, 2, 1)})}));
    }
    {
        service::Database earlier(db);
        std::vector<const char*> columns{"cut_by_pick"};
        if (version < 4) columns.push_back("sound_ms");
        if (version < 3) columns.insert(columns.end(), {"onset_ms", "played_ms", "led", "centred_overlap_ms"});
        for (const char* column : columns)
            earlier.exec((std::string("ALTER TABLE events DROP COLUMN ") + column).c_str());
        earlier.exec(
            ((engine == service::Engine::SQLite ? "PRAGMA user_version = " : "UPDATE schema_version SET version = ") +
             std::to_string(version))
                .c_str());
    }

    auto heard = session(code, JAN_1 + DAY_MS, {game("L", 2, JAN_1 + DAY_MS, 1, 0)});
    heard.games[0].events[0].playedMs = 0;
    heard.games[0].events[0].led = false;
    heard.games[0].events[0].soundMs = 1500;
    // A wrong pick 400 ms into its sound: answered, and wrong.
    auto& cut = heard.games[0].events.emplace_back(heard.games[0].events[0]);
    cut.presentTime += 2000;
    cut.responseTime += 2000;
    cut.playedMs = 400;
    cut.cutByPick = true;
    {
        service::Store store(db);
        ASSERT_TRUE(store.storeSessions({heard}));
        const auto report = store.report(code);
        ASSERT_TRUE(report);
        ASSERT_EQ(report->totals.size(), 1u);
        EXPECT_EQ(report->totals[0].presentations, 4);
        EXPECT_EQ(report->totals[0].notHeard, 1);
        EXPECT_EQ(report->totals[0].neverBegan, 1);
        EXPECT_EQ(report->totals[0].cutByPick, 1);
        EXPECT_EQ(report->totals[0].correct, 1);
    }
    // Opening it again changes nothing more.
    service::Store again(db);
    service::ClinicRecords records(db);
    service::Clinician admin;
    admin.admin = true;
    const auto player = records.player(admin, code);
    ASSERT_TRUE(player);
    std::vector<std::string> rows;
    records.eachEvent(player->id, [&](const service::LoggedEvent& e) {
        std::string row;
        service::ClinicCsv::add(row, *player, e);
        rows.push_back(row.substr(row.find(",L,2,")));
    });
    ASSERT_EQ(rows.size(), 4u);
    // The rows of the earlier version: nothing known, so heard and cut by nothing; the new
    // ones cut at 0 ms by nothing known, and at 400 ms by the pick.
    EXPECT_TRUE(rows[0].ends_with(",cat*,1,,,,,1,,0\r\n")) << rows[0];
    EXPECT_TRUE(rows[1].ends_with(",dog*,0,,,,,1,,0\r\n")) << rows[1];
    EXPECT_TRUE(rows[2].ends_with(",dog*,0,,0.0,0,,0,1500.0,0\r\n")) << rows[2];
    EXPECT_TRUE(rows[3].ends_with(",dog*,0,,400.0,0,,1,1500.0,1\r\n")) << rows[3];
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreSchemaTest, storeEngines(), engineName);

}  // namespace
