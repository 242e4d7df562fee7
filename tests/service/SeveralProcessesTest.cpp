// Several towerpals-service processes on one database, as a clinic network runs them behind
// one name: any of them serves any request, and one killed in the middle of uploads loses
// nothing it answered while the clients' resends to the others store nothing twice.
#include <signal.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/Service.h"
#include "service/Store.h"
#include "testing/ClinicClient.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* OWN_PASSWORD = "a long one, of my own";

// The same browser at another process: its cookies go with it, as they would behind one name.
ClinicClient sameBrowser(const ClinicClient& browser, int port) {
    ClinicClient other(port);
    other.cookies = browser.cookies;
    return other;
}

}  // namespace

class SeveralProcessesTest : public ::testing::TestWithParam<service::Engine> {};

TEST_P(SeveralProcessesTest, aSpecialistSignedInOnOneIsSignedInOnEveryOne) {
    TempDir dir;
    const TestDatabase db(GetParam());
    TP_NEED_DATABASE(db);
    const std::string given = addSpecialist(db, "Dr Ada");
    std::vector<std::unique_ptr<ServiceProcess>> procs;
    for (int i = 0; i < 3; ++i)
        procs.push_back(std::make_unique<ServiceProcess>(db, "old", std::vector<std::string>{},
                                                         dir.file("process" + std::to_string(i))));

    // Signed in on the first; the one-time password is replaced through the second.
    ClinicClient first(procs[0]->port());
    ASSERT_EQ(first.signIn("Dr Ada", given)->status, 303);
    ClinicClient second = sameBrowser(first, procs[1]->port());
    second.get("/clinic/password");
    const auto changed = second.post("/clinic/password", "form=" + second.cookies["tp_clinic_form"] +
                                                             "&password=" + formEscape(OWN_PASSWORD) +
                                                             "&repeat=" + formEscape(OWN_PASSWORD));
    ASSERT_EQ(changed->status, 303);
    // The new session works on every process, the one it replaced on none.
    for (const auto& proc : procs) {
        ClinicClient at = sameBrowser(second, proc->port());
        EXPECT_EQ(at.get("/clinic/players")->status, 200) << proc->port();
        ClinicClient old = sameBrowser(first, proc->port());
        EXPECT_EQ(old.get("/clinic/players")->status, 303) << proc->port();
    }
    // A page's form token is good on another process: signing out on the third ends the
    // session on the first.
    ClinicClient third = sameBrowser(second, procs[2]->port());
    const auto page = third.get("/clinic/players");
    const std::string field = "name=\"form\" value=\"";
    const auto at = page->body.find(field);
    ASSERT_NE(at, std::string::npos);
    const std::string token = page->body.substr(at + field.size(), 64);
    EXPECT_EQ(third.post("/clinic/sign-out", "form=" + token)->status, 303);
    EXPECT_EQ(sameBrowser(second, procs[0]->port()).get("/clinic/players")->status, 303);

    // A wrong password on one makes every other process hold the same address back.
    ClinicClient guesser(procs[0]->port(), "127.0.0.7");
    EXPECT_EQ(guesser.signIn("Dr Ada", "a guess")->status, 401);
    for (std::size_t i = 1; i < procs.size(); ++i) {
        ClinicClient again(procs[i]->port(), "127.0.0.7");
        EXPECT_EQ(again.signIn("Dr Ada", OWN_PASSWORD)->status, 429) << i;
    }
    // The owner, from elsewhere, signs in on any of them.
    ClinicClient owner(procs[2]->port(), "127.0.0.8");
    EXPECT_EQ(owner.signIn("Dr Ada", OWN_PASSWORD)->status, 303);
}

namespace {

constexpr int PROCESSES = 3, CLIENTS = 50, PLAYERS = 10;
constexpr auto RUN = std::chrono::seconds(30), KILL_EVERY = std::chrono::seconds(5);
constexpr auto PACE = std::chrono::milliseconds(20);
constexpr int MAX_TRIES = 400;

// The service processes, one killed with SIGKILL and started again now and then; clients ask
// for the port of a slot, -1 while it is down.
class Fleet {
public:
    Fleet(std::string db, TempDir& dir) : _db(std::move(db)), _dir(dir) {
        for (int i = 0; i < PROCESSES; ++i) start(i);
    }

    int port(int slot) {
        std::lock_guard lock(_mutex);
        return _ports[slot];
    }

    void killAndRestart(int slot) {
        std::unique_ptr<ServiceProcess> dying;
        {
            std::lock_guard lock(_mutex);
            _ports[slot] = -1;
            dying = std::move(_procs[slot]);
        }
        dying->signal(SIGKILL);
        dying.reset();  // reaps it
        start(slot);
    }

    // Each one's exit status after SIGTERM.
    std::vector<int> stop() {
        std::vector<int> codes;
        for (auto& proc : _procs) codes.push_back(proc->stop());
        return codes;
    }

private:
    void start(int slot) {
        auto proc = std::make_unique<ServiceProcess>(
            _db, "new", std::vector<std::string>{},
            _dir.file("process" + std::to_string(slot) + "-" + std::to_string(_started++)));
        std::lock_guard lock(_mutex);
        _ports[slot] = proc->port();
        _procs[slot] = std::move(proc);
    }

    std::string _db;
    TempDir& _dir;
    std::mutex _mutex;
    std::unique_ptr<ServiceProcess> _procs[PROCESSES];
    int _ports[PROCESSES] = {-1, -1, -1};
    int _started = 0;
};

// A client's n-th upload: a session of its own, its two games answered differently.
service::LogSession upload(const std::string& code, int client, int n) {
    const std::int64_t start = JAN_1 + client * DAY_MS + n * 60'000LL;
    return session(code, start, {game("L", 1 + n % 3, start, 3, n % 4), game("R", 2, start + 10'000, 2, n % 3)});
}

std::size_t eventsOf(const service::LogSession& s) {
    std::size_t n = 0;
    for (const auto& g : s.games) n += g.events.size();
    return n;
}

// The report as the command prints it, the player's code left out (the reference database
// gives its players codes of its own).
std::string reportWithoutCode(const std::string& db, const std::string& code) {
    const auto r = runService({"report", code, "--db", db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string out = r.out;
    for (std::size_t at; (at = out.find(code)) != std::string::npos;) out.replace(at, code.size(), "CODE");
    return out;
}

}  // namespace

TEST_P(SeveralProcessesTest, oneKilledEveryFewSecondsDuringUploadsLosesNothingAnsweredAndStoresNothingTwice) {
    TempDir dir;
    const TestDatabase db(GetParam());
    TP_NEED_DATABASE(db);
    std::vector<service::Player> players;
    {
        service::Store store(db);
        for (int i = 0; i < PLAYERS; ++i)
            players.push_back(
                store.addPlayer("Child " + std::to_string(i), "2018-03-0" + std::to_string(1 + i % 9), 0));
    }
    Fleet fleet(db, dir);

    std::mutex answeredMutex;
    std::map<std::string, std::vector<service::LogSession>> answered;  // by code
    std::atomic<long> uploads{0}, resends{0}, storedAnswered{0}, unanswered{0}, wrongAnswers{0};
    const auto until = Clock::now() + RUN;
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c)
        clients.emplace_back([&, c] {
            const std::string& code = players[c % PLAYERS].code;
            for (int n = 0; Clock::now() < until; ++n) {
                const service::LogSession s = upload(code, c, n);
                const std::string body = newLogBody(s);
                bool done = false;
                // As the game does: what was not answered goes again, here to the next process.
                for (int attempt = 0; !done && attempt < MAX_TRIES; ++attempt) {
                    if (attempt > 0) {
                        ++resends;
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    const int port = fleet.port((c + attempt) % PROCESSES);
                    if (port < 0) continue;
                    const auto r = httpPost("http://127.0.0.1:" + std::to_string(port) + service::Service::NEW_LOG,
                                            "application/json", body);
                    if (r.status != 200) continue;
                    const auto answer = nlohmann::json::parse(r.body, nullptr, false);
                    if (answer.is_discarded() || !answer.value("success", false) ||
                        answer.value("receivedEvents", 0u) != eventsOf(s)) {
                        ++wrongAnswers;
                        break;
                    }
                    storedAnswered += answer.value("storedEvents", 0L);
                    done = true;
                }
                if (!done) {
                    ++unanswered;
                    break;
                }
                ++uploads;
                {
                    std::lock_guard lock(answeredMutex);
                    answered[code].push_back(s);
                }
                // A child's rounds are seconds apart; a few hundred children's, milliseconds.
                std::this_thread::sleep_for(PACE);
            }
        });
    int kills = 0;
    for (auto next = Clock::now() + KILL_EVERY; next < until; next += KILL_EVERY) {
        std::this_thread::sleep_until(next);
        fleet.killAndRestart(kills++ % PROCESSES);
    }
    for (auto& t : clients) t.join();
    for (const int code : fleet.stop()) EXPECT_EQ(code, 0);

    long sent = 0;
    for (const auto& [code, sessions] : answered)
        for (const auto& s : sessions) sent += static_cast<long>(eventsOf(s));
    std::cout << uploads << " uploads answered, " << resends << " resends, " << kills << " processes killed; "
              << sent - storedAnswered << " of " << sent
              << " events were stored by a process that died before it answered\n";
    RecordProperty("uploads_answered", static_cast<int>(uploads.load()));
    RecordProperty("resends", static_cast<int>(resends.load()));
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(kills, 5);
    EXPECT_GT(uploads, CLIENTS * 10);
    // Some answers were lost with their process: those uploads were stored by it and found
    // stored by the process that got the resend.
    EXPECT_LE(storedAnswered, sent);

    // Every answered event once: the same report as a database that was given each answered
    // upload once, by one process that nobody killed.
    const std::string reference = dir.file("reference.sqlite");
    service::Store ref(reference);
    std::size_t events = 0;
    for (const auto& p : players) {
        const auto copy = ref.addPlayer(p.name, p.dob, p.level);
        std::vector<service::LogSession> sessions = answered[p.code];
        for (auto& s : sessions) s.code = copy.code;
        ASSERT_TRUE(ref.storeSessions(sessions));
        const auto stored = service::Store(db).report(p.code);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->sessions, sessions.size()) << p.code;
        for (const auto& t : stored->totals) events += static_cast<std::size_t>(t.presentations);
        EXPECT_EQ(reportWithoutCode(db, p.code), reportWithoutCode(reference, copy.code)) << p.code;
    }
    EXPECT_EQ(events, static_cast<std::size_t>(sent));
}

INSTANTIATE_TEST_SUITE_P(Engines, SeveralProcessesTest, storeEngines(), engineName);
