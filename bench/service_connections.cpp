// Thousands of keep-alive clients on loopback at once against the reference service, each
// uploading a session of its own and waiting for the answer before the next: failed
// requests, answered against stored, request times, and the memory an idle connection costs.
// Clients come from many 127.0.0.x addresses so that the per-address cap is not what is
// measured. TP_BENCH_SECONDS sets how long the load lasts (default 60). A second benchmark
// holds a thousand slow connections open while paced honest clients upload.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/Trace.h"
#include "service/LogWriter.h"
#include "service/Service.h"
#include "service/Store.h"
#include "testing/LoopbackSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Client index i belongs to address number i / 40, so at most this many clients of one benchmark
// share a source address.
constexpr int PER_ADDRESS = 40;
// Client i is driven by thread i % 8 for the whole load, so a client's state needs no lock.
constexpr int DRIVERS = 8;

// Reads this process's resident memory from the VmRSS line, in kB: atol skips the blanks after the
// six characters of the label and stops at the unit. Without such a line the answer is 0.
long residentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Raises the soft limit on open files to the hard one. Both ends of every connection are in this
// process, so 5000 clients take about 10,000 descriptors. The limit is read back at the end, so
// the value returned is the one in force even if the change was refused.
rlim_t raiseOpenFiles() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

int connectFrom(int index, int port) {
    const int a = index / PER_ADDRESS;
    const int s = tp::testing::connectFromLoopback(
        "127.1." + std::to_string(1 + a / 250) + "." + std::to_string(1 + a % 250), port);
    if (s < 0) return -1;
    // TCP_NODELAY sends small writes at once instead of holding them for an acknowledgement.
    // O_NONBLOCK lets one driver serve hundreds of sockets: send and recv report EAGAIN rather
    // than wait.
    const int yes = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ::fcntl(s, F_SETFL, O_NONBLOCK);
    return s;
}

// One connection and its current upload. While offset is below out.size() the request is still
// being sent; once they are equal the answer is awaited, gathering in `in`. An empty out means the
// client has finished.
struct Client {
    int socket = -1;
    std::string code;
    int index = 0;
    int sent = 0;
    std::string out, in;
    std::size_t offset = 0;
    Clock::time_point started;
};

std::string request(Client& c) {
    service::LogSession s;
    s.code = c.code;
    // Each client has a range of 100,000 minutes and each upload takes the next minute, so clients
    // sharing a player code do not send the same session time while sent stays below 100,000.
    // Index 1 with sent 2 lies 100,002 minutes after the base. The cast matters: in int the
    // product would overflow.
    s.time = 1'767'225'600'000 + (static_cast<std::int64_t>(c.index) * 100'000 + c.sent) * 60'000;
    service::LogGame g;
    g.gameCode = "towerPals";
    g.ear = "L";
    g.scoreTime = s.time;
    for (int i = 0; i < 4; ++i) {
        service::LogEvent e;
        e.metric = 0.5;
        e.present = "L3_1200ms_noise_cat*";
        // Events start 4 s apart and are answered after 2.5 s, so each response comes before the
        // next event: 0 and 2500, then 4000 and 6500.
        e.presentTime = s.time + i * 4000;
        e.response = "cat*";
        e.responseTime = e.presentTime + 2500;
        e.result = true;
        g.events.push_back(e);
    }
    s.games.push_back(std::move(g));
    const std::string body = service::LogWriter::json(s).dump();
    return std::string("POST ") + service::Service::NEW_LOG +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Each iteration starts a fresh store and service, connects all clients, measures memory while
// they are idle, then lets the drivers upload until the time is up. The service is stopped before
// the store is counted.
void BM_KeepAliveClients(benchmark::State& state) {
    const int CLIENTS = static_cast<int>(state.range(0));
    const char* secondsText = std::getenv("TP_BENCH_SECONDS");
    const auto duration = std::chrono::seconds(secondsText ? std::atoi(secondsText) : 60);
    const rlim_t openFiles = raiseOpenFiles();
    rt::Trace::setQuiet(true);
    // The process id keeps two runs at the same time from using one database.
    const auto dir = std::filesystem::temp_directory_path() / ("tp-conn-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        std::filesystem::remove(dir / "load.sqlite");
        service::Store store((dir / "load.sqlite").string());
        std::vector<std::string> codes;
        // The clients share 64 players in turn: client 70 uploads with code 6.
        for (int c = 0; c < 64; ++c)
            codes.push_back(store.addPlayer("Load " + std::to_string(c), "2018-01-01", 1).code);
        service::ServiceOptions options;
        options.port = 0;
        service::Service service(store, options);
        const int port = service.bind();
        std::thread server([&] { service.run(); });

        // Taken before the client records are made. They live in this process too, so the later
        // difference holds their memory as well as the service's.
        const long before = residentKb();
        std::vector<Client> clients(static_cast<std::size_t>(CLIENTS));
        int connected = 0;
        for (int i = 0; i < CLIENTS; ++i) {
            Client& c = clients[static_cast<std::size_t>(i)];
            c.index = i;
            c.code = codes[static_cast<std::size_t>(i % 64)];
            c.socket = connectFrom(i, port);
            // Adds 0 or 1. A client that could not connect keeps its negative socket and gets no
            // driver.
            connected += c.socket >= 0;
        }
        // Gives the service time to take up the connections before idle memory is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long idle = residentKb();

        std::atomic<long> answered{0}, failed{0};
        // One list per driver, so times are added without a lock; they are merged after the join.
        std::vector<std::vector<double>> latencies(DRIVERS);
        const auto end = Clock::now() + duration;
        std::vector<std::thread> drivers;
        for (int d = 0; d < DRIVERS; ++d)
            drivers.emplace_back([&, d] {
                std::vector<Client*> mine;
                // Driver 3 takes clients 3, 11, 19 and so on.
                for (int i = d; i < CLIENTS; i += DRIVERS)
                    if (clients[static_cast<std::size_t>(i)].socket >= 0)
                        mine.push_back(&clients[static_cast<std::size_t>(i)]);
                std::vector<pollfd> watched(mine.size());
                for (Client* c : mine) {
                    c->out = request(*c);
                    c->started = Clock::now();
                }
                // Past the end no upload starts, and the ones under way are waited for, so that
                // answered and stored can be compared exactly.
                const auto giveUp = end + std::chrono::seconds(30);
                for (;;) {
                    // Clients are removed only here, before the poll list is rebuilt, so mine[i]
                    // and watched[i] mean the same client throughout the pass below.
                    std::erase_if(mine, [](const Client* c) { return c->out.empty() || c->socket < 0; });
                    if (mine.empty() || Clock::now() > giveUp) break;
                    watched.resize(mine.size());
                    // Each client is watched for one direction only. An idle socket is nearly
                    // always writable, so asking for POLLOUT while awaiting an answer would make
                    // poll return at once.
                    for (std::size_t i = 0; i < mine.size(); ++i)
                        watched[i] = {mine[i]->socket,
                                      static_cast<short>(mine[i]->offset < mine[i]->out.size() ? POLLOUT : POLLIN), 0};
                    // The 100 ms limit brings the loop back to the give-up check even when no
                    // socket stirs.
                    if (::poll(watched.data(), watched.size(), 100) <= 0) continue;
                    for (std::size_t i = 0; i < mine.size(); ++i) {
                        Client& c = *mine[i];
                        if (!watched[i].revents) continue;
                        if (c.offset < c.out.size()) {
                            // A send may take only part of the request; offset remembers where to
                            // go on. MSG_NOSIGNAL turns a closed peer into an error instead of a
                            // SIGPIPE that would end the process.
                            const ssize_t n =
                                ::send(c.socket, c.out.data() + c.offset, c.out.size() - c.offset, MSG_NOSIGNAL);
                            if (n > 0)
                                c.offset += static_cast<std::size_t>(n);
                            else if (errno != EAGAIN)
                                ++failed;
                            continue;
                        }
                        char buffer[4096];
                        const ssize_t n = ::recv(c.socket, buffer, sizeof buffer, 0);
                        if (n <= 0) {
                            // Zero means the service closed the connection; EAGAIN only means
                            // nothing has come yet. After a real loss the same request is sent
                            // again from its first byte on a new connection, and started is left
                            // alone, so the time recorded includes the lost attempt.
                            if (n == 0 || errno != EAGAIN) {
                                ++failed;
                                ::close(c.socket);
                                c.socket = connectFrom(c.index, port);
                                c.offset = 0;
                                c.in.clear();
                            }
                            continue;
                        }
                        c.in.append(buffer, static_cast<std::size_t>(n));
                        const auto headerEnd = c.in.find("\r\n\r\n");
                        if (headerEnd == std::string::npos) continue;
                        const auto lengthAt = c.in.find("Content-Length: ");
                        const std::size_t length = std::strtoul(c.in.c_str() + lengthAt + 16, nullptr, 10);
                        // An answer may come in pieces. With the header ending at 100 and a length
                        // of 20, it is complete at 124 bytes, the 4 being the blank line's
                        // characters.
                        if (c.in.size() < headerEnd + 4 + length) continue;
                        // The success mark is looked for only from the end of the header on.
                        if (c.in.compare(0, 12, "HTTP/1.1 200") == 0 &&
                            c.in.find("\"success\":true", headerEnd) != std::string::npos) {
                            ++answered;
                            latencies[static_cast<std::size_t>(d)].push_back(
                                std::chrono::duration<double, std::milli>(Clock::now() - c.started).count());
                        } else if (++failed == 1) {
                            std::fprintf(stderr, "first failure: %s\n", c.in.substr(0, 300).c_str());
                        }
                        c.in.clear();
                        c.offset = 0;
                        // Counts refused uploads too, so the next session gets a new time either
                        // way.
                        ++c.sent;
                        c.out = Clock::now() < end ? request(c) : std::string();
                        // Set after the request is built, which keeps the JSON work out of the
                        // request time.
                        c.started = Clock::now();
                    }
                }
            });
        for (auto& t : drivers) t.join();
        for (Client& c : clients)
            if (c.socket >= 0) ::close(c.socket);
        // run() uses the service by reference, so its thread must be joined before the service
        // goes out of scope.
        service.stop();
        server.join();

        std::size_t stored = 0;
        for (const auto& code : codes) stored += store.report(code)->sessions;
        std::vector<double> all;
        for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        const double seconds = std::chrono::duration<double>(duration).count();
        state.SetIterationTime(seconds);
        state.counters["open_file_limit"] = static_cast<double>(openFiles);
        state.counters["connected"] = connected;
        state.counters["failed"] = static_cast<double>(failed.load());
        state.counters["answered"] = static_cast<double>(answered.load());
        // Zero when the counts agree, positive when more was stored than answered. Both are made
        // double first, since an unsigned difference could not go below zero.
        state.counters["stored_minus_answered"] = static_cast<double>(stored) - static_cast<double>(answered.load());
        state.counters["requests_per_s"] = static_cast<double>(answered.load()) / seconds;
        state.counters["p50_ms"] = all.empty() ? 0 : all[all.size() / 2];
        // With 200 sorted times this is entry 198, and the median above is entry 100.
        state.counters["p99_ms"] = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
        state.counters["idle_kB_per_conn"] = connected ? static_cast<double>(idle - before) / connected : 0;
    }
    std::filesystem::remove_all(dir);
}

// Slow connections that send a header line every two seconds and never finish, while paced
// honest clients upload: the honest request times, and how many slow ones the deadline cut.
void BM_SlowConnections(benchmark::State& state) {
    const int SLOW = static_cast<int>(state.range(0));
    constexpr int HONEST = 20;
    const auto duration = std::chrono::seconds(15);  // past the ten-second request deadline
    raiseOpenFiles();
    rt::Trace::setQuiet(true);
    const auto dir = std::filesystem::temp_directory_path() / ("tp-slow-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        std::filesystem::remove(dir / "load.sqlite");
        service::Store store((dir / "load.sqlite").string());
        std::vector<std::string> codes;
        for (int c = 0; c < HONEST; ++c)
            codes.push_back(store.addPlayer("H " + std::to_string(c), "2018-01-01", 1).code);
        service::ServiceOptions options;
        options.port = 0;
        service::Service service(store, options);
        const int port = service.bind();
        std::thread server([&] { service.run(); });

        std::vector<int> slow;
        for (int i = 0; i < SLOW; ++i) {
            const int s = connectFrom(HONEST * PER_ADDRESS + i, port);
            // The blank line that would end the header is left out.
            const std::string start = "POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            if (s >= 0) (void)!::send(s, start.data(), start.size(), MSG_NOSIGNAL);
            // Failed connections are kept as negative values, which the later loops pass over.
            slow.push_back(s);
        }
        std::atomic<bool> done{false};
        std::thread dribbler([&] {
            for (int n = 0; !done; ++n) {
                const std::string line = "X-Slow-" + std::to_string(n) + ": 1\r\n";
                for (int s : slow)
                    if (s >= 0) (void)!::send(s, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                // The two seconds are slept in 100 ms slices so that the thread notices done
                // quickly.
                for (int t = 0; t < 20 && !done; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        std::atomic<long> failed{0};
        std::vector<std::vector<double>> latencies(HONEST);
        const auto end = Clock::now() + duration;
        std::vector<std::thread> honest;
        for (int h = 0; h < HONEST; ++h)
            honest.emplace_back([&, h] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                Client c;
                c.code = codes[static_cast<std::size_t>(h)];
                c.index = h;
                // The schedule is fixed at one upload per 50 ms, at most about 300 per client.
                // After a slow answer the late uploads follow without a pause until the client has
                // caught up.
                for (auto next = Clock::now(); Clock::now() < end; next += std::chrono::milliseconds(50)) {
                    std::this_thread::sleep_until(next);
                    const std::string whole = request(c);
                    // httplib writes its own header, so only the body of the raw request is used.
                    const std::string body = whole.substr(whole.find("\r\n\r\n") + 4);
                    const auto t0 = Clock::now();
                    const auto r = client.Post(service::Service::NEW_LOG, body, "application/json");
                    // Failed requests are timed as well and count in honest_requests.
                    latencies[static_cast<std::size_t>(h)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    if (!r || r->status != 200) ++failed;
                    ++c.sent;
                }
            });
        for (auto& t : honest) t.join();
        done = true;
        // The dribbler must be finished before the sockets it writes to are closed below.
        dribbler.join();
        int cut = 0;
        for (int s : slow) {
            if (s < 0) continue;
            char buffer[512];
            const ssize_t n = ::recv(s, buffer, sizeof buffer, MSG_DONTWAIT);
            // A closed connection reads as 0 and a reset one as an error; one still open with
            // nothing to read gives EAGAIN and is not counted.
            cut += n == 0 || (n < 0 && errno != EAGAIN);
            ::close(s);
        }
        service.stop();
        server.join();
        std::vector<double> all;
        for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        state.SetIterationTime(std::chrono::duration<double>(duration).count());
        state.counters["slow_cut"] = cut;
        state.counters["honest_requests"] = static_cast<double>(all.size());
        state.counters["honest_failed"] = static_cast<double>(failed.load());
        state.counters["honest_p50_ms"] = all.empty() ? 0 : all[all.size() / 2];
        state.counters["honest_p99_ms"] = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

// One iteration, because the benchmark sets its own length and reports it as manual time.
BENCHMARK(BM_SlowConnections)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
// 5000 clients make 125 source addresses and 625 clients per driver.
BENCHMARK(BM_KeepAliveClients)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
