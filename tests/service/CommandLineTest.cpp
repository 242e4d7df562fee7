// The specialist's commands: adding players, listing them and reading a report.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "service/ClinicianAccounts.h"
#include "service/Database.h"
#include "service/Report.h"
#include "service/Store.h"
#include "testing/ClinicClient.h"
#include "testing/Files.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

// Runs the service's commands through runService and checks exit codes, printed text and what the
// commands leave in storage. The usual path is a command on a database, then a Store,
// ClinicianAccounts or Database opened on the same location to read the result back. Tests on this
// fixture run once for each engine; bad arguments, file permissions and report arithmetic are
// plain tests that run once. Sign-ins take their time as an argument, so waits are tested without
// sleeping.
class CommandLineTestOnEngines : public ::testing::TestWithParam<service::Engine> {};

TEST_P(CommandLineTestOnEngines, addPlayerPrintsACodeThatSignsInAtTheGivenLevel) {
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const auto r = runService({"add-player", "--name", "Sam O'Neil", "--dob", "2018-03-01", "--db", db});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Eight characters of code, which the next line cuts out, and one that ends the line.
    ASSERT_EQ(r.out.size(), 9u) << r.out;
    const std::string code = r.out.substr(0, 8);
    const std::string other = addPlayer(db, "Kim", "2019-12-31", 12);

    service::Store store(db);
    const auto sam = store.findPlayer(code);
    ASSERT_TRUE(sam);
    EXPECT_EQ(sam->name, "Sam O'Neil");
    EXPECT_EQ(sam->level, -1);  // starts with the tutorial
    EXPECT_EQ(store.findPlayer(other)->level, 12);

    const auto list = runService({"list-players", "--db", db});
    ASSERT_EQ(list.exitCode, 0);
    // The spacing is part of the check, so changing the column widths of the list breaks it. Both
    // levels, -1 and 12, take two characters, hence the same gap before each.
    EXPECT_NE(list.out.find(code + "  2018-03-01     -1"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(other + "  2019-12-31     12"), std::string::npos) << list.out;
}

TEST(CommandLineTest, badArgumentsAreRefusedAndAddNobody) {
    TempDir dir;
    const std::string db = dir.file("s.sqlite");
    // Each row should fail for one reason: 101 characters is one past the longest name, 2018-02-30
    // is well formed but not in the calendar, level -2 is one below the tutorial's -1, and port
    // 70000 exceeds 65535. When adding a row, keep the rest of it valid, or it may be refused for
    // something else.
    const std::vector<std::vector<std::string>> bad = {
        {"add-player", "--name", "Ann", "--db", db},
        {"add-player", "--name", "", "--dob", "2018-03-01", "--db", db},
        {"add-player", "--name", std::string(101, 'x'), "--dob", "2018-03-01", "--db", db},
        {"add-player", "--name", "Ann\nBob", "--dob", "2018-03-01", "--db", db},
        {"add-player", "--name", "Ann", "--dob", "2018-02-30", "--db", db},
        {"add-player", "--name", "Ann", "--dob", "01/03/2018", "--db", db},
        {"add-player", "--name", "Ann", "--dob", "2999-01-01", "--db", db},
        {"add-player", "--name", "Ann", "--dob", "2018-03-01", "--level", "-2", "--db", db},
        {"add-player", "--name", "Ann", "--dob", "2018-03-01", "--level", "two", "--db", db},
        {"add-player", "--name", "Ann", "--dob", "2018-03-01", "--colour", "red", "--db", db},
        {"add-player", "--name", "Ann", "--dob", "2018-03-01", "--specialist", "Dr Nobody", "--db", db},
        {"add-specialist", "--name", "Dr Ann", "--admin", "yes", "--db", db},
        {"serve", "--api", "newest", "--db", db},
        {"serve", "--port", "70000", "--db", db},
        {"serve", "--busy-timeout", "-1", "--db", db},
        {"serve", "--busy-timeout", "soon", "--db", db},
        {"report", "--db", db},
        {"frobnicate"},
    };
    for (const auto& args : bad) {
        const auto r = runService(args);
        // The size check is for rows such as the lone "frobnicate", which have no third argument
        // to print.
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << (args.size() > 2 ? args[2] : "");
        EXPECT_FALSE(r.err.empty());
    }
    // A well-formed request for a player who does not exist exits with 1, apart from the 2 of
    // wrong arguments.
    const auto missing = runService({"report", "ZZZZ2222", "--db", db});
    EXPECT_EQ(missing.exitCode, 1);
    service::Store store(db);
    EXPECT_TRUE(store.listPlayers().empty());
}

TEST(CommandLineTest, theDatabaseIsPrivateToItsOwner) {
    TempDir dir;
    const std::string db = dir.file("s.sqlite");
    addPlayer(db, "Ann", "2018-03-01");
    // The struct keyword is needed because stat is also the name of the function called below.
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    // The mask keeps the group's and others' bits: mode 0600 leaves 0 and passes, 0644 leaves 044
    // and fails.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

// The index is 100 * (right - left) / (right + left), so 10 left and 40 right give 60. The
// expected bounds match a 95% Wilson interval on the right ear's share, rescaled to -100..100. The
// advantage is 1 or -1 only when the whole interval lies on one side of zero: 4 against 6 gives
// 20, but -37.47 to 66.36 spans zero, so 0.
TEST(ReportTest, lateralityIndexComparesCorrectResponsesOfTheTwoEarsWithItsInterval) {
    const struct {
        long left, right;
        std::optional<double> index;
        double low, high;
        int advantage;
    } cases[] = {
        {4, 6, 20.0, -37.47, 66.36, 0}, {6, 4, -20.0, -66.36, 37.47, 0}, {0, 5, 100.0, 13.10, 100.0, 1},
        {3, 3, 0.0, -62.48, 62.48, 0},  {10, 40, 60.0, 33.93, 77.51, 1}, {40, 10, -60.0, -77.51, -33.93, -1},
        {0, 0, std::nullopt, 0, 0, 0},
    };
    for (const auto& c : cases) {
        service::PlayerReport r;
        // The B row has 49 correct so that counting it by mistake would spoil the expected values.
        r.totals = {{"L", "", 50, c.left, 0}, {"R", "", 50, c.right, 0}, {"B", "", 50, 49, 0}};
        const auto li = service::Report::laterality(r);
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right));
        ASSERT_EQ(li.has_value(), c.index.has_value());
        // With no correct response in either ear the divisor would be zero, so there is no index
        // and nothing more to compare. The assertion above ensures that past this point both
        // optionals hold a value.
        if (!li) continue;
        EXPECT_DOUBLE_EQ(li->index, *c.index);
        // The expected bounds are rounded to two decimals, hence a tolerance of half the last
        // digit.
        EXPECT_NEAR(li->interval.low, c.low, 0.005);
        EXPECT_NEAR(li->interval.high, c.high, 0.005);
        EXPECT_EQ(li->advantage, c.advantage);
    }
}

}  // namespace

TEST_P(CommandLineTestOnEngines, addSpecialistPrintsThePasswordOnceAndRefusesBadOrTakenNames) {
    const std::int64_t T0 = 1'767'225'600'000;
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const auto made = runService({"add-specialist", "--name", "Dr Ada", "--db", db});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string password = made.out.substr(made.out.rfind(": ") + 2, 23);
    // Rebuilding the whole output from the extracted password also catches a wrong length or any
    // extra text.
    EXPECT_EQ(made.out, "Password for Dr Ada (shown only this once): " + password + "\n");
    service::ClinicianAccounts accounts(db);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).outcome, service::SignInOutcome::SignedIn);

    // The second row relies on Dr Ada having been added above.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refusals[] = {
        {{"add-specialist", "--db", db}, "needs --name"},
        {{"add-specialist", "--name", "Dr Ada", "--db", db}, "already a clinician with that name"},
        {{"add-specialist", "--name", "", "--db", db}, "1 to 100 characters"},
        {{"add-specialist", "--name", "Dr Bo", "--dob", "2019-05-02", "--db", db}, "unknown option --dob"},
    };
    for (const auto& r : refusals) {
        const auto result = runService(r.args);
        EXPECT_EQ(result.exitCode, 2) << r.says;
        EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("Password"), std::string::npos) << r.says;
    }
}

namespace {

// The clinicians' rows and sessions, exactly as stored.
std::string clinicianRows(const std::string& db) {
    service::Database d(db);
    std::string all;
    // Both queries are ordered, so two snapshots of unchanged rows compare equal whatever order
    // the engine would otherwise return.
    for (const char* sql : {"SELECT name || ' ' || password_hash || ' ' || failed_signins || ' ' || locked_until_ms "
                            "|| ' ' || must_change FROM clinicians ORDER BY id",
                            "SELECT token_hash || ' ' || clinician_id FROM clinician_sessions ORDER BY 1"}) {
        service::Statement st(d, sql);
        while (st.step()) all += st.text(0) + "\n";
    }
    return all;
}

}  // namespace

TEST_P(CommandLineTestOnEngines, resetSpecialistGivesASpecialistWhoForgotTheirPasswordANewOneTimePassword) {
    const std::int64_t T0 = 1'767'225'600'000;
    TempDir dir;
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    std::string oldSession;
    {
        service::ClinicianAccounts accounts(db);
        const auto first = accounts.signIn("Dr Ada", addSpecialist(db, "Dr Ada"), T0);
        oldSession = accounts.changePassword(first.clinician.id, "", "twelve chars", T0).value();
        // Only some tries are checked: those at 0, 1 and 3 s are refused and bring waits of 1, 2
        // and 4 s, while those at 2 and 4 s come too soon and are throttled. Hence the test for
        // anything but SignedIn.
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(accounts.signIn("Dr Ada", "forgotten", T0 + i * 1000).outcome, service::SignInOutcome::SignedIn);
    }

    const auto r = runService({"reset-specialist", "--name", "Dr Ada", "--db", db});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string given = r.out.substr(r.out.rfind(": ") + 2, 23);
    EXPECT_EQ(r.out, "Password for Dr Ada (shown only this once): " + given + "\n");
    // The trace says what happened, never the password; nor is it stored in the clear.
    EXPECT_NE(r.err.find("reset-specialist: a specialist was given a new one-time password"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(given), std::string::npos) << r.err;
    EXPECT_EQ(clinicianRows(db).find(given), std::string::npos);
    // Only SQLite's location is a file path whose bytes can be searched. Recent writes may still
    // sit in the -wal file, so it is searched too.
    if (GetParam() == service::Engine::SQLite) {
        for (const char* suffix : {"", "-wal"})
            EXPECT_EQ(tp::testing::fileBytes(db + suffix).find(given), std::string::npos) << suffix;
    }

    service::ClinicianAccounts accounts(db);
    EXPECT_FALSE(accounts.session(oldSession, T0));
    // Each sign-in here comes from its own address. This refusal makes "a desk" wait a second, so
    // the right password from there at the same moment would be throttled.
    EXPECT_EQ(accounts.signIn("Dr Ada", "twelve chars", T0 + 1000, "a desk").outcome, service::SignInOutcome::Refused);
    const auto signedIn = accounts.signIn("Dr Ada", given, T0 + 1000, "the owner's desk");
    ASSERT_EQ(signedIn.outcome, service::SignInOutcome::SignedIn);
    EXPECT_TRUE(signedIn.clinician.mustChangePassword);
    EXPECT_EQ(accounts.signIn("Dr Ada", given, T0 + 1000, "another desk").outcome, service::SignInOutcome::Refused);

    // Taken after the sign-ins above, which change the rows themselves, so that only the refused
    // commands lie between the two snapshots.
    const std::string before = clinicianRows(db);
    // Only a path: nothing creates the file. The last row uses it and expects 1, since its
    // arguments are valid and the database is what is absent.
    const std::string none = dir.file("none.sqlite");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } refusals[] = {
        {{"reset-specialist", "--name", "Dr Bo", "--db", db}, 2, "no clinician with that name"},
        {{"reset-specialist", "--name", "", "--db", db}, 2, "no clinician with that name"},
        {{"reset-specialist", "--db", db}, 2, "reset-specialist needs --name"},
        {{"reset-specialist", "--name", "Dr Ada", "--dob", "2019-05-02", "--db", db}, 2, "unknown option --dob"},
        {{"reset-specialist", "--name", "Dr Ada", "--db", none}, 1, "no database at"},
    };
    for (const auto& c : refusals) {
        const auto result = runService(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("Password"), std::string::npos) << c.says;
    }
    EXPECT_EQ(clinicianRows(db), before);
    // Opening an SQLite path normally creates the file, so a mistyped --db could otherwise leave
    // an empty database behind.
    EXPECT_FALSE(std::filesystem::exists(none));
}

// Without this the TEST_P cases have no engine to run on. A new engine joins these tests through
// storeEngines().
INSTANTIATE_TEST_SUITE_P(Engines, CommandLineTestOnEngines, storeEngines(), engineName);
