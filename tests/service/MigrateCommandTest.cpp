// towerpals-service migrate: an SQLite database copied whole into another database, or not
// at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "service/AuditTrail.h"
#include "service/ClinicianAccounts.h"
#include "service/Database.h"
#include "service/DatabaseMigration.h"
#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

constexpr std::int64_t T0 = 1'767'225'600'000;

// Each table's row count, as the command prints them.
std::map<std::string, long long> printedCounts(const std::string& out) {
    std::map<std::string, long long> counts;
    for (const std::string& table : service::DatabaseMigration::tables()) {
        const auto at = out.find(table + " ");
        if (at != std::string::npos) counts[table] = std::stoll(out.substr(at + table.size()));
    }
    return counts;
}

long long rows(const std::string& db, const std::string& table) {
    service::Database d(db);
    service::Statement st(d, "SELECT count(*) FROM " + table);
    return st.step() ? st.integer(0) : -1;
}

// Into a database of either engine.
class MigrateCommandTest : public ::testing::TestWithParam<service::Engine> {
protected:
    // A database with a row in every table: two players with sessions, games, events and
    // progress, a specialist signed in with a failure counted, and what the audit recorded.
    void SetUp() override {
        TP_NEED_DATABASE(target);
        service::ClinicianAccounts accounts(source);
        const std::string given = accounts.add("Dr Lind", T0);
        const auto who = accounts.signIn("Dr Lind", given, T0, "127.0.0.1");
        accounts.openSession(who.clinician.id, T0);
        accounts.signIn("Dr Lind", "a guess", T0, "127.0.0.9");
        service::AuditTrail(source).record({T0, who.clinician.id, "Dr Lind", "127.0.0.1", "view", 1, ""});
        service::Store store(source);
        for (int i = 0; i < 2; ++i) {
            const auto p = store.addPlayer("Child " + std::to_string(i), "2018-03-01", 0, who.clinician.id);
            codes.push_back(p.code);
            ASSERT_TRUE(store.storeSessions({session(
                p.code, JAN_1 + i * DAY_MS,
                {game("L", 1, JAN_1 + i * DAY_MS, 4, 3), game("R", 1, JAN_1 + i * DAY_MS + 20'000, 3, 1, 120)})}));
            ASSERT_TRUE(store.recordProgress({p.code, 1, 250.5, "a", "b", "ok"}));
        }
    }

    TempDir dir;
    std::string source = dir.file("source.sqlite");
    TestDatabase target{GetParam()};
    std::vector<std::string> codes;
};

}  // namespace

TEST_P(MigrateCommandTest, copiesEveryTableWithItsIdsAndTheReadingCommandsAnswerTheSame) {
    const auto r = runService({"migrate", "--from", source, "--to", target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto counts = printedCounts(r.out);
    ASSERT_EQ(counts.size(), service::DatabaseMigration::tables().size()) << r.out;
    for (const auto& [table, n] : counts) {
        EXPECT_GT(n, 0) << table;
        EXPECT_EQ(n, rows(source, table)) << table;
        EXPECT_EQ(n, rows(target, table)) << table;
    }
    for (const std::string& code : codes) {
        const auto before = runService({"report", code, "--db", source});
        ASSERT_EQ(before.exitCode, 0) << before.err;
        EXPECT_EQ(runService({"report", code, "--db", target}).out, before.out);
    }
    EXPECT_EQ(runService({"list-players", "--db", target}).out, runService({"list-players", "--db", source}).out);

    // What comes after the copy gets ids past the copied ones and links to them.
    service::Store store(target);
    const auto fresh = store.addPlayer("Child 2", "2019-01-01", 0);
    EXPECT_GT(fresh.id, 2);
    const auto more =
        store.storeSessions({session(codes[0], JAN_1 + 5 * DAY_MS, {game("L", 2, JAN_1 + 5 * DAY_MS, 2, 2)})});
    ASSERT_TRUE(more);
    EXPECT_EQ(more->eventsStored, 2u);
    EXPECT_EQ(store.report(codes[0])->sessions, 2u);
    service::ClinicianAccounts accounts(target);
    EXPECT_EQ(accounts.add("Dr Moss", T0).size(), 23u);
    EXPECT_EQ(accounts.idOf("Dr Moss"), 2);
    // The failure counted on the source still holds its address back on the target.
    EXPECT_EQ(accounts.signIn("Dr Lind", "another guess", T0 + 500, "127.0.0.9").outcome,
              service::SignInOutcome::Throttled);
}

TEST_P(MigrateCommandTest, refusesAndCommitsNothingWhenTheCopyCannotBeWhole) {
    // A target that already holds a row: nothing more goes in.
    {
        service::Store other(target);
        other.addPlayer("Someone Else", "2017-01-01", 3);
    }
    const auto full = runService({"migrate", "--from", source, "--to", target});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("not empty: players holds 1 rows"), std::string::npos) << full.err;
    for (const std::string& table : service::DatabaseMigration::tables())
        EXPECT_EQ(rows(target, table), table == "players" ? 1 : 0) << table;

    // A target that quietly drops rows (a trigger someone left there): the counts tell, and
    // what was copied before is rolled back with the rest.
    const TestDatabase dropping(GetParam());
    {
        service::Store made(dropping);
        service::Database db(dropping);
        db.exec(GetParam() == service::Engine::SQLite
                    ? "CREATE TRIGGER drop_events BEFORE INSERT ON events BEGIN SELECT RAISE(IGNORE); END"
                    : "CREATE FUNCTION drop_row() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$; "
                      "CREATE TRIGGER drop_events BEFORE INSERT ON events FOR EACH ROW EXECUTE FUNCTION drop_row()");
    }
    const auto dropped = runService({"migrate", "--from", source, "--to", dropping});
    EXPECT_EQ(dropped.exitCode, 1);
    EXPECT_NE(dropped.err.find("events: " + std::to_string(rows(source, "events")) + " rows in the source, 0 copied"),
              std::string::npos)
        << dropped.err;
    for (const std::string& table : service::DatabaseMigration::tables()) EXPECT_EQ(rows(dropping, table), 0) << table;

    // A source with a table this version does not know would lose it: refused before anything.
    {
        service::Database db(source);
        db.exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT)");
    }
    const TestDatabase emptyOne(GetParam());
    const std::string& empty = emptyOne;
    const auto unknown = runService({"migrate", "--from", source, "--to", empty});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("does not know: notes"), std::string::npos) << unknown.err;

    // A column whose name would rewrite the copy's insert: refused, and the target keeps its tables.
    {
        service::Database db(source);
        db.exec("DROP TABLE notes");
        db.exec("ALTER TABLE audit ADD COLUMN \"x) VALUES (1); DROP TABLE players; --\" TEXT");
    }
    const auto hostile = runService({"migrate", "--from", source, "--to", empty});
    EXPECT_EQ(hostile.exitCode, 1);
    EXPECT_NE(hostile.err.find("audit has a column this version does not know"), std::string::npos) << hostile.err;
    for (const std::string& table : service::DatabaseMigration::tables()) EXPECT_EQ(rows(empty, table), 0) << table;

    const auto missing = runService({"migrate", "--from", dir.file("nothing.sqlite"), "--to", empty});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no SQLite database at"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("nothing.sqlite")));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"migrate", "--from", source}, std::vector<std::string>{"migrate", "--to", empty}})
        EXPECT_EQ(runService(args).exitCode, 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, MigrateCommandTest, storeEngines(), engineName);
