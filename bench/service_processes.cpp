// Training-log uploads from 50 concurrent keep-alive clients spread over 1 to 16
// `towerpals-service serve` processes on one database: events stored per second and the
// 99th-percentile request time, on SQLite (one file on this machine) and, when
// TP_BENCH_POSTGRESQL names an empty database to fill (postgresql://...), on PostgreSQL.
// Every answer comes after the commit, so the figures include the flushes. Run by hand:
//   TP_BENCH_POSTGRESQL=postgresql://127.0.0.1:PORT/DB build/test/bench/bench_service_processes
// (bench/service_processes.sh starts a throwaway cluster and runs it).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "LoadSession.h"
#include "runtime/core/Trace.h"
#include "service/Database.h"
#include "service/DatabaseMigration.h"
#include "service/LogWriter.h"
#include "service/Service.h"
#include "service/Store.h"
#include "testing/ServiceHarness.h"

namespace {

constexpr int CLIENTS = 50;
constexpr int REQUESTS_PER_CLIENT = 100;
// Per ear: 10 rounds make 20 events a request, as the load benchmark sends; 1 round makes 2,
// as the game sends after every round.
service::LogSession upload(const std::string& code, int client, int n, int rounds) {
    return loadSession(
        code, 1'767'225'600'000 + static_cast<std::int64_t>(client) * 1000 + static_cast<std::int64_t>(n) * 86'400'000,
        rounds);
}

// Empties the database of an earlier run: every table of the service, children first.
void empty(const std::string& db) {
    service::Database d(db);
    for (auto t = service::DatabaseMigration::tables().rbegin(); t != service::DatabaseMigration::tables().rend();
         ++t) {
        try {
            d.exec(("DELETE FROM " + *t).c_str());
        } catch (const service::DatabaseError&) {
            // Not made yet: a fresh database.
        }
    }
}

void load(benchmark::State& state, bool postgres) {
    const int processes = static_cast<int>(state.range(0));
    const int rounds = static_cast<int>(state.range(1));
    rt::Trace::setQuiet(true);
    const char* url = std::getenv("TP_BENCH_POSTGRESQL");
    if (postgres && (!url || !*url)) {
        state.SkipWithError("TP_BENCH_POSTGRESQL names no database");
        return;
    }
    tp::testing::TempDir dir;
    const std::string db = postgres ? std::string(url) : dir.file("load.sqlite");
    for (auto _ : state) {
        if (postgres) empty(db);
        std::vector<std::string> codes;
        {
            service::Store store(db);
            for (int c = 0; c < CLIENTS; ++c)
                codes.push_back(store.addPlayer("Load " + std::to_string(c), "2018-01-01", 1).code);
        }
        std::vector<std::unique_ptr<tp::testing::ServiceProcess>> fleet;
        for (int p = 0; p < processes; ++p)
            fleet.push_back(std::make_unique<tp::testing::ServiceProcess>(db, "new", std::vector<std::string>{},
                                                                          dir.file("process" + std::to_string(p))));

        std::atomic<long> stored{0}, failures{0};
        std::vector<std::vector<double>> latencies(CLIENTS);
        const auto begin = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < CLIENTS; ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", fleet[static_cast<std::size_t>(c % processes)]->port());
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                // Ten loopback addresses, so that no process's cap on one address's connections counts.
                client.set_interface("127.0.4." + std::to_string(1 + c % 10));
                for (int n = 0; n < REQUESTS_PER_CLIENT; ++n) {
                    const std::string body =
                        service::LogWriter::json(upload(codes[static_cast<std::size_t>(c)], c, n, rounds)).dump();
                    const auto t0 = std::chrono::steady_clock::now();
                    const auto res = client.Post(service::Service::NEW_LOG, body, "application/json");
                    latencies[static_cast<std::size_t>(c)].push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                    if (!res || res->status != 200) {
                        ++failures;
                        continue;
                    }
                    stored += 2 * rounds;
                }
            });
        }
        for (auto& t : clients) t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        for (auto& proc : fleet) proc->stop();

        std::vector<double> all;
        for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        state.SetIterationTime(seconds);
        state.counters["events_per_s"] = static_cast<double>(stored.load()) / seconds;
        state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
        state.counters["p50_ms"] = all[all.size() / 2];
        state.counters["p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        state.counters["failures"] = static_cast<double>(failures.load());
        const auto report = service::Store(db).report(codes[0]);
        state.counters["client0_events"] =
            report ? static_cast<double>(report->totals[0].presentations + report->totals[1].presentations) : 0;
    }
    if (postgres) empty(db);
}

void BM_SQLiteProcesses(benchmark::State& state) { load(state, false); }
void BM_PostgreSQLProcesses(benchmark::State& state) { load(state, true); }

}  // namespace

// Arguments: processes, rounds per ear in each upload.
#define TP_FLEET(fn)                               \
    BENCHMARK(fn)                                  \
        ->ArgsProduct({{1, 2, 4, 8, 16}, {10, 1}}) \
        ->Iterations(1)                            \
        ->UseManualTime()                          \
        ->Unit(benchmark::kMillisecond)
TP_FLEET(BM_SQLiteProcesses);
TP_FLEET(BM_PostgreSQLProcesses);

BENCHMARK_MAIN();
