// Clinician accounts and their browser sessions, on a real database file.
#include <gtest/gtest.h>

#include "service/ClinicianAccounts.h"
#include "service/Database.h"
#include "testing/ServiceHarness.h"

using namespace service;

namespace {

constexpr std::int64_t T0 = 1'767'225'600'000;

class ClinicianAccountsTest : public ::testing::Test {
protected:
    std::string storedColumn(const char* sql) {
        Database db(path);
        Statement st(db, sql);
        std::string all;
        while (st.step()) all += st.text(0) + "\n";
        return all;
    }

    tp::testing::TempDir dir;
    std::string path = dir.file("clinic.sqlite");
    ClinicianAccounts accounts{path};
};

}  // namespace

TEST_F(ClinicianAccountsTest, keepsOnlyAnArgon2idHashOfThePassword) {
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
        EXPECT_EQ(accounts.signIn(name, typed, T0).outcome, SignInOutcome::Refused) << name << " / " << typed;

    for (const std::string& bad : {std::string("eleven char"), std::string(257, 'x'), std::string("twelve \xff bytes")})
        EXPECT_THROW(accounts.changePassword(first.clinician.id, "", bad, T0), std::invalid_argument) << bad;
    EXPECT_TRUE(accounts.changePassword(first.clinician.id, "", "twelve chars", T0));
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).outcome, SignInOutcome::Refused);
    const SignInResult own = accounts.signIn("Dr Ada", "twelve chars", T0);
    EXPECT_EQ(own.outcome, SignInOutcome::SignedIn);
    EXPECT_FALSE(own.clinician.mustChangePassword);
    EXPECT_EQ(storedColumn("SELECT password_hash FROM clinicians WHERE name = 'Dr Ada'").rfind("$argon2id$", 0), 0u);

    EXPECT_THROW(accounts.add("Dr Ada", T0), std::invalid_argument);
    EXPECT_THROW(accounts.add("", T0), std::invalid_argument);
    EXPECT_THROW(accounts.add("tab\there", T0), std::invalid_argument);
}

TEST_F(ClinicianAccountsTest, fiveFailuresInARowLockTheAccountForAMinute) {
    // A password of the clinician's own, which unlike the one-time one works again and again.
    const std::string password = "twelve chars";
    ASSERT_TRUE(accounts.changePassword(accounts.signIn("Dr Ada", accounts.add("Dr Ada", T0), T0).clinician.id, "",
                                        password, T0));
    // Four failures, then a success: the count starts again.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(accounts.signIn("Dr Ada", "guess", T0).outcome, SignInOutcome::Refused);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).outcome, SignInOutcome::SignedIn);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(accounts.signIn("Dr Ada", "guess", T0).outcome, SignInOutcome::Refused);
    EXPECT_EQ(accounts.signIn("Dr Ada", "guess", T0 + 1000).outcome, SignInOutcome::Refused);
    // Locked: even the right password is refused, until the minute is over.
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 1000).outcome, SignInOutcome::Locked);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 60'999).outcome, SignInOutcome::Locked);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 61'000).outcome, SignInOutcome::SignedIn);
    // The lock is the account's, kept in the database: another opening sees it.
    for (int i = 0; i < 5; ++i) accounts.signIn("Dr Ada", "guess", T0 + 70'000);
    ClinicianAccounts again(path);
    EXPECT_EQ(again.signIn("Dr Ada", password, T0 + 70'001).outcome, SignInOutcome::Locked);
}

TEST_F(ClinicianAccountsTest, sessionsAreRandomTokensStoredAsHashesThatExpire) {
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

TEST_F(ClinicianAccountsTest, theOneTimePasswordWorksOnceAndAChangeEndsEveryOtherSession) {
    const std::string given = accounts.add("Dr Ada", T0);
    accounts.add("Dr Bo", T0);
    const SignInResult first = accounts.signIn("Dr Ada", given, T0);
    ASSERT_EQ(first.outcome, SignInOutcome::SignedIn);
    const std::int64_t id = first.clinician.id;
    const std::string early = accounts.openSession(id, T0);
    // Spent by that sign-in: whoever tries it again, before the change or after, is refused.
    EXPECT_EQ(accounts.signIn("Dr Ada", given, T0).outcome, SignInOutcome::Refused);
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
    EXPECT_EQ(accounts.signIn("Dr Ada", given, T0).outcome, SignInOutcome::Refused);

    // Any later change asks for the current password; a wrong one changes nothing and ends
    // no session.
    for (const char* wrong : {"", "twelve charz", "another password"})
        EXPECT_FALSE(accounts.changePassword(id, wrong, "another password", T0)) << wrong;
    EXPECT_TRUE(accounts.session(*fresh, T0));
    const auto again = accounts.changePassword(id, "twelve chars", "another password", T0);
    ASSERT_TRUE(again);
    EXPECT_FALSE(accounts.session(*fresh, T0));
    EXPECT_TRUE(accounts.session(*again, T0));
    // A password of one's own works any number of times.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(accounts.signIn("Dr Ada", "another password", T0).outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(accounts.signIn("Dr Ada", "twelve chars", T0).outcome, SignInOutcome::Refused);

    // Guessing the current password through the change counts toward the lock like a sign-in.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(accounts.changePassword(id, "a guess", "a new password", T0));
    EXPECT_EQ(accounts.signIn("Dr Ada", "another password", T0).outcome, SignInOutcome::Locked);
    EXPECT_FALSE(accounts.changePassword(id, "another password", "a new password", T0));
    EXPECT_TRUE(accounts.session(*again, T0));
}

TEST_F(ClinicianAccountsTest, aReissueGivesANewOneTimePasswordEndsTheSessionsAndLiftsTheLock) {
    const std::int64_t id = accounts.signIn("Dr Ada", accounts.add("Dr Ada", T0), T0).clinician.id;
    const auto own = accounts.changePassword(id, "", "twelve chars", T0);
    ASSERT_TRUE(own);
    const std::string spentBo = accounts.add("Dr Bo", T0);
    const SignInResult bo = accounts.signIn("Dr Bo", spentBo, T0);  // a first session, then lost
    const std::string elsewhere = accounts.openSession(id, T0);
    const std::string colleague = accounts.openSession(bo.clinician.id, T0);
    for (int i = 0; i < 5; ++i) accounts.signIn("Dr Ada", "guess", T0);
    ASSERT_EQ(accounts.signIn("Dr Ada", "twelve chars", T0).outcome, SignInOutcome::Locked);

    const std::string given = accounts.reissue("Dr Ada");
    EXPECT_EQ(given.size(), 23u);
    EXPECT_FALSE(accounts.session(*own, T0));
    EXPECT_FALSE(accounts.session(elsewhere, T0));
    EXPECT_TRUE(accounts.session(colleague, T0));
    EXPECT_EQ(storedColumn("SELECT failed_signins || ' ' || locked_until_ms || ' ' || must_change || ' ' || "
                           "(password_hash LIKE '$argon2id$%') FROM clinicians WHERE name = 'Dr Ada'"),
              "0 0 1 1\n");
    // Unlocked at once; the forgotten password is gone, the new one opens one session that
    // must choose a password, with no current one asked.
    EXPECT_EQ(accounts.signIn("Dr Ada", "twelve chars", T0).outcome, SignInOutcome::Refused);
    const SignInResult first = accounts.signIn("Dr Ada", given, T0);
    ASSERT_EQ(first.outcome, SignInOutcome::SignedIn);
    EXPECT_TRUE(first.clinician.mustChangePassword);
    EXPECT_EQ(accounts.signIn("Dr Ada", given, T0).outcome, SignInOutcome::Refused);
    EXPECT_TRUE(accounts.changePassword(id, "", "a new password", T0));
    EXPECT_EQ(accounts.signIn("Dr Ada", "a new password", T0).outcome, SignInOutcome::SignedIn);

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
