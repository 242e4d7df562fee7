// The whole road of the training log against the real towerpals-service, in both
// generations: sign-in, progress, a session uploaded, then a client process killed at
// random moments and started again, until the service's report shows every event once.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/server/ServerConnection.h"
#include "platform/server/ServerHelper.h"
#include "platform/session/SessionManager.h"
#include "platform/session/ShellRecorder.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/storage/SharedStorage.h"
#include "testing/LoopbackServer.h"
#include "testing/ProcessArgs.h"
#include "testing/ServiceHarness.h"

// Plays training rounds against a live service process and compares the service's own report with
// totals worked out locally from a fixed rule of right and wrong answers. One binary takes two
// roles: run normally, it is the parent that starts the service, signs a player in and spawns a
// copy of itself; when the copy finds a data folder in its environment, it registers one extra
// test and acts as the client. The parent kills that copy repeatedly, and only the client's
// folder, with its log and journal, carries progress from one life to the next. A separate test
// uploads a long offline queue in one go.
extern char** environ;

using platform::DataManager;
using platform::ServerConnection;

namespace {

constexpr int CHILD_ROUNDS = 60;

// The label is unique per round, for example "L2_1007ms_noise_cat*" for round 7, which is what
// lets stored() recognise a round. The L2 prefix keeps these apart from the L1 labels the parent
// plays.
std::string labelOf(int round) { return "L2_" + std::to_string(1000 + round) + "ms_noise_cat*"; }
// Right or wrong depends only on ear and round, so a round replayed in another process gets the
// same result and the parent can compute the expected totals without talking to the client. Of
// rounds 0 to 4, the left ear is right in 1, 2 and 4, the right ear in 0, 2 and 4.
bool rightFor(const std::string& ear, int round) { return ear == "L" ? round % 3 != 0 : round % 2 == 0; }

// Changes two fields of the current settings and keeps the rest. Each caller does this before it
// constructs a DataManager.
void useSettings(const std::string& serviceUrl, const std::string& dataDir) {
    rt::Settings s = rt::Settings::current();
    s.serviceUrl = serviceUrl;
    s.dataDir = dataDir;
    rt::Settings::setCurrent(s);
}

bool pollShared(const std::function<bool()>& done, int limitMs = 20000) {
    return tp::testing::pollUntil(rt::HttpClient::shared(), done, limitMs);
}

// Starts from the older generation and lets the check's reply set the flag. Waiting until nothing
// is pending matters, because code that follows depends on which generation was chosen.
void apiCheck() {
    ServerConnection::usingNewApi = false;
    ServerConnection::create()->apiCheck();
    pollShared([] { return rt::HttpClient::shared().pending() == 0; });
}

// ---- the client process ----
//
// It plays CHILD_ROUNDS rounds of one session, uploading after each. A journal line
// "start K" is written (and synced) before round K is presented. After a kill the next
// run continues: rounds before the last one started are done, and of that round only the
// ears whose answer the stored log does not hold are played again.

std::vector<int> journal(const std::string& path) {
    // A journal that does not exist yet reads as empty text, so the first run gets an empty list.
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> started;
    std::istringstream lines(all);
    std::string line;
    // A last line without its newline sets eof and is ignored. Otherwise "start 12" cut to "start
    // 1" would be taken for round 1.
    while (std::getline(lines, line))
        if (!lines.eof() && line.rfind("start ", 0) == 0) started.push_back(std::atoi(line.c_str() + 6));
    return started;
}

// Appends, so the lines of earlier lives stay. The flush hands the line to the kernel, where it
// survives a SIGKILL of this process; fsync then waits for the file itself to be written out.
void appendJournal(const std::string& path, int round) {
    const std::string line = "start " + std::to_string(round) + "\n";
    FILE* f = std::fopen(path.c_str(), "a");
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
}

// Searches every session in the log, not just the newest, since each life of the client starts a
// session of its own. The match is on ear and presentation label.
bool stored(const DataManager& log, const std::string& ear, int round) {
    for (const auto& s : log.sessions())
        for (const auto& g : s->games)
            if (g->ear == ear)
                for (const auto& e : g->events)
                    if (e.present == labelOf(round)) return true;
    return false;
}

// Gives the network four short polls and does not wait for the reply, so a kill can land while a
// request is still under way.
void uploadRound(DataManager& log) {
    log.sendDataToServer({}, true);
    for (int i = 0; i < 4; ++i) rt::HttpClient::shared().poll(5);
}

// One life of the client. It takes folder, address and player code from the environment, and all
// three must be set, because a std::string cannot be built from a null getenv result.
class ClientRun : public ::testing::Test {
public:
    void TestBody() override {
        rt::Trace::setQuiet(true);
        const std::string dir = std::getenv("TP_LOG_CHILD_DIR");
        const std::string code = std::getenv("TP_LOG_CHILD_CODE");
        const std::string journalPath = dir + "/journal";
        useSettings(std::getenv("TP_LOG_CHILD_URL"), dir);
        apiCheck();
        DataManager log;

        // Say the journal ends in "start 12". If the log holds the left ear's round 12 but not the
        // right's, only "R" is replayed and play goes on at 13; if it holds both, nothing is
        // replayed and play also goes on at 13. This is worked out before startSession, so it
        // looks only at what earlier lives left behind.
        const std::vector<int> started = journal(journalPath);
        int next = started.empty() ? 0 : started.back();
        std::vector<std::string> replay;
        if (!started.empty())
            for (const char* ear : {"L", "R"})
                if (!stored(log, ear, next)) replay.push_back(ear);
        if (!started.empty() && replay.empty()) ++next;

        log.startSession(code);
        log.startGame("towerPals", "L");
        log.startGame("towerPals", "R");
        for (const auto& ear : replay) {
            log.present(ear, labelOf(next), 0.5);
            log.respond(ear, "cat*", rightFor(ear, next));
        }
        if (!replay.empty()) ++next;
        for (int round = next; round < CHILD_ROUNDS; ++round) {
            // Journalling after the presentation would open a gap: a kill in between could leave
            // the round in the log but not in the journal, and the next run would play it a second
            // time.
            appendJournal(journalPath, round);
            log.present("L", labelOf(round), 0.5);
            log.present("R", labelOf(round), 0.5);
            // Holds the round open between presentation and answer, so that many kills fall there.
            // It also sets the pace: 60 rounds need at least 2.4 seconds of sleep, while a life of
            // 300 ms has room for about seven.
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            log.respond("L", "cat*", rightFor("L", round));
            log.respond("R", "cat*", rightFor("R", round));
            uploadRound(log);
        }
        appendJournal(journalPath, CHILD_ROUNDS);
        log.stopGame("L");
        log.stopGame("R");
        log.stopSession();
        // Sessions still in the log after a finished upload are sent again, up to 20 times. A
        // failed assertion here makes the process exit non-zero, which the parent checks.
        for (int attempt = 0; attempt < 20 && !log.sessions().empty(); ++attempt) {
            log.sendDataToServer({}, true);
            ASSERT_TRUE(pollShared([&] { return log.uploadsInFlight() == 0; }));
        }
        ASSERT_TRUE(log.sessions().empty());
    }
};

// The initialiser runs before main, and so before RUN_ALL_TESTS, as GoogleTest requires of
// RegisterTest. Without the variable nothing is registered, so an ordinary run never lists the
// client as a test. The names must match the filter in spawnClient.
[[maybe_unused]] const bool clientRegistered = [] {
    if (!std::getenv("TP_LOG_CHILD_DIR")) return false;
    ::testing::RegisterTest("LogClientProcess", "Run", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new ClientRun; });
    return true;
}();

// Starts this test binary as the client process.
pid_t spawnClient(const std::string& dir, const std::string& url, const std::string& code) {
    std::vector<std::string> env;
    // The child gets a copy of the environment plus three variables. The parent's own environment
    // stays unchanged, so it does not turn into a client itself.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("TP_LOG_CHILD_DIR=" + dir);
    env.push_back("TP_LOG_CHILD_URL=" + url);
    env.push_back("TP_LOG_CHILD_CODE=" + code);
    // The filter leaves the child only the client test, so it cannot run the parent's tests and
    // spawn further copies.
    std::vector<std::string> args{"/proc/self/exe", "--gtest_filter=LogClientProcess.Run"};
    auto argv = tp::testing::processArgs(args);
    auto envp = tp::testing::processArgs(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output is appended, so the messages of all lives end up in the same two files.
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The presentations and correct answers per ear in the service's report.
struct EarTotals {
    // Starting at -1 tells an ear missing from the report apart from one reported with zero.
    long leftPresented = -1, leftCorrect = -1, rightPresented = -1, rightCorrect = -1;
};

EarTotals reportTotals(const std::string& db, const std::string& code) {
    const auto r = tp::testing::runService({"report", code, "--db", db});
    EarTotals t;
    std::istringstream lines(r.out);
    std::string line;
    bool inTotals = false;
    while (std::getline(lines, line)) {
        // Only rows between this heading and the next blank line count. The heading itself falls
        // through to the parser below and is dropped there, as "presentations" is not a number;
        // column titles are dropped the same way.
        if (line.rfind("All presentations", 0) == 0) inTotals = true;
        if (!inTotals) continue;
        if (line.empty()) break;
        std::istringstream words(line);
        std::string ear;
        long presented = 0, correct = 0;
        if (!(words >> ear >> presented >> correct)) continue;
        if (ear == "L") t.leftPresented = presented, t.leftCorrect = correct;
        if (ear == "R") t.rightPresented = presented, t.rightCorrect = correct;
    }
    return t;
}

// Adds up the bools. For 5 rounds both ears give 3; for 60 rounds the left gives 40 and the right
// 30.
long correctOf(const std::string& ear, int rounds) {
    long n = 0;
    for (int i = 0; i < rounds; ++i) n += rightFor(ear, i);
    return n;
}

class LogEndToEnd : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        rt::Trace::setQuiet(true);
        _saved = rt::Settings::current();
        code = tp::testing::addPlayer(db, "Mia Example", "2019-05-02", 1);
        service = std::make_unique<tp::testing::ServiceProcess>(db, GetParam());
        useSettings("http://127.0.0.1:" + std::to_string(service->port()), dir.file(""));
        apiCheck();
        // Without this, a failed detection could let both parameters test the same generation
        // unnoticed.
        ASSERT_EQ(ServerConnection::usingNewApi, std::string(GetParam()) == "new");
    }
    // The flag, settings and trace mode are shared by the whole process, so later tests would
    // inherit them.
    void TearDown() override {
        ServerConnection::usingNewApi = false;
        rt::Settings::setCurrent(_saved);
        rt::Trace::setQuiet(false);
    }

    // Member order matters: db is initialised from dir, and since destruction runs in reverse, the
    // service object goes before the folder holding its database.
    tp::testing::TempDir dir;
    std::string db = dir.file("service.sqlite");
    std::string code;
    std::unique_ptr<tp::testing::ServiceProcess> service;
    rt::Settings _saved;
};

std::string apiName(const ::testing::TestParamInfo<const char*>& info) { return info.param; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothGenerations, LogEndToEnd, ::testing::Values("old", "new"), apiName);

TEST_P(LogEndToEnd, EveryEventReachesTheServiceOnceThroughKillsAndRestarts) {
    using platform::DataBaseManager;
    using platform::UserManager;
    tp::testing::ShellRecorder shell;
    DataBaseManager::init("towerPals");
    // Both generations can run in one process, so singletons left from the previous run are
    // cleared before signing in.
    UserManager::releaseInstance();
    platform::ServerHelper::instance().reset();
    shell.log = std::make_shared<DataManager>();

    // Sign in a new player.
    auto player = std::make_shared<platform::UserData>();
    player->setCode(code);
    platform::ServerHelper::instance().sendCode(player);
    // An error popup ends the wait as well, so a refused sign-in fails at the next line instead of
    // using up the time limit.
    ASSERT_TRUE(pollShared([&] { return !shell.scenes.empty() || shell.currentKind() == "error"; }));
    ASSERT_EQ(shell.scenes, std::vector<int>{platform::ShellScreens::SCENE_HEADPHONE});
    EXPECT_EQ(player->name(), "Mia Example");
    EXPECT_EQ(player->level(), 1);

    // The game frame opens; one level of five rounds is played and its progress uploaded.
    DataBaseManager::setUserCode(code);
    platform::SessionManager::instance().checkSession(player);
    DataManager& log = *shell.log;
    ASSERT_TRUE(log.session());
    log.startGame("towerPals", "L");
    log.startGame("towerPals", "R");
    for (int i = 0; i < 5; ++i) {
        log.present("L", "L1_" + std::to_string(500 + i) + "ms_noise_dog*", 0.25);
        log.present("R", "L1_" + std::to_string(500 + i) + "ms_name_cow*", 0.25);
        log.respond("L", "dog*", rightFor("L", i));
        // The result is passed in from rightFor rather than derived from the labels; the right ear
        // hears "cow*" and is still marked right in even rounds.
        log.respond("R", "dog*", rightFor("R", i));
        log.sendDataToServer({}, true);
    }
    log.score("L", 80);
    log.score("R", 60);
    log.stopGame("L");
    log.stopGame("R");
    platform::ServerHelper::instance().sendData(code, 2, 350, std::nullopt, "", "");
    ASSERT_TRUE(pollShared([&] { return shell.nextLevels > 0 || shell.currentKind() == "ok"; }));
    EXPECT_EQ(shell.nextLevels, 1);
    EXPECT_EQ(player->level(), 2);
    log.stopSession();
    log.sendDataToServer({}, true);
    ASSERT_TRUE(pollShared([&] { return log.uploadsInFlight() == 0; }));
    EXPECT_TRUE(log.sessions().empty());
    EarTotals t = reportTotals(db, code);
    EXPECT_EQ(t.leftPresented, 5);
    EXPECT_EQ(t.rightPresented, 5);
    EXPECT_EQ(t.leftCorrect, correctOf("L", 5));
    // The parent lets go of its log here; the client below keeps a separate one in its own folder.
    shell.log.reset();
    DataBaseManager::close();
    UserManager::releaseInstance();

    // A second session in a client process killed at random moments.
    const std::string clientDir = dir.file("client");
    // The folder must exist before the spawn, which opens the output files in it. It is kept
    // between runs so that each can continue from the last.
    std::filesystem::create_directories(clientDir);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Eight lives this short cannot finish the rounds, so every run until the last is cut off.
    std::uniform_int_distribution<int> lifetime(30, 300);
    int kills = 0;
    int exitCode = -1;
    for (int run = 0; run < 40 && exitCode != 0; ++run) {
        const pid_t pid = spawnClient(clientDir, rt::Settings::current().serviceUrl, code);
        ASSERT_GT(pid, 0);
        // The first eight runs get a random short life. Later ones get 60 seconds to finish, and
        // the loop ends at the first clean exit.
        const bool killThisRun = kills < 8;
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(killThisRun ? lifetime(random) : 60'000);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (done == 0) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so it has fully ended before the next one opens the same log
            // and journal.
            waitpid(pid, &status, 0);
            ++kills;
            continue;
        }
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ASSERT_EQ(exitCode, 0) << "the client failed; see " << clientDir << "/out";
    }
    EXPECT_GE(kills, 8);
    ASSERT_EQ(exitCode, 0);

    t = reportTotals(db, code);
    // 65 presentations per ear, with 3 + 40 = 43 correct on the left and 3 + 30 = 33 on the right.
    // A lost event makes a count too small, a repeated one too large.
    EXPECT_EQ(t.leftPresented, 5 + CHILD_ROUNDS);
    EXPECT_EQ(t.rightPresented, 5 + CHILD_ROUNDS);
    EXPECT_EQ(t.leftCorrect, correctOf("L", 5) + correctOf("L", CHILD_ROUNDS));
    EXPECT_EQ(t.rightCorrect, correctOf("R", 5) + correctOf("R", CHILD_ROUNDS));
}

TEST(LogEndToEndQueue, FifteenDaysOfflineGoUpInRequestsTheOlderServiceAccepts) {
    rt::Trace::setQuiet(true);
    const rt::Settings saved = rt::Settings::current();
    tp::testing::TempDir dir;
    const std::string db = dir.file("service.sqlite");
    const std::string code = tp::testing::addPlayer(db, "Noa Example", "2018-07-15");
    // The access log is needed for counting requests at the end.
    tp::testing::ServiceProcess service(db, "old", {"--access-log"});
    useSettings("http://127.0.0.1:" + std::to_string(service.port()), dir.path());
    ServerConnection::usingNewApi = false;
    tp::testing::ShellRecorder shell;

    constexpr int DAYS = 15, LEVELS = 3, ROUNDS = 60;
    // What fifteen days of play without a network leave in the log's storage.
    rt::Clock::useVirtual(0, rt::DateTime{1'767'268'800'000});
    {
        rt::Value queue = rt::Value::list();
        for (int day = 0; day < DAYS; ++day) {
            // Each day starts 86,400,000 ms after the one before. Play moves the clock by 3 x 60 x
            // 4 seconds, or 12 minutes, so days never overlap.
            rt::Clock::setVirtualDate(rt::DateTime{1'767'268'800'000 + day * 86'400'000LL});
            platform::Session session(code);
            for (int level = 1; level <= LEVELS; ++level) {
                session.startGame("towerPals", "L");
                session.startGame("towerPals", "R");
                for (int i = 0; i < ROUNDS; ++i) {
                    const std::string label =
                        "L" + std::to_string(level) + "_" + std::to_string(1000 + i) + "ms_noise_cat*";
                    session.present("L", label, 0.5);
                    session.present("R", label, 0.5);
                    rt::Clock::advance(4000);
                    session.respond("L", "cat*", rightFor("L", i));
                    session.respond("R", "cat*", rightFor("R", i));
                }
                session.stopGame("L");
                session.stopGame("R");
            }
            // The sessions are stored as one list under a single key, and the storage is flushed
            // and closed before the DataManager below reads it.
            queue.push(session.exportToObject());
        }
        auto storage = rt::SharedStorage::open(DataManager::STORAGE_NAME);
        storage->set(DataManager::KEY_SESSIONS, queue);
        ASSERT_TRUE(storage->flush());
    }
    rt::Clock::useReal();

    shell.log = std::make_shared<DataManager>();  // the next start, back online
    ASSERT_EQ(shell.log->sessions().size(), static_cast<std::size_t>(DAYS));
    shell.log->sendDataToServer({}, false);
    ASSERT_TRUE(pollShared([&] { return shell.log->uploadsInFlight() == 0; }, 60'000));
    EXPECT_TRUE(shell.log->sessions().empty());
    EXPECT_EQ(shell.currentKind(), "none");

    // 15 x 3 x 60 gives 2700 presentations per ear, of which 45 x 40 = 1800 are correct on the
    // left and 45 x 30 = 1350 on the right.
    const EarTotals t = reportTotals(db, code);
    EXPECT_EQ(t.leftPresented, DAYS * LEVELS * ROUNDS);
    EXPECT_EQ(t.rightPresented, DAYS * LEVELS * ROUNDS);
    EXPECT_EQ(t.leftCorrect, DAYS * LEVELS * correctOf("L", ROUNDS));
    EXPECT_EQ(t.rightCorrect, DAYS * LEVELS * correctOf("R", ROUNDS));
    // It took several requests, all accepted.
    shell.log.reset();
    // The service is stopped before its error output is read, so the requests can be counted from
    // a finished log.
    service.stop();
    const std::string trace = service.errors();
    std::size_t accepted = 0;
    for (std::size_t at = trace.find("POST /api.php 200"); at != std::string::npos;
         at = trace.find("POST /api.php 200", at + 1))
        ++accepted;
    EXPECT_GT(accepted, 2u);
    // 413 is HTTP's answer to a body that is too large, so its absence shows that the queue was
    // split into small enough requests.
    EXPECT_EQ(trace.find("POST /api.php 413"), std::string::npos);
    rt::Settings::setCurrent(saved);
    rt::Trace::setQuiet(false);
}
