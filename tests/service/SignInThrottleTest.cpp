// The sign-in counts under failures from several service processes at once.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "service/Database.h"
#include "service/SignInThrottle.h"
#include "testing/TestDatabase.h"

using namespace service;
using tp::testing::TestDatabase;

namespace {

constexpr std::int64_t T0 = 1'767'225'600'000;

class SignInThrottleTest : public ::testing::TestWithParam<Engine> {};

}  // namespace

// Four processes' throttles, a thread each, failing on one name from five addresses: no
// failure is lost to another's write, none fails for meeting another's, and the small cap
// holds while they sweep at once.
TEST_P(SignInThrottleTest, failuresFromSeveralProcessesAtOnceAreEachCounted) {
    const TestDatabase db(GetParam());
    TP_NEED_DATABASE(db);
    constexpr int PROCESSES = 4, FAILURES = 40, ADDRESSES = 5;
    constexpr std::size_t CAP = 3;
    std::vector<std::unique_ptr<SignInThrottle>> throttles;
    for (int p = 0; p < PROCESSES; ++p)
        throttles.push_back(std::make_unique<SignInThrottle>(db, Database::BUSY_TIMEOUT_MS, CAP));
    std::vector<std::thread> threads;
    for (int p = 0; p < PROCESSES; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < FAILURES; ++i)
                throttles[static_cast<std::size_t>(p)]->failed("Dr Ada", "place " + std::to_string((p + i) % ADDRESSES),
                                                               T0 + i);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(db.number("SELECT failures FROM sign_in_counts WHERE scope = 1"), PROCESSES * FAILURES);
    EXPECT_EQ(db.number("SELECT count(*) FROM sign_in_counts WHERE scope = 1"), 1);
    for (const int scope : {0, 2})
        EXPECT_LE(db.number("SELECT count(*) FROM sign_in_counts WHERE scope = " + std::to_string(scope)),
                  static_cast<long long>(CAP))
            << scope;
    // Whichever process is asked, an address that failed on the name last waits out the
    // name's count, and one that never failed on it does not.
    std::string newest;
    {
        Database d(db);
        Statement st(d, "SELECT address FROM sign_in_counts WHERE scope = 2 ORDER BY last_ms DESC LIMIT 1");
        ASSERT_TRUE(st.step());
        newest = st.text(0);
    }
    for (const auto& throttle : throttles) {
        EXPECT_EQ(throttle->waitMs("Dr Ada", newest, T0 + FAILURES), SignInThrottle::MAX_WAIT_MS - 1) << newest;
        EXPECT_EQ(throttle->waitMs("Dr Ada", "fresh place", T0 + FAILURES), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SignInThrottleTest, tp::testing::storeEngines(), tp::testing::engineName);
