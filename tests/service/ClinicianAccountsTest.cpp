// Clinician accounts and their browser sessions, on a real database file.
#include <gtest/gtest.h>

#include "service/Database.h"
#include "service/ClinicianAccounts.h"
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

    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).clinician.name, "Dr Ada");
    for (const auto& [name, typed] : {std::pair{"Dr Ada", other}, std::pair{"Dr Ada", std::string()},
                                      std::pair{"Dr Ada", password + " "}, std::pair{"dr ada", password},
                                      std::pair{"Nobody", password}})
        EXPECT_EQ(accounts.signIn(name, typed, T0).outcome, SignInOutcome::Refused) << name << " / " << typed;

    // The given password works until the clinician chooses one.
    const SignInResult first = accounts.signIn("Dr Ada", password, T0);
    EXPECT_TRUE(first.clinician.mustChangePassword);
    for (const std::string& bad : {std::string("eleven char"), std::string(257, 'x'), std::string("twelve \xff bytes")})
        EXPECT_THROW(accounts.changePassword(first.clinician.id, bad), std::invalid_argument) << bad;
    accounts.changePassword(first.clinician.id, "twelve chars");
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
    const std::string password = accounts.add("Dr Ada", T0);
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
