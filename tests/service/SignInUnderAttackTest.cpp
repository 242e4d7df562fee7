// A specialist's sign-in while someone guesses their password from another address, through
// the real service: the guesses slow only the guesser, and sign-ins that arrive together
// wait their turn for the password hashing instead of being turned away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/ClinicClient.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

constexpr const char* OWN_PASSWORD = "a long one, of my own";

// Signs in with the one-time password from `from` and replaces it.
void firstSignIn(int port, const std::string& db, const std::string& name, const std::string& from) {
    ClinicClient c(port, from);
    ASSERT_EQ(c.signIn(name, addSpecialist(db, name))->status, 303);
    c.get("/clinic/password");
    const auto r =
        c.post("/clinic/password", "form=" + c.cookies["tp_clinic_form"] + "&password=" + formEscape(OWN_PASSWORD) +
                                       "&repeat=" + formEscape(OWN_PASSWORD));
    ASSERT_EQ(r->status, 303);
}

}  // namespace

class SignInUnderAttackTestOnEngines : public ::testing::TestWithParam<service::Engine> {};

TEST_P(SignInUnderAttackTestOnEngines, theSpecialistGetsInEveryTimeWhileAnotherAddressGuesses) {
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    ServiceProcess proc(db);
    ASSERT_NO_FATAL_FAILURE(firstSignIn(proc.port(), db, "Dr Ada", "127.0.0.2"));

    // Five wrong passwords a second from 127.0.0.1, for as long as the specialist signs in
    // (bounded: a minute at most).
    std::atomic<bool> stop{false};
    std::atomic<int> guesses{0}, checked{0};
    std::thread attacker([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; !stop && i < 300; ++i) {
            ClinicClient c(proc.port(), "127.0.0.1");
            const auto r = c.signIn("Dr Ada", "guess number " + std::to_string(i));
            ++guesses;
            if (r && r->status == 401) ++checked;
            std::this_thread::sleep_until(start + std::chrono::milliseconds(200 * (i + 1)));
        }
    });
    // Let the guesser get going first, so that the name's count is up when the owner comes.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    int signedIn = 0;
    for (int i = 0; i < 30; ++i) {
        ClinicClient owner(proc.port(), "127.0.0.2");
        const auto r = owner.signIn("Dr Ada", OWN_PASSWORD);
        if (r && r->status == 303 && owner.cookies.count("tp_clinic_session")) ++signedIn;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    attacker.join();
    RecordProperty("owner_signed_in_of_30", signedIn);
    RecordProperty("guesses_sent", guesses.load());
    RecordProperty("guesses_checked", checked.load());
    std::cout << "the specialist signed in " << signedIn << " of 30 times; of " << guesses << " guesses " << checked
              << " were checked\n";
    EXPECT_EQ(signedIn, 30);
    EXPECT_GE(guesses, 15);
    // 1, 2, 4, 8 s between checked guesses: a handful in the time the owner took.
    EXPECT_LE(checked, 6);
}

TEST_P(SignInUnderAttackTestOnEngines, signInsThatArriveTogetherAllGetIn) {
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    ServiceProcess proc(db);
    constexpr int N = 8;
    for (int i = 0; i < N; ++i)
        ASSERT_NO_FATAL_FAILURE(firstSignIn(proc.port(), db, "Dr " + std::to_string(i), "127.0.0.2"));
    std::vector<int> status(N, 0);
    std::vector<std::thread> all;
    for (int i = 0; i < N; ++i)
        all.emplace_back([&, i] {
            ClinicClient c(proc.port(), "127.0.1." + std::to_string(i + 1));
            const auto r = c.signIn("Dr " + std::to_string(i), OWN_PASSWORD);
            status[i] = r ? r->status : 0;
        });
    for (auto& t : all) t.join();
    EXPECT_EQ(status, std::vector<int>(N, 303));
}

INSTANTIATE_TEST_SUITE_P(Engines, SignInUnderAttackTestOnEngines, storeEngines(), engineName);
