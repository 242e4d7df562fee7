// Clinician accounts and their browser sessions, on a real database file.
#include <gtest/gtest.h>

#include "service/ClinicianAccounts.h"
#include "service/Database.h"
#include "service/SignInThrottle.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace service;

namespace {

constexpr std::int64_t T0 = 1'767'225'600'000;

class ClinicianAccountsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override { TP_NEED_DATABASE(database); }

    std::string storedColumn(const char* sql) {
        Database db(path);
        Statement st(db, sql);
        std::string all;
        while (st.step()) all += st.text(0) + "\n";
        return all;
    }

    tp::testing::TempDir dir;
    tp::testing::TestDatabase database{GetParam()};
    std::string path = database.location();
    ClinicianAccounts accounts{path};
};

}  // namespace

TEST_P(ClinicianAccountsTest, keepsOnlyAnArgon2idHashOfThePassword) {
    const std::string password = accounts.add("Dr Ada", T0);
    EXPECT_EQ(password.size(), 23u);
    const std::string stored = storedColumn("SELECT password_hash FROM clinicians");
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_EQ(stored.find(password), std::string::npos);
    // Two accounts never share a password, nor a hash (each has its own salt).
    const std::string other = accounts.add("Dr Bo", T0);
    EXPECT_NE(other, password);

    const SignInResult first = accounts.signIn("Dr Ada", password, T0);
    EXPECT_EQ(first.outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(first.clinician.name, "Dr Ada");
    EXPECT_TRUE(first.clinician.mustChangePassword);
    for (const auto& [name, typed] :
         {std::pair{"Dr Ada", other}, std::pair{"Dr Ada", std::string()}, std::pair{"Dr Ada", password + " "},
          std::pair{"dr ada", password}, std::pair{"Nobody", password}})
        EXPECT_EQ(accounts.signIn(name, typed, T0, name + typed).outcome, SignInOutcome::Refused)
            << name << " / " << typed;

    for (const std::string& bad : {std::string("eleven char"), std::string(257, 'x'), std::string("twelve \xff bytes")})
        EXPECT_THROW(accounts.changePassword(first.clinician.id, "", bad, T0), std::invalid_argument) << bad;
    EXPECT_TRUE(accounts.changePassword(first.clinician.id, "", "twelve chars", T0));
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0, "with the old one").outcome, SignInOutcome::Refused);
    const SignInResult own = accounts.signIn("Dr Ada", "twelve chars", T0);
    EXPECT_EQ(own.outcome, SignInOutcome::SignedIn);
    EXPECT_FALSE(own.clinician.mustChangePassword);
    EXPECT_EQ(storedColumn("SELECT password_hash FROM clinicians WHERE name = 'Dr Ada'").rfind("$argon2id$", 0), 0u);

    EXPECT_THROW(accounts.add("Dr Ada", T0), std::invalid_argument);
    EXPECT_THROW(accounts.add("", T0), std::invalid_argument);
    EXPECT_THROW(accounts.add("tab\there", T0), std::invalid_argument);
}

TEST_P(ClinicianAccountsTest, failuresMakeTheirAddressWaitAndNeverTheOwnerElsewhere) {
    // A password of the clinician's own, which unlike the one-time one works again and again.
    const std::string password = "twelve chars";
    ASSERT_TRUE(accounts.changePassword(accounts.signIn("Dr Ada", accounts.add("Dr Ada", T0), T0, "owner").clinician.id,
                                        "", password, T0));
    const auto at = [&](const char* name, const std::string& typed, std::int64_t t, const char* from) {
        return accounts.signIn(name, typed, T0 + t, from);
    };
    // Each failure doubles the wait of its address: 1, 2, 4 s. A try too soon is not checked,
    // so not even the right password gets in, and it does not count.
    EXPECT_EQ(at("Dr Ada", "guess", 0, "attacker").outcome, SignInOutcome::Refused);
    const SignInResult soon = at("Dr Ada", password, 400, "attacker");
    EXPECT_EQ(soon.outcome, SignInOutcome::Throttled);
    EXPECT_EQ(soon.waitMs, 600);
    EXPECT_EQ(at("Dr Ada", "guess", 1000, "attacker").outcome, SignInOutcome::Refused);
    EXPECT_EQ(at("Dr Ada", "guess", 2999, "attacker").waitMs, 1);
    EXPECT_EQ(at("Dr Ada", "guess", 3000, "attacker").outcome, SignInOutcome::Refused);
    EXPECT_EQ(at("Dr Ada", password, 3000, "attacker").waitMs, 4000);
    // The owner, elsewhere, is never held up by it; nor is anyone on a fresh address.
    EXPECT_EQ(at("Dr Ada", password, 3001, "owner").outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(at("Dr Ada", password, 3002, "new place").outcome, SignInOutcome::SignedIn);
    // Another name from the attacker's address waits as long: the address is counted.
    EXPECT_EQ(at("Dr Bo", "guess", 3003, "attacker").outcome, SignInOutcome::Throttled);
    // The waits stop growing at a minute.
    for (std::int64_t t = 7000, n = 4; n < 12; t += SignInThrottle::waitAfter(static_cast<int>(n)), ++n)
        ASSERT_EQ(at("Dr Ada", "guess", t, "attacker").outcome, SignInOutcome::Refused) << n;
    EXPECT_EQ(SignInThrottle::waitAfter(12), SignInThrottle::MAX_WAIT_MS);

    // An address that failed on the name and never signed in with it also waits on the
    // name's own count, which the attacker has raised; the owner's address, which signed in
    // before, waits only for its own typo.
    EXPECT_EQ(at("Dr Ada", "typo", 400'000, "third place").outcome, SignInOutcome::Refused);
    EXPECT_GT(at("Dr Ada", password, 401'000, "third place").waitMs, 1000);
    EXPECT_EQ(at("Dr Ada", "typo", 400'000, "owner").outcome, SignInOutcome::Refused);
    EXPECT_EQ(at("Dr Ada", password, 401'000, "owner").outcome, SignInOutcome::SignedIn);
    // A name without an account is counted the same, so that waits tell no name apart.
    accounts.add("Dr Cy", T0);
    for (const char* name : {"Dr Cy", "Dr Nobody"}) {
        const std::string from = std::string("prober of ") + name;
        EXPECT_EQ(at(name, "guess", 500'000, from.c_str()).outcome, SignInOutcome::Refused) << name;
        EXPECT_EQ(at(name, "guess", 500'100, from.c_str()).waitMs, 900) << name;
        EXPECT_EQ(at(name, "guess", 501'100, from.c_str()).outcome, SignInOutcome::Refused) << name;
        EXPECT_EQ(at(name, "guess", 501'200, from.c_str()).waitMs, 1900) << name;
    }
    // Huge names are counted by their first bytes: a flood of them fills no memory, and
    // two that differ only past those share a count.
    const std::string huge(SignInThrottle::NAME_BYTES, 'x');
    EXPECT_EQ(at((huge + "a").c_str(), "guess", 600'000, "flood").outcome, SignInOutcome::Refused);
    EXPECT_EQ(at((huge + "b").c_str(), "guess", 601'000, "flood").outcome, SignInOutcome::Refused);
    EXPECT_EQ(at((huge + "c").c_str(), "guess", 602'000, "elsewhere").outcome, SignInOutcome::Refused);
    // Three failures on the one name: 4 s from the last, for an address that failed on it.
    EXPECT_EQ(at((huge + "d").c_str(), "guess", 602'500, "elsewhere").waitMs, 3'500);
    // A quarter of an hour without a failure and the count starts again.
    EXPECT_EQ(at("Dr Ada", password, 501'100 + SignInThrottle::FORGET_MS, "attacker").outcome, SignInOutcome::SignedIn);
}

TEST_P(ClinicianAccountsTest, sessionsAreRandomTokensStoredAsHashesThatExpire) {
    accounts.add("Dr Ada", T0);
    const std::int64_t id = 1;
    const std::string token = accounts.openSession(id, T0);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_NE(accounts.openSession(id, T0), token);
    EXPECT_EQ(storedColumn("SELECT token_hash FROM clinician_sessions").find(token), std::string::npos);

    ASSERT_TRUE(accounts.session(token, T0));
    EXPECT_EQ(accounts.session(token, T0)->name, "Dr Ada");
    EXPECT_TRUE(accounts.session(token, T0 + ClinicianAccounts::SESSION_MS - 1));
    EXPECT_FALSE(accounts.session(token, T0 + ClinicianAccounts::SESSION_MS));
    std::string forged = token;
    forged[10] = forged[10] == 'a' ? 'b' : 'a';
    for (const std::string& t : {forged, token.substr(0, 63), std::string(), std::string(64, '0')})
        EXPECT_FALSE(accounts.session(t, T0)) << t;

    const std::string other = accounts.openSession(id, T0);
    accounts.closeSession(other);
    EXPECT_FALSE(accounts.session(other, T0));
    EXPECT_TRUE(accounts.session(token, T0));
}

TEST_P(ClinicianAccountsTest, theOneTimePasswordWorksOnceAndAChangeEndsEveryOtherSession) {
    const std::string given = accounts.add("Dr Ada", T0);
    accounts.add("Dr Bo", T0);
    const SignInResult first = accounts.signIn("Dr Ada", given, T0);
    ASSERT_EQ(first.outcome, SignInOutcome::SignedIn);
    const std::int64_t id = first.clinician.id;
    const std::string early = accounts.openSession(id, T0);
    // Spent by that sign-in: whoever tries it again, before the change or after, is refused.
    EXPECT_EQ(accounts.signIn("Dr Ada", given, T0, "before the change").outcome, SignInOutcome::Refused);
    const std::string elsewhere = accounts.openSession(id, T0);
    const std::string colleague = accounts.openSession(2, T0);

    // The forced change needs no current password; it ends every session of the account
    // and gives the caller a fresh one.
    const auto fresh = accounts.changePassword(id, "", "twelve chars", T0);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(accounts.session(early, T0));
    EXPECT_FALSE(accounts.session(elsewhere, T0));
    ASSERT_TRUE(accounts.session(*fresh, T0));
    EXPECT_FALSE(accounts.session(*fresh, T0)->mustChangePassword);
    EXPECT_TRUE(accounts.session(colleague, T0));
    EXPECT_EQ(accounts.signIn("Dr Ada", given, T0, "after the change").outcome, SignInOutcome::Refused);

    // Any later change asks for the current password; a wrong one changes nothing and ends
    // no session.
    for (const char* wrong : {"", "twelve charz", "another password"})
        EXPECT_FALSE(accounts.changePassword(id, wrong, "another password", T0, std::string("guess ") + wrong))
            << wrong;
    EXPECT_TRUE(accounts.session(*fresh, T0));
    const auto again = accounts.changePassword(id, "twelve chars", "another password", T0);
    ASSERT_TRUE(again);
    EXPECT_FALSE(accounts.session(*fresh, T0));
    EXPECT_TRUE(accounts.session(*again, T0));
    // A password of one's own works any number of times.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(accounts.signIn("Dr Ada", "another password", T0).outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(accounts.signIn("Dr Ada", "twelve chars", T0).outcome, SignInOutcome::Refused);

    // Guessing the current password through the change waits like a sign-in: from that
    // address even the right one is refused until the wait is over.
    EXPECT_FALSE(accounts.changePassword(id, "a guess", "a new password", T0, "stolen cookie"));
    EXPECT_FALSE(accounts.changePassword(id, "another password", "a new password", T0 + 500, "stolen cookie"));
    EXPECT_EQ(accounts.signIn("Dr Ada", "another password", T0 + 500, "stolen cookie").outcome,
              SignInOutcome::Throttled);
    EXPECT_TRUE(accounts.session(*again, T0));
    // Once the waits are over (the name's own too: it failed here and never signed in here).
    EXPECT_TRUE(accounts.changePassword(id, "another password", "a new password", T0 + SignInThrottle::MAX_WAIT_MS,
                                        "stolen cookie"));
}

TEST_P(ClinicianAccountsTest, aReissueGivesANewOneTimePasswordEndsTheSessionsAndForgetsTheWaits) {
    const std::int64_t id = accounts.signIn("Dr Ada", accounts.add("Dr Ada", T0), T0).clinician.id;
    const auto own = accounts.changePassword(id, "", "twelve chars", T0);
    ASSERT_TRUE(own);
    const std::string spentBo = accounts.add("Dr Bo", T0);
    const SignInResult bo = accounts.signIn("Dr Bo", spentBo, T0);  // a first session, then lost
    const std::string elsewhere = accounts.openSession(id, T0);
    const std::string colleague = accounts.openSession(bo.clinician.id, T0);
    // Failures from another address raise the name's count; the forgetful owner, who typed
    // wrong too, waits on it.
    for (int i = 0; i < 5; ++i) accounts.signIn("Dr Ada", "guess", T0 + i * 20'000, "elsewhere");
    accounts.signIn("Dr Ada", "forgotten", T0 + 100'000, "owner");
    ASSERT_EQ(accounts.signIn("Dr Ada", "twelve chars", T0 + 101'000, "owner").outcome, SignInOutcome::Throttled);

    const std::string given = accounts.reissue("Dr Ada");
    EXPECT_EQ(given.size(), 23u);
    EXPECT_FALSE(accounts.session(*own, T0));
    EXPECT_FALSE(accounts.session(elsewhere, T0));
    EXPECT_TRUE(accounts.session(colleague, T0));
    EXPECT_EQ(storedColumn(
                  "SELECT failed_signins || ' ' || locked_until_ms || ' ' || must_change || ' ' || "
                  "CASE WHEN password_hash LIKE '$argon2id$%' THEN 1 ELSE 0 END FROM clinicians WHERE name = 'Dr Ada'"),
              "0 0 1 1\n");
    // The name's waits are forgotten at once; the forgotten password is gone, the new one
    // opens one session that must choose a password, with no current one asked.
    const std::int64_t t = T0 + 102'000;
    EXPECT_EQ(accounts.signIn("Dr Ada", "twelve chars", t, "other desk").outcome, SignInOutcome::Refused);
    const SignInResult first = accounts.signIn("Dr Ada", given, t, "owner");
    ASSERT_EQ(first.outcome, SignInOutcome::SignedIn);
    EXPECT_TRUE(first.clinician.mustChangePassword);
    EXPECT_EQ(accounts.signIn("Dr Ada", given, t, "third desk").outcome, SignInOutcome::Refused);
    EXPECT_TRUE(accounts.changePassword(id, "", "a new password", t));
    EXPECT_EQ(accounts.signIn("Dr Ada", "a new password", t, "owner").outcome, SignInOutcome::SignedIn);

    // A spent one-time password is given anew the same way.
    const std::string again = accounts.reissue("Dr Bo");
    EXPECT_NE(again, spentBo);
    EXPECT_FALSE(accounts.session(colleague, T0));
    EXPECT_TRUE(accounts.signIn("Dr Bo", again, T0).clinician.mustChangePassword);

    // Unknown names change nothing.
    const auto everything = [this] {
        return storedColumn(
                   "SELECT name || password_hash || failed_signins || locked_until_ms || must_change "
                   "FROM clinicians ORDER BY id") +
               storedColumn("SELECT token_hash FROM clinician_sessions ORDER BY 1");
    };
    const std::string before = everything();
    for (const char* name : {"Nobody", "dr ada", "Dr Ada ", ""})
        EXPECT_THROW(accounts.reissue(name), std::invalid_argument) << name;
    EXPECT_EQ(everything(), before);
}

// Two service processes on one database are two sets of accounts on one file: what one
// counts, the other holds back, and a reissue through either forgives on both.
TEST_P(ClinicianAccountsTest, twoProcessesOnOneDatabaseShareTheCounts) {
    ClinicianAccounts other{path};
    const std::string password = "twelve chars";
    ASSERT_TRUE(accounts.changePassword(accounts.signIn("Dr Ada", accounts.add("Dr Ada", T0), T0, "owner").clinician.id,
                                        "", password, T0));
    EXPECT_EQ(accounts.signIn("Dr Ada", "guess", T0, "attacker").outcome, SignInOutcome::Refused);
    EXPECT_EQ(other.signIn("Dr Ada", "guess", T0 + 400, "attacker").waitMs, 600);
    EXPECT_EQ(other.signIn("Dr Ada", "guess", T0 + 1000, "attacker").outcome, SignInOutcome::Refused);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 1500, "attacker").waitMs, 1500);
    // The owner signed in through the first; the second knows that pair and does not hold
    // it back on the name's count, which a typo of the owner's leaves it.
    EXPECT_EQ(other.signIn("Dr Ada", "typo", T0 + 2000, "owner").outcome, SignInOutcome::Refused);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 3000, "owner").outcome, SignInOutcome::SignedIn);
    // A third address that failed on the name waits on the name's count of four failures.
    EXPECT_EQ(other.signIn("Dr Ada", "typo", T0 + 3000, "third place").outcome, SignInOutcome::Refused);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 4000, "third place").waitMs, 7000);
    // A reissue through one (the command line's) lifts the name's count for both; the
    // attacker's address still waits on its own.
    other.reissue("Dr Ada");
    EXPECT_EQ(accounts.signIn("Dr Ada", "typo", T0 + 4000, "third place").outcome, SignInOutcome::Refused);
    EXPECT_EQ(accounts.signIn("Dr Ada", "guess", T0 + 2500, "attacker").waitMs, 500);
}

// The counts in their table: names only as hashes, what is idle for FORGET_MS dropped (but
// a pair that signed in), and never more than the cap of each kind.
TEST_P(ClinicianAccountsTest, theCountsStayBoundedAndKeepNoTypedName) {
    const tp::testing::TestDatabase counts(GetParam());
    const std::string file = counts.location();
    constexpr std::size_t CAP = 4;
    SignInThrottle throttle(file, Database::BUSY_TIMEOUT_MS, CAP);
    const auto rows = [&](int scope) {
        Database db(file);
        Statement st(db, "SELECT count(*) FROM sign_in_counts WHERE scope = ?1");
        st.start().bind(1, scope);
        return st.step() ? st.integer(0) : -1;
    };
    const std::string typed = "my password typed as the name";
    throttle.succeeded("Dr Ada", "owner", T0);
    for (int i = 0; i < 10; ++i) throttle.failed(typed, "place " + std::to_string(i), T0 + i * 10);
    EXPECT_EQ(rows(0), static_cast<std::int64_t>(CAP));
    EXPECT_EQ(rows(1), 1);
    EXPECT_EQ(rows(2), static_cast<std::int64_t>(CAP));
    // The newest are counted, the oldest gone though their wait was not over.
    EXPECT_EQ(throttle.waitMs("someone", "place 9", T0 + 100), 990);
    EXPECT_EQ(throttle.waitMs("someone", "place 0", T0 + 100), 0);
    EXPECT_EQ(throttle.waitMs(typed, "place 8", T0 + 100), SignInThrottle::MAX_WAIT_MS + 90 - 100);
    {
        Database db(file);
        Statement st(db, "SELECT address || name FROM sign_in_counts");
        std::string all;
        while (st.step()) all += st.text(0);
        EXPECT_EQ(all.find("password"), std::string::npos) << all;
        EXPECT_EQ(all.find("Dr Ada"), std::string::npos) << all;
    }

    // A quarter of an hour later the next failure sweeps the idle counts away.
    const tp::testing::TestDatabase freshDatabase(GetParam());
    SignInThrottle fresh(freshDatabase.location(), Database::BUSY_TIMEOUT_MS, 100);
    fresh.succeeded("Dr Ada", "owner", T0);
    for (int i = 0; i < 5; ++i) fresh.failed("Dr Ada", "place " + std::to_string(i), T0 + i);
    fresh.failed("Dr Ada", "owner", T0 + SignInThrottle::FORGET_MS + 10);
    Database db(freshDatabase.location());
    Statement st(db, "SELECT scope, address, failures, trusted FROM sign_in_counts ORDER BY scope, address");
    std::string left;
    while (st.step())
        left += std::to_string(st.integer(0)) + " " + st.text(1) + " " + std::to_string(st.integer(2)) + " " +
                std::to_string(st.integer(3)) + "\n";
    EXPECT_EQ(left, "0 owner 1 0\n1  1 0\n2 owner 1 1\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, ClinicianAccountsTest, tp::testing::storeEngines(), tp::testing::engineName);
