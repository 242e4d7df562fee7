// Many uploads at once: the writer groups them into shared transactions, and each must
// still be all-or-nothing and stored exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

class StoreConcurrencyTest : public ::testing::TestWithParam<service::Engine> {};

TEST_P(StoreConcurrencyTest, refusedUploadsLeaveNoTraceWhileTheirNeighboursAreKept) {
    TestDatabase db(GetParam());
    TP_NEED_DATABASE(db);
    service::Store store(db);
    std::vector<std::string> codes;
    for (int i = 0; i < 8; ++i) codes.push_back(store.addPlayer("P" + std::to_string(i), "2018-01-01", 0).code);

    constexpr int THREADS = 16, UPLOADS = 40;
    std::atomic<int> accepted{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const std::string& code = codes[static_cast<std::size_t>(t % 8)];
            for (int n = 0; n < UPLOADS; ++n) {
                const std::int64_t day = JAN_1 + (t * UPLOADS + n) * DAY_MS;
                std::vector<service::LogSession> upload{
                    session(code, day, {game("L", 1, day, 3, 2), game("R", 1, day, 3, 1)})};
                // Every third upload also names a stranger after a good session: refused whole.
                if (n % 3 == 0) upload.push_back(session("ZZZZ2222", day, {game("L", 1, day, 1, 1)}));
                if (store.storeSessions(upload))
                    ++accepted;
                else
                    ++refused;
            }
        });
    }
    // The older game re-sends one session while its first upload is still in flight.
    const std::string racer = codes[0];
    std::vector<std::thread> resends;
    for (int t = 0; t < 4; ++t)
        resends.emplace_back([&, t] {
            for (int rounds = 1; rounds <= 10; ++rounds)
                store.storeSessions({session(racer, JAN_1 - DAY_MS, {game("L", 2, JAN_1 - DAY_MS, rounds + t, 1)})});
        });
    for (auto& th : threads) th.join();
    for (auto& th : resends) th.join();

    const int perThreadRefused = (UPLOADS + 2) / 3;
    EXPECT_EQ(refused.load(), THREADS * perThreadRefused);
    EXPECT_EQ(accepted.load(), THREADS * (UPLOADS - perThreadRefused));
    long presentations = 0;
    std::size_t sessions = 0;
    for (const auto& code : codes) {
        const auto report = store.report(code);
        for (const auto& t : report->totals) presentations += t.presentations;
        sessions += report->sessions;
    }
    // Accepted uploads: 6 events each; the re-sent session: 13 distinct events.
    EXPECT_EQ(presentations, accepted.load() * 6 + 13);
    EXPECT_EQ(sessions, static_cast<std::size_t>(accepted.load()) + 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreConcurrencyTest, storeEngines(), engineName);

}  // namespace
