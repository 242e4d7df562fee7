// Training-log uploads from 50 concurrent clients against the reference service on
// loopback: events stored per second and the 99th-percentile request time. Every answer
// comes after the upload is on disk (full sync), so the figures include the flushes.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "LoadSession.h"
#include "runtime/core/Trace.h"
#include "service/LogWriter.h"
#include "service/Service.h"
#include "service/Store.h"

namespace {

constexpr int REQUESTS_PER_CLIENT = 100;
constexpr int ROUNDS_PER_UPLOAD = 10;  // per ear: 20 events a request

enum class Form { Newer, Older, OlderResent };

// One client's upload number `n`: a session of its own, or (re-sent) the same session grown
// by one round, as the older game sends it after every round.
service::LogSession upload(const std::string& code, int client, int n, Form form) {
    const std::int64_t start = 1'767'225'600'000 + static_cast<std::int64_t>(client) * 1000;
    if (form == Form::OlderResent) return loadSession(code, start, n + 1);
    return loadSession(code, start + static_cast<std::int64_t>(n) * 86'400'000, ROUNDS_PER_UPLOAD);
}

void load(benchmark::State& state, Form form) {
    const int CLIENTS = static_cast<int>(state.range(0));
    // 0: every client posts as fast as it is answered; else each posts once per period,
    // as the game does after each round, and the figures show the service at that load.
    const auto period = std::chrono::milliseconds(state.range(1));
    rt::Trace::setQuiet(true);
    const auto dir = std::filesystem::temp_directory_path() / ("tp-service-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        std::filesystem::remove(dir / "load.sqlite");
        service::Store store((dir / "load.sqlite").string());
        std::vector<std::string> codes;
        for (int c = 0; c < CLIENTS; ++c)
            codes.push_back(store.addPlayer("Load " + std::to_string(c), "2018-01-01", 1).code);

        service::ServiceOptions options;
        options.port = 0;
        // Every client comes from loopback, so one address holds them all.
        options.connectionsPerAddress = CLIENTS + 1;
        service::Service service(store, options);
        const int port = service.bind();
        std::thread server([&] { service.run(); });

        // The log file's largest size while the load lasts.
        std::atomic<bool> loading{true};
        std::uintmax_t walPeak = 0;
        std::thread walWatch([&] {
            const auto wal = dir / "load.sqlite-wal";
            while (loading) {
                std::error_code error;
                const auto size = std::filesystem::file_size(wal, error);
                if (!error) walPeak = std::max(walPeak, size);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::atomic<long> stored{0}, received{0}, failures{0};
        std::vector<std::vector<double>> latencies(CLIENTS);
        const auto begin = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < CLIENTS; ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                auto next = std::chrono::steady_clock::now() + period * c / CLIENTS;
                for (int n = 0; n < REQUESTS_PER_CLIENT; ++n) {
                    if (period.count() > 0) {
                        std::this_thread::sleep_until(next);
                        next += period;
                    }
                    const service::LogSession s = upload(codes[static_cast<std::size_t>(c)], c, n, form);
                    const bool newer = form == Form::Newer;
                    const std::string body = newer ? service::LogWriter::json(s).dump()
                                                   : "action=storedata&data=" + httplib::detail::encode_query_param(
                                                                                    service::LogWriter::xml({s}));
                    const auto t0 = std::chrono::steady_clock::now();
                    const auto res = client.Post(newer ? service::Service::NEW_LOG : service::Service::OLD_LOG, body,
                                                 newer ? "application/json" : "application/x-www-form-urlencoded");
                    latencies[static_cast<std::size_t>(c)].push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                    if (!res || res->status != 200) {
                        if (++failures == 1)
                            std::fprintf(stderr, "first failure: %s %d %s\n",
                                         res ? "status" : httplib::to_string(res.error()).c_str(),
                                         res ? res->status : 0, res ? res->body.substr(0, 200).c_str() : "");
                        continue;
                    }
                    received += static_cast<long>(s.games[0].events.size() + s.games[1].events.size());
                    // Events new to the store: the whole upload, or one round per ear when re-sent.
                    stored += form == Form::OlderResent ? 2 : 2 * ROUNDS_PER_UPLOAD;
                }
            });
        }
        for (auto& t : clients) t.join();
        loading = false;
        walWatch.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        service.stop();
        server.join();

        std::vector<double> all;
        for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        const auto report = store.report(codes[0]);
        state.SetIterationTime(seconds);
        state.counters["events_per_s"] = static_cast<double>(stored.load()) / seconds;
        state.counters["events_received_per_s"] = static_cast<double>(received.load()) / seconds;
        state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
        state.counters["p50_ms"] = all[all.size() / 2];
        state.counters["p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        state.counters["wal_peak_MB"] = static_cast<double>(walPeak) / (1 << 20);
        state.counters["failures"] = static_cast<double>(failures.load());
        state.counters["client0_events"] =
            report ? static_cast<double>(report->totals[0].presentations + report->totals[1].presentations) : 0;
    }
    std::filesystem::remove_all(dir);
}

void BM_NewerLogUploads(benchmark::State& state) { load(state, Form::Newer); }
void BM_OlderLogUploads(benchmark::State& state) { load(state, Form::Older); }
void BM_OlderResentSessions(benchmark::State& state) { load(state, Form::OlderResent); }

}  // namespace

// Arguments: clients, period in ms (0 = unpaced). Paced at 100 ms, 50 clients offer 500
// uploads and 10,000 new events a second (re-sent sessions: 1,000 new events).
#define TP_LOAD(fn) \
    BENCHMARK(fn)->Args({50, 0})->Args({50, 100})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
TP_LOAD(BM_NewerLogUploads);
TP_LOAD(BM_OlderLogUploads);
TP_LOAD(BM_OlderResentSessions);

BENCHMARK_MAIN();
