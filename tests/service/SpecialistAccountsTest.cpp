// Specialist accounts and their browser sessions, on a real database file.
#include <gtest/gtest.h>

#include "service/Database.h"
#include "service/SpecialistAccounts.h"
#include "testing/ServiceHarness.h"

using namespace service;

namespace {

// Every time in these tests is this fixed millisecond value plus an offset, so locks and session
// ends are checked to the millisecond without waiting.
constexpr std::int64_t T0 = 1'767'225'600'000;

class SpecialistAccountsTest : public ::testing::Test {
protected:
    // Reads the table through a connection of its own, past SpecialistAccounts, to see what is
    // really in the file. The first column of each row comes back with a newline after it, so a
    // check at position 0 sees only the first row.
    std::string storedColumn(const char* sql) {
        Database db(path);
        Statement st(db, sql);
        std::string all;
        while (st.step()) all += st.text(0) + "\n";
        return all;
    }

    tp::testing::TempDir dir;
    // The order of these members matters: path is built from dir, and accounts opens path.
    // Destruction runs the other way, so accounts goes before the directory does.
    std::string path = dir.file("clinic.sqlite");
    SpecialistAccounts accounts{path};
};

}  // namespace

TEST_F(SpecialistAccountsTest, keepsOnlyAnArgon2idHashOfThePassword) {
    const std::string password = accounts.add("Dr Ada", T0);
    EXPECT_EQ(password.size(), 23u);
    const std::string stored = storedColumn("SELECT password_hash FROM specialists");
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_EQ(stored.find(password), std::string::npos);
    // Two accounts never share a password, nor a hash (each has its own salt).
    const std::string other = accounts.add("Dr Bo", T0);
    EXPECT_NE(other, password);

    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).outcome, SignInOutcome::SignedIn);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).specialist.name, "Dr Ada");
    // Another account's password, an empty one, a trailing space, a name in other case and an
    // unknown name get the same answer, which does not tell whether the name exists. Three of the
    // five name Dr Ada exactly, fewer than the five failures that lock an account, so the next
    // sign-in still succeeds.
    for (const auto& [name, typed] : {std::pair{"Dr Ada", other}, std::pair{"Dr Ada", std::string()},
                                      std::pair{"Dr Ada", password + " "}, std::pair{"dr ada", password},
                                      std::pair{"Nobody", password}})
        EXPECT_EQ(accounts.signIn(name, typed, T0).outcome, SignInOutcome::Refused) << name << " / " << typed;

    // The given password works until the specialist chooses one.
    const SignInResult first = accounts.signIn("Dr Ada", password, T0);
    EXPECT_TRUE(first.specialist.mustChangePassword);
    // One case for each rule: 11 characters is one too few, 257 is too long, and the last has an
    // acceptable length but holds the byte 0xFF, which cannot occur in UTF-8.
    for (const std::string& bad : {std::string("eleven char"), std::string(257, 'x'), std::string("twelve \xff bytes")})
        EXPECT_THROW(accounts.changePassword(first.specialist.id, bad), std::invalid_argument) << bad;
    // Exactly 12 characters, the shortest length accepted. The change replaces the given password
    // at once and clears mustChangePassword.
    accounts.changePassword(first.specialist.id, "twelve chars");
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).outcome, SignInOutcome::Refused);
    const SignInResult own = accounts.signIn("Dr Ada", "twelve chars", T0);
    EXPECT_EQ(own.outcome, SignInOutcome::SignedIn);
    EXPECT_FALSE(own.specialist.mustChangePassword);
    EXPECT_EQ(storedColumn("SELECT password_hash FROM specialists WHERE name = 'Dr Ada'").rfind("$argon2id$", 0), 0u);

    // A taken name, an empty one and one with a control character are refused by exception, so no
    // password is returned for them.
    EXPECT_THROW(accounts.add("Dr Ada", T0), std::invalid_argument);
    EXPECT_THROW(accounts.add("", T0), std::invalid_argument);
    EXPECT_THROW(accounts.add("tab\there", T0), std::invalid_argument);
}

TEST_F(SpecialistAccountsTest, fiveFailuresInARowLockTheAccountForAMinute) {
    const std::string password = accounts.add("Dr Ada", T0);
    // Four failures, then a success: the count starts again.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(accounts.signIn("Dr Ada", "guess", T0).outcome, SignInOutcome::Refused);
    // Without this reset, the first guess of the next loop would be the fifth failure and would
    // lock the account.
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).outcome, SignInOutcome::SignedIn);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(accounts.signIn("Dr Ada", "guess", T0).outcome, SignInOutcome::Refused);
    // The fifth failure in a row still answers Refused; it starts the lock, which shows from the
    // next attempt on.
    EXPECT_EQ(accounts.signIn("Dr Ada", "guess", T0 + 1000).outcome, SignInOutcome::Refused);
    // Locked: even the right password is refused, until the minute is over.
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 1000).outcome, SignInOutcome::Locked);
    // The minute runs from the failure that locked the account, not from the first one: T0 + 1,000
    // + 60,000 = T0 + 61,000. One millisecond earlier is still locked, and that moment itself is
    // open again.
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 60'999).outcome, SignInOutcome::Locked);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0 + 61'000).outcome, SignInOutcome::SignedIn);
    // The lock is the account's, kept in the database: another opening sees it.
    for (int i = 0; i < 5; ++i) accounts.signIn("Dr Ada", "guess", T0 + 70'000);
    // A second object on the same file shares no memory with the first, so it can know of the lock
    // only from the database.
    SpecialistAccounts again(path);
    EXPECT_EQ(again.signIn("Dr Ada", password, T0 + 70'001).outcome, SignInOutcome::Locked);
}

TEST_F(SpecialistAccountsTest, sessionsAreRandomTokensStoredAsHashesThatExpire) {
    accounts.add("Dr Ada", T0);
    // add returns the password and not the id, so the test counts on the first account in a new
    // file having id 1.
    const std::int64_t id = 1;
    const std::string token = accounts.openSession(id, T0);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_NE(accounts.openSession(id, T0), token);
    // Both sessions opened so far are in this text, and the token must not appear anywhere in it.
    EXPECT_EQ(storedColumn("SELECT token_hash FROM specialist_sessions").find(token), std::string::npos);

    // An assertion that stops the test, because the next line dereferences the result.
    ASSERT_TRUE(accounts.session(token, T0));
    EXPECT_EQ(accounts.session(token, T0)->name, "Dr Ada");
    // The end is exclusive: a session is good up to SESSION_MS - 1 after it was opened and gone at
    // SESSION_MS.
    EXPECT_TRUE(accounts.session(token, T0 + SpecialistAccounts::SESSION_MS - 1));
    EXPECT_FALSE(accounts.session(token, T0 + SpecialistAccounts::SESSION_MS));
    std::string forged = token;
    // Picks a letter that differs from the one in place, so the forged token is never equal to the
    // real one.
    forged[10] = forged[10] == 'a' ? 'b' : 'a';
    for (const std::string& t : {forged, token.substr(0, 63), std::string(), std::string(64, '0')})
        EXPECT_FALSE(accounts.session(t, T0)) << t;

    // Closing ends only the session of that token; the same specialist's other session stays open.
    const std::string other = accounts.openSession(id, T0);
    accounts.closeSession(other);
    EXPECT_FALSE(accounts.session(other, T0));
    EXPECT_TRUE(accounts.session(token, T0));
}

TEST(AddSpecialistCommandTest, printsThePasswordOnceAndRefusesBadOrTakenNames) {
    tp::testing::TempDir dir;
    const std::string db = dir.file("service.sqlite");
    const auto made = tp::testing::runService({"add-specialist", "--name", "Dr Ada", "--db", db});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The password is the 23 characters after the last colon and space; adding 2 steps over that
    // separator.
    const std::string password = made.out.substr(made.out.rfind(": ") + 2, 23);
    // Comparing the whole output shows that the password is printed once and that nothing else
    // goes to standard output.
    EXPECT_EQ(made.out, "Password for Dr Ada (shown only this once): " + password + "\n");
    // Opening the file after the command has ended shows that the account was really stored there.
    SpecialistAccounts accounts(db);
    EXPECT_EQ(accounts.signIn("Dr Ada", password, T0).outcome, SignInOutcome::SignedIn);

    // The second row depends on the account made above; the others fail on their arguments alone.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refusals[] = {
        {{"add-specialist", "--db", db}, "needs --name"},
        {{"add-specialist", "--name", "Dr Ada", "--db", db}, "already a specialist with that name"},
        {{"add-specialist", "--name", "", "--db", db}, "1 to 100 characters"},
        {{"add-specialist", "--name", "Dr Bo", "--dob", "2019-05-02", "--db", db}, "unknown option --dob"},
    };
    // A refusal exits with 2, gives its reason on standard error and prints no password.
    for (const auto& r : refusals) {
        const auto result = tp::testing::runService(r.args);
        EXPECT_EQ(result.exitCode, 2) << r.says;
        EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("Password"), std::string::npos) << r.says;
    }
}
