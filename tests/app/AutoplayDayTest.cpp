// Whole days of play by the automatic child, headless on a virtual clock, against the real
// reference service on a free loopback port.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sndfile.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/Json.h"
#include "runtime/sound/Sound.h"
#include "testing/Files.h"
#include "testing/HeadlessShell.h"
#include "testing/ProcessArgs.h"
#include "testing/ServiceHarness.h"
#include "testing/TempDir.h"

extern char** environ;

namespace {

// The end of a run's trace, to show why a run did not end well.
std::string tail(const std::string& err) { return err.size() > 4000 ? err.substr(err.size() - 4000) : err; }

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

struct Tally {
    long leftCorrect = -1, leftPresented = -1, rightCorrect = -1, rightPresented = -1;
    bool operator==(const Tally&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tally& t) {
    return os << "L " << t.leftCorrect << "/" << t.leftPresented << " R " << t.rightCorrect << "/" << t.rightPresented;
}

struct GameRun {
    int exitCode = -1;
    bool killed = false;
    std::string out, err;
};

class AutoplayDay : public ::testing::Test {
protected:
    void SetUp() override {
        db = dir.file("service.sqlite");
        code = tp::testing::addPlayer(db, "Auto Kid", "2018-03-01");
        service = std::make_unique<tp::testing::ServiceProcess>(db);
    }

    // Runs the game; with `killAtRound` it is killed with SIGKILL once it has ended that many
    // rounds, `killDelay` later (a moment anywhere in the next round).
    // `watch`, when given, hears the number of rounds ended so far while the game runs;
    // `stopWhen`, when given, reads the trace so far and asks for a polite stop.
    GameRun play(double accuracy, int seed, int killAtRound = 0, std::chrono::milliseconds killDelay = {},
                 std::vector<std::string> extra = {}, const std::function<void(int)>& watch = {},
                 const std::function<bool(const std::string&)>& stopWhen = {}) {
        const std::string out = dir.file("out" + std::to_string(runs)), err = dir.file("err" + std::to_string(runs));
        ++runs;
        std::vector<std::string> args = wrapper;
        args.insert(args.end(),
                    {TP_TOWERPALS_BINARY, "--headless", "--autoplay", "--code=" + code,
                     "--autoplay-accuracy=" + std::to_string(accuracy), "--seed=" + std::to_string(seed),
                     "--service-url=http://127.0.0.1:" + std::to_string(port()), "--data-dir=" + dir.file("data"),
                     "--config-dir=" + dir.file("data"), "--state-dir=" + dir.file("data")});
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "TZ=UTC"};
        for (char** e = environ; *e; ++e)
            if (!std::string(*e).starts_with("SDL_") && !std::string(*e).starts_with("TZ=")) env.emplace_back(*e);
        // A preloaded clock comes before a sanitizer's runtime; that is fine for them both.
        if (!wrapper.empty()) {
            auto asan =
                std::find_if(env.begin(), env.end(), [](const auto& e) { return e.starts_with("ASAN_OPTIONS="); });
            if (asan == env.end())
                env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
            else
                *asan += ":verify_asan_link_order=0";
            // Only the wall clock is moved; the steady one, read all the time, stays cheap.
            env.emplace_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
        }
        auto cargs = tp::testing::processArgs(args);
        auto cenv = tp::testing::processArgs(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data());
        posix_spawn_file_actions_destroy(&actions);
        GameRun r;
        if (rc != 0) return r;
        int status = 0;
        bool reaped = false;
        if (killAtRound > 0 || watch || stopWhen) {
            for (;;) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    reaped = true;
                    break;
                }
                const std::string trace = tp::testing::fileBytes(err);
                if (stopWhen && stopWhen(trace)) {
                    ::kill(pid, SIGTERM);
                    break;
                }
                const int ended = countOf(trace, "round over, left");
                if (watch) watch(ended);
                if (killAtRound > 0 && ended >= killAtRound) {
                    std::this_thread::sleep_for(killDelay);
                    r.killed = ::kill(pid, SIGKILL) == 0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        if (!reaped) waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = tp::testing::fileBytes(out);
        r.err = tp::testing::fileBytes(err);
        return r;
    }

    int port() const { return ownPort > 0 ? ownPort : service->port(); }

    // Plays a day with the pack, recording it and the log, and checks what each ear heard.
    void checkDay(const std::string& pack, int seed);

    // The service on a port of our choosing, so that it can come back where it was.
    pid_t serveOn(int p) {
        std::vector<std::string> args{TP_SERVICE_BINARY, "serve", "--port", std::to_string(p), "--db", db};
        auto cargs = tp::testing::processArgs(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 200 && tp::testing::httpGet("http://127.0.0.1:" + std::to_string(p) + "/").status == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid;
    }
    static void stopService(pid_t pid) {
        ::kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }

    // The closing line of a run: levels, rounds and the ears' tallies.
    static bool parseLine(const std::string& out, int& levels, int& rounds, Tally& t, std::string& uploads) {
        static const std::regex line(
            R"(^autoplay: levels=(\d+) rounds=(\d+) left=(\d+)/(\d+) right=(\d+)/(\d+) uploads=(ok|failed)$)");
        std::smatch m;
        std::istringstream in(out);
        std::string l, last;
        while (std::getline(in, l))
            if (!l.empty()) last = l;
        if (!std::regex_match(last, m, line)) return false;
        levels = std::stoi(m[1]);
        rounds = std::stoi(m[2]);
        t = {std::stol(m[3]), std::stol(m[4]), std::stol(m[5]), std::stol(m[6])};
        uploads = m[7];
        return true;
    }

    // The service's report for the player: all presentations per ear, and the last level.
    Tally reported(int& lastLevel) {
        const auto r = tp::testing::runService({"report", code, "--db", db});
        Tally t;
        const auto all = r.out.find("All presentations");
        std::istringstream in(r.out.substr(all == std::string::npos ? 0 : all));
        static const std::regex row(R"(^\s+(L|R)\s+(\d+)\s+(\d+)\s)");
        std::string l;
        while (std::getline(in, l)) {
            std::smatch m;
            if (!std::regex_search(l, m, row)) {
                if (t.leftPresented >= 0 && t.rightPresented >= 0) break;
                continue;
            }
            (m[1] == "L" ? t.leftPresented : t.rightPresented) = std::stol(m[2]);
            (m[1] == "L" ? t.leftCorrect : t.rightCorrect) = std::stol(m[3]);
        }
        std::smatch m;
        static const std::regex level(R"(Last level completed: (-?\d+))");
        lastLevel = std::regex_search(r.out, m, level) ? std::stoi(m[1]) : -99;
        return t;
    }

    // Events the service holds more than once (same session, ear and presentation time).
    long duplicateEvents() {
        sqlite3* handle = nullptr;
        long n = -1;
        if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(handle,
                               "SELECT count(*) FROM (SELECT count(*) AS c FROM events "
                               "GROUP BY session_id, ear, present_ms, present HAVING c > 1)",
                               -1, &st, nullptr);
            if (st && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(handle);
        return n;
    }

    tp::testing::TempDir dir;
    std::string db, code;
    std::unique_ptr<tp::testing::ServiceProcess> service;
    int runs = 0;
    int ownPort = 0;
    // A program that runs the game, put in front of its command line.
    std::vector<std::string> wrapper;
};

}  // namespace

TEST_F(AutoplayDay, ADayAtUsualAccuracyReachesTheServiceEventByEvent) {
    const std::string shots = std::string(TP_BINARY_DIR) + "/snapshots";
    const GameRun r = play(0.85, 5, 0, {}, {"--autoplay-snapshots=" + shots, "--audio-out=" + dir.file("day.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    int levels = 0, rounds = 0;
    Tally line;
    std::string uploads;
    ASSERT_TRUE(parseLine(r.out, levels, rounds, line, uploads)) << r.out;
    EXPECT_EQ(uploads, "ok");
    EXPECT_GE(levels, 2) << "the tutorial and at least one level";
    EXPECT_GT(rounds, 50);
    EXPECT_EQ(line.leftPresented, rounds);
    EXPECT_EQ(line.rightPresented, rounds);
    // Near the accuracy: each ear of a round is right when its one pick is.
    EXPECT_NEAR(static_cast<double>(line.leftCorrect + line.rightCorrect) / (2.0 * rounds), 0.85, 0.08);

    int lastLevel = -99;
    EXPECT_EQ(reported(lastLevel), line);
    EXPECT_EQ(lastLevel, levels - 1) << "the tutorial is level 0";
    EXPECT_NE(r.err.find("the day's play is over"), std::string::npos);
    EXPECT_EQ(duplicateEvents(), 0);

    // One trace line per sound started: side, symbol and the mixer frame, which lies within
    // the mixed output (16-bit stereo) of the whole day.
    static const std::regex started(R"(SoundObject::begin side=([LR]) symbol=(animal\w+) frame=(\d+))");
    const std::uint64_t mixedFrames = (std::filesystem::file_size(dir.file("day.wav")) - 44) / 4;
    EXPECT_GT(mixedFrames, 44100u * 60 * 10);
    std::uint64_t lastFrame = 0;
    for (std::sregex_iterator it(r.err.begin(), r.err.end(), started), end; it != end; ++it)
        lastFrame = std::max<std::uint64_t>(lastFrame, std::stoull((*it)[3]));
    // A wrong pick stops the round's sounds, the trailing ear's too when it has not begun
    // yet (the cage opens as it is scheduled); a round right on both ears was heard on both.
    int unheard = 0, leftNow = 0, rightNow = 0;
    std::istringstream trace(r.err);
    for (std::string l; std::getline(trace, l);) {
        std::smatch m;
        if (std::regex_search(l, m, started)) (m[1] == "L" ? leftNow : rightNow) += 1;
        if (l.find("round over, left") == std::string::npos) continue;
        if (l.find("round over, left right, right right") != std::string::npos && (leftNow == 0 || rightNow == 0))
            ++unheard;
        leftNow = rightNow = 0;
    }
    EXPECT_EQ(unheard, 0);
    EXPECT_LT(lastFrame, mixedFrames);
    for (const char* shot : {"autoplay-round", "autoplay-level-over", "autoplay-day-end"})
        EXPECT_TRUE(std::filesystem::exists(shots + "/" + shot + ".png")) << shot;
}

TEST_F(AutoplayDay, AccuracyDecidesBetweenSteppingDownAndDoubleMode) {
    struct Case {
        double accuracy;
        bool stepsDown, doubleMode;
    };
    for (const Case c : {Case{0.3, true, false}, Case{1.0, false, true}}) {
        SCOPED_TRACE(c.accuracy);
        TearDown();
        SetUp();
        const GameRun r = play(c.accuracy, 11);
        ASSERT_EQ(r.exitCode, 0) << tail(r.err);
        int levels = 0, rounds = 0;
        Tally line;
        std::string uploads;
        ASSERT_TRUE(parseLine(r.out, levels, rounds, line, uploads)) << r.out;
        EXPECT_EQ(uploads, "ok");
        int lastLevel = -99;
        EXPECT_EQ(reported(lastLevel), line);
        EXPECT_EQ(r.err.find("failed, now") != std::string::npos, c.stepsDown);
        EXPECT_EQ(r.err.find("double mode on") != std::string::npos, c.doubleMode);
        if (c.accuracy == 1.0) {
            EXPECT_EQ(line.leftCorrect, line.leftPresented);
            EXPECT_EQ(line.rightCorrect, line.rightPresented);
        }
    }
}

TEST_F(AutoplayDay, KilledAtFiveMomentsEveryLoggedEventArrivesOnce) {
    std::mt19937 chance(2024);
    std::uniform_int_distribution<int> round(1, 40), ms(0, 25);
    int kills = 0;
    std::string traces;
    for (int i = 0; i < 5; ++i) {
        const GameRun r = play(0.85, 20 + i, round(chance), std::chrono::milliseconds(ms(chance)));
        kills += r.killed ? 1 : 0;
        traces += r.err;
    }
    EXPECT_EQ(kills, 5) << "every run was cut off in play";
    const GameRun last = play(0.85, 99);
    traces += last.err;
    ASSERT_EQ(last.exitCode, 0) << tail(last.err);
    int levels = 0, rounds = 0;
    Tally line;
    std::string uploads;
    ASSERT_TRUE(parseLine(last.out, levels, rounds, line, uploads)) << last.out;
    EXPECT_EQ(uploads, "ok") << "what the killed runs left behind went up too";
    EXPECT_EQ(duplicateEvents(), 0);
    int lastLevel = -99;
    const Tally t = reported(lastLevel);
    // Every round answered in any run reached the service once; a kill loses at most the
    // round it cut short, both ears of it.
    const int answered = countOf(traces, "round over, left");
    for (long ear : {t.leftPresented, t.rightPresented}) {
        EXPECT_LE(ear, answered + kills);
        EXPECT_GE(ear, answered - kills);
    }
    EXPECT_EQ(t.leftPresented, t.rightPresented) << "no kill kept one ear of a round";
    EXPECT_GE(t.leftPresented, line.leftPresented);
}

TEST_F(AutoplayDay, TheServiceGoneForAWhileLosesNothingAndPlayGoesOn) {
    service->stop();
    ownPort = tp::testing::closedLoopbackPort();
    pid_t svc = serveOn(ownPort);
    bool down = false, back = false;
    std::chrono::steady_clock::time_point downSince;
    const GameRun r = play(0.85, 31, 0, {}, {}, [&](int rounds) {
        if (!down && rounds >= 12) {
            stopService(svc);
            down = true;
            downSince = std::chrono::steady_clock::now();
        }
        if (down && !back && std::chrono::steady_clock::now() - downSince > std::chrono::milliseconds(1500)) {
            svc = serveOn(ownPort);
            back = true;
        }
    });
    ASSERT_TRUE(down && back);
    EXPECT_EQ(r.exitCode, 0);
    int levels = 0, rounds = 0;
    Tally line;
    std::string uploads;
    ASSERT_TRUE(parseLine(r.out, levels, rounds, line, uploads)) << r.out;
    EXPECT_GT(rounds, 12) << "play went on without the service";
    EXPECT_EQ(uploads, "ok");
    int lastLevel = -99;
    EXPECT_EQ(reported(lastLevel), line) << "what waited went up once the service was back";
    EXPECT_EQ(duplicateEvents(), 0);
    stopService(svc);
}

TEST_F(AutoplayDay, TheServiceDownAtTheStartKeepsThePlayerOutAndTheWaitingLogGoesUpNextTime) {
    service->stop();
    ownPort = tp::testing::closedLoopbackPort();
    pid_t svc = serveOn(ownPort);
    // A day begun with the service, which goes away after a few rounds; the game is then
    // killed while its log waits.
    bool down = false;
    const GameRun first = play(0.85, 41, 8, std::chrono::milliseconds(5), {}, [&](int rounds) {
        if (!down && rounds >= 4) {
            stopService(svc);
            down = true;
        }
    });
    ASSERT_TRUE(down);
    ASSERT_TRUE(first.killed);
    const int answeredFirst = countOf(first.err, "round over, left");

    // The next start without the service: the stored player cannot sign in, the screen
    // keeps taking its taps (each a new attempt), and nothing of play begins.
    const GameRun offline = play(0.85, 42, 0, {}, {}, {}, [](const std::string& trace) {
        return countOf(trace, "ServerConnection::sendCode") >= 4;
    });
    EXPECT_EQ(countOf(offline.err, "round over, left"), 0);
    EXPECT_GE(countOf(offline.err, "ServerConnection: the exchange failed"), 3) << offline.err.substr(0, 2000);
    EXPECT_EQ(offline.exitCode, 1) << "stopped politely before its day was played";

    // With the service back, the rest of the day; what waited goes up with it, once.
    svc = serveOn(ownPort);
    const GameRun last = play(0.85, 43);
    ASSERT_EQ(last.exitCode, 0) << last.err.substr(last.err.size() > 3000 ? last.err.size() - 3000 : 0);
    int levels = 0, rounds = 0;
    Tally line;
    std::string uploads;
    ASSERT_TRUE(parseLine(last.out, levels, rounds, line, uploads)) << last.out;
    EXPECT_EQ(uploads, "ok");
    EXPECT_EQ(duplicateEvents(), 0);
    int lastLevel = -99;
    const Tally t = reported(lastLevel);
    // The kill may take the round it cut short; nothing else of the first run is missing.
    for (long ear : {t.leftPresented, t.rightPresented}) {
        EXPECT_GE(ear, answeredFirst + rounds);
        EXPECT_LE(ear, answeredFirst + rounds + 1);
    }
    stopService(svc);
}

TEST_F(AutoplayDay, TheServiceGoneAtALevelsEndTakesTheUploadsFailurePathAndLosesNoEvent) {
    service->stop();
    ownPort = tp::testing::closedLoopbackPort();
    pid_t svc = serveOn(ownPort);
    // Gone from the middle of the first level after the tutorial until past that level's end.
    bool down = false, back = false;
    std::chrono::steady_clock::time_point endedAt;
    std::string trace;
    const GameRun r = play(
        0.85, 51, 0, {}, {},
        [&](int rounds) {
            if (!down && rounds >= 2) {
                stopService(svc);
                down = true;
            }
        },
        [&](const std::string& t) {
            if (down && !back && countOf(t, "gamePlayScene::endLevel") >= 2) {
                if (endedAt == std::chrono::steady_clock::time_point{}) endedAt = std::chrono::steady_clock::now();
                if (std::chrono::steady_clock::now() - endedAt > std::chrono::milliseconds(300)) {
                    svc = serveOn(ownPort);
                    back = true;
                }
            }
            return false;
        });
    ASSERT_TRUE(down && back) << "the level ended while the service was away";
    EXPECT_EQ(r.exitCode, 0);
    int levels = 0, rounds = 0;
    Tally line;
    std::string uploads;
    ASSERT_TRUE(parseLine(r.out, levels, rounds, line, uploads)) << r.out;
    EXPECT_EQ(uploads, "ok");
    // The level's upload failed and left the player on the sign-in screen, who signed in
    // again once the service was back (the day may have run out meanwhile: the clock of a
    // headless run races while nothing answers).
    const auto failedUpload =
        r.err.find("ServerConnection: the exchange failed", r.err.find("Platform::sendData level 1"));
    ASSERT_NE(failedUpload, std::string::npos);
    EXPECT_NE(r.err.find("success: true", r.err.find("ServerConnection::sendCode", failedUpload)), std::string::npos);
    int lastLevel = -99;
    EXPECT_EQ(reported(lastLevel), line) << "every logged event once";
    EXPECT_EQ(duplicateEvents(), 0);
    // The service holds the last level whose upload it took.
    static const std::regex sent(R"(Platform::sendData level (\d+))");
    int lastSent = -1;
    for (std::sregex_iterator it(r.err.begin(), r.err.end(), sent), end; it != end; ++it)
        lastSent = std::stoi((*it)[1]);
    EXPECT_LE(lastLevel, lastSent);
    EXPECT_GE(lastLevel, lastSent - 1);
    stopService(svc);
}

TEST_F(AutoplayDay, ACodeTheServiceRefusesOrNoCodeStopsTheRunSoonAndSaysSo) {
    struct Case {
        const char* name;
        std::string code;
        std::string line;
        int signIns;
    };
    for (const Case& c : {Case{"an unknown code", "ZZZZ9999", "autoplay: the service refused the code 3 times", 3},
                          Case{"no code", "", "autoplay: no code to sign in with", 0}}) {
        SCOPED_TRACE(c.name);
        code = c.code;
        const auto begun = std::chrono::steady_clock::now();
        const GameRun r = play(0.85, 7);
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("uploads=failed\n")) << r.out;
        EXPECT_EQ(countOf(r.err, "ServerConnection::sendCode"), c.signIns) << "no storm of sign-ins";
        EXPECT_EQ(countOf(r.err, "round over, left"), 0);
    }
}

TEST_F(AutoplayDay, UnderTheNewerInterfaceEveryEventTellsTheServiceWhatItsEarHeard) {
    service.reset();
    service = std::make_unique<tp::testing::ServiceProcess>(db, "new");
    // The recording keeps the mixer running, as a sound card would.
    const GameRun r = play(0.7, 11, 0, {}, {"--audio-out=" + dir.file("day.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    auto number = [&](const char* sql) {
        sqlite3* handle = nullptr;
        long n = -1;
        if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(handle, sql, -1, &st, nullptr);
            if (st && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(handle);
        return n;
    };
    const long events = number("SELECT count(*) FROM events");
    EXPECT_GT(events, 100);
    // A sound that never began has no onset to tell; everything else is always known.
    EXPECT_EQ(
        number("SELECT count(*) FROM events WHERE played_ms IS NULL OR led IS NULL OR centred_overlap_ms IS "
               "NULL OR sound_ms IS NULL OR played_ms > sound_ms + 0.001 OR (onset_ms IS NULL) != (played_ms = 0)"),
        0);
    // In every round in which a sound began an ear led; both only when they began together.
    EXPECT_EQ(number("SELECT count(*) FROM (SELECT max(led) AS anyLed, min(led) AS bothLed, count(onset_ms) AS "
                     "began, max(onset_ms) - min(onset_ms) AS apart FROM events GROUP BY session_id, present_ms) "
                     "WHERE (began > 0 AND anyLed = 0) OR (bothLed = 1 AND apart > 1)"),
              0);
    // Onsets fall between the round's start and its answer.
    EXPECT_EQ(number("SELECT count(*) FROM events WHERE onset_ms < present_ms - 1000 OR onset_ms > response_ms"), 0);
    // Whatever never began, for want of a recording or because the round ended first, the
    // report counts apart.
    const auto report = tp::testing::runService({"report", code, "--db", db});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report.out, m, std::regex(R"(Not heard in full: (\d+) of which (\d+) never began)")))
        << report.out;
    EXPECT_EQ(std::stol(m[2]), number("SELECT count(*) FROM events WHERE played_ms = 0 AND cut_by_pick = 0"));
    // A pick cuts only what the child began to hear: the cage opens on the trailing ear's
    // first sample, and a missing recording is unheard whatever the pick.
    EXPECT_EQ(number("SELECT count(*) FROM events WHERE cut_by_pick = 1 AND played_ms = 0"), 0);
    EXPECT_GE(std::stol(m[1]), std::stol(m[2]));
    EXPECT_LE(std::stol(m[1]), events);
}

namespace {

// One animal sound of the day as the trace tells it.
struct Heard {
    char side = 'L';
    std::string symbol;
    std::int64_t begin = 0, end = 0, played = 0;
    int loops = 1, round = 0;
};

// A WAV file's 16-bit frames, read a block at a time.
class Frames {
public:
    explicit Frames(const std::string& path) {
        SF_INFO info{};
        _file = sf_open(path.c_str(), SFM_READ, &info);
        _channels = info.channels;
    }
    ~Frames() {
        if (_file) sf_close(_file);
    }
    bool ok() const { return _file && _channels == 2; }
    // The next block (interleaved left, right); empty at the end.
    const std::vector<short>& next() {
        _block.resize(2 * 65536);
        const sf_count_t n = sf_readf_short(_file, _block.data(), 65536);
        _block.resize(static_cast<std::size_t>(std::max<sf_count_t>(n, 0)) * 2);
        return _block;
    }

private:
    SNDFILE* _file = nullptr;
    int _channels = 0;
    std::vector<short> _block;
};

}  // namespace

TEST_F(AutoplayDay, WhatEachEarHeardIsExactInTheRecordingInTheTraceAndInTheLog) {
    // A synthesised pack, so that every animal and centred sound of the day really sounds.
    const std::string pack = dir.file("pack");
    const auto built = tp::testing::runProgram({TP_SOUNDPACK_BINARY, "--out", pack, "--synth", "--threads", "4"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // A new player's first levels (overlaps in quarters), and one at level 13 (fifths: at 80 %
    // of 3000 ms the lag is 26460 frames, which a millisecond timer made 26416).
    for (int done : {-1, 12}) {
        SCOPED_TRACE(done < 0 ? "from level 1" : "from level 13");
        if (done >= 0) code = tp::testing::addPlayer(db, "Later Kid", "2016-03-01", done);
        checkDay(pack, done < 0 ? 7 : 8);
    }
}

void AutoplayDay::checkDay(const std::string& pack, int seed) {
    const std::string wav = dir.file("day.wav"), logFile = dir.file("log.json");
    const GameRun r =
        play(0.85, seed, 0, {}, {"--sounds-dir=" + pack, "--audio-out=" + wav, "--autoplay-log=" + logFile});
    ASSERT_EQ(r.exitCode, 0) << tail(r.err);

    // The trace: each animal sound made (its repeats), begun and ended, and the rounds' ends.
    static const std::regex made(
        R"(SoundObject\. delay: \S+, duration: \S+, side: (\d), length: \S+, loops: (-?\d+), class: (\w+))");
    static const std::regex begun(R"(SoundObject::begin side=([LRC]) symbol=(\w+) frame=(\d+))");
    static const std::regex ended(R"(SoundObject::end side=([LRC]) symbol=(\w+) frame=(\d+) played=(\d+))");
    std::map<std::string, std::deque<int>> loopsOf;
    std::map<std::string, std::deque<Heard*>> open;
    std::deque<Heard> sounds;  // every L and R sound in the order begun
    std::int64_t firstFrame = -1;
    int rounds = 0;
    std::istringstream trace(r.err);
    for (std::string line; std::getline(trace, line);) {
        std::smatch m;
        if (std::regex_search(line, m, made)) {
            const char side = m[1] == "0" ? 'L' : m[1] == "1" ? 'R' : 'C';
            loopsOf[std::string(1, side) + m[3].str()].push_back(std::max(1, std::stoi(m[2])));
        } else if (std::regex_search(line, m, begun)) {
            if (firstFrame < 0) firstFrame = std::stoll(m[3]);
            const std::string key = m[1].str() + m[2].str();
            const int loops = loopsOf[key].empty() ? 1 : loopsOf[key].front();
            if (!loopsOf[key].empty()) loopsOf[key].pop_front();
            if (m[1] == "C") continue;
            sounds.push_back({m[1].str()[0], m[2], std::stoll(m[3]), -1, -1, loops, rounds});
            open[key].push_back(&sounds.back());
        } else if (std::regex_search(line, m, ended)) {
            const std::string key = m[1].str() + m[2].str();
            if (m[1] == "C" || open[key].empty()) continue;
            Heard* h = open[key].front();
            open[key].pop_front();
            h->end = std::stoll(m[3]);
            h->played = std::stoll(m[4]);
        } else if (line.find("round over, left") != std::string::npos) {
            ++rounds;
        }
    }
    ASSERT_GT(rounds, 50);
    ASSERT_GT(sounds.size(), 100u);
    std::map<std::string, rt::Sound> recordings;
    for (Heard& h : sounds) {
        ASSERT_GE(h.end, 0) << h.symbol << " at " << h.begin << " never ended";
        if (h.played > 0) {
            EXPECT_EQ(h.end - h.played, h.begin) << h.symbol << ": its onset is its traced frame";
        }
        if (!recordings.count(h.symbol)) recordings[h.symbol] = rt::Sound::fromFile(pack + "/" + h.symbol + ".wav");
        ASSERT_GT(recordings[h.symbol].frames(), 0u) << h.symbol;
        EXPECT_LE(static_cast<std::uint64_t>(h.played),
                  recordings[h.symbol].frames() * static_cast<std::uint64_t>(h.loops));
    }
    // One animal per ear at a time.
    for (char side : {'L', 'R'}) {
        std::int64_t until = -1;
        int overlaps = 0;
        for (const Heard& h : sounds) {
            if (h.side != side || h.played == 0) continue;
            if (h.begin < until) ++overlaps;
            until = std::max(until, h.end);
        }
        EXPECT_EQ(overlaps, 0) << side << ": an onset while the last sound in that ear still played";
    }

    // The log's stored form: each round's event per ear, in order.
    const auto parsed = rt::Json::parse(tp::testing::fileBytes(logFile));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    std::map<char, std::vector<rt::Value>> events;
    for (const auto& session : parsed.value.asList())
        for (const auto& game : session.get("games").asList())
            for (const auto& event : game.get("events").asList()) events[game.get("ear").text()[0]].push_back(event);
    ASSERT_EQ(events['L'].size(), static_cast<std::size_t>(rounds));
    ASSERT_EQ(events['R'].size(), static_cast<std::size_t>(rounds));

    // Every onset of a round where the level file puts it, to the frame: the leading ear's
    // first one is the round's start; the rest follow from the duration, the overlap, the
    // spacing and a spoken name's centring, worked out here in whole numbers.
    std::map<long, int> roundsAtOverlap;
    std::size_t next = 0;
    double epochOfFrameZero = 0;
    bool epochKnown = false;
    int onsetsChecked = 0, rightRounds = 0, cutEars = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<const Heard*> of[2];
        while (next < sounds.size() && sounds[next].round == round) {
            of[sounds[next].side == 'R' ? 1 : 0].push_back(&sounds[next]);
            ++next;
        }
        const rt::Value& left = events['L'][static_cast<std::size_t>(round)];
        const rt::Value& right = events['R'][static_cast<std::size_t>(round)];
        static const std::regex duration(R"(^L\d+_(\d+)ms_)");
        std::smatch m;
        const std::string label = left.get("present").text();
        ASSERT_TRUE(std::regex_search(label, m, duration)) << label;
        const std::int64_t d = std::stoll(m[1]);
        const long percent = std::lround(left.get("metric").number() * 100);
        ++roundsAtOverlap[percent];
        const bool leftLeads = left.get("led").boolean();
        // In 1/2000 of a frame: a millisecond is 88200 of them.
        const std::int64_t lag = d * (100 - percent) * 882, spacing = (d + 500) * 88200 + lag;
        auto relative = [&](const Heard& h, bool trailing, int index) {
            const rt::Sound& rec = recordings[h.symbol];
            std::int64_t units = index * spacing + (trailing ? lag : 0);
            if (!h.symbol.starts_with("animalSound"))
                units +=
                    std::max<std::int64_t>(d * 88200 - static_cast<std::int64_t>(rec.frames()) * h.loops * 2000, 0) / 2;
            return (units + 1000) / 2000;
        };
        const auto& lead = of[leftLeads ? 0 : 1];
        if (lead.empty()) continue;
        const std::int64_t base = lead[0]->begin - relative(*lead[0], false, 0);
        for (int ear = 0; ear < 2; ++ear)
            for (std::size_t i = 0; i < of[ear].size(); ++i) {
                const bool trailing = (ear == 0) != leftLeads && percent != 100;
                EXPECT_EQ(of[ear][i]->begin, base + relative(*of[ear][i], trailing, static_cast<int>(i)))
                    << "round " << round << " " << label << " at " << percent << " %, ear " << ear << " #" << i;
                ++onsetsChecked;
            }

        // What the log holds of each ear is what played.
        for (int ear = 0; ear < 2; ++ear) {
            const rt::Value& e = ear == 0 ? left : right;
            std::int64_t played = 0, first = -1;
            for (const Heard* h : of[ear]) {
                played += h->played;
                if (h->played > 0 && first < 0) first = h->begin;
            }
            ASSERT_TRUE(e.get("playedMs").isNumber()) << "round " << round;
            EXPECT_NEAR(e.get("playedMs").number(), static_cast<double>(played) * 1000 / 44100, 10)
                << "round " << round;
            // Cut by the pick exactly when a wrong pick came before that ear's sound was over.
            ASSERT_TRUE(e.get("soundMs").isNumber()) << "round " << round;
            const bool wrongRound = !(left.get("result").boolean() && right.get("result").boolean());
            const bool cutShort = static_cast<double>(played) * 1000 / 44100 < e.get("soundMs").number() - 0.001;
            EXPECT_EQ(e.get("cutByPick").isBool() && e.get("cutByPick").boolean(), wrongRound && cutShort)
                << "round " << round << " ear " << ear;
            cutEars += wrongRound && cutShort ? 1 : 0;
            EXPECT_TRUE(e.get("centredOverlapMs").isNumber());
            if (first < 0) {
                EXPECT_FALSE(e.get("onsetTime").isNumber()) << "round " << round << ": never sounded";
                EXPECT_FALSE(e.get("led").boolean());
                continue;
            }
            ASSERT_TRUE(e.get("onsetTime").isNumber()) << "round " << round;
            const double atFrame = static_cast<double>(first) * 1000 / 44100;
            if (!epochKnown) {
                epochOfFrameZero = e.get("onsetTime").number() - atFrame;
                epochKnown = true;
            }
            EXPECT_NEAR(e.get("onsetTime").number(), epochOfFrameZero + atFrame, 0.5 * 1000 / 44100 + 0.002)
                << "round " << round << ": to the frame";
        }

        // A round answered right was heard whole: each of its sounds began and played to its
        // end, the trailing ear's too, however soon the answers came.
        if (left.get("result").boolean() && right.get("result").boolean()) {
            ++rightRounds;
            for (int ear = 0; ear < 2; ++ear) {
                const rt::Value& e = ear == 0 ? left : right;
                const std::string present = e.get("present").text();
                EXPECT_EQ(of[ear].size(), static_cast<std::size_t>(std::count(present.begin(), present.end(), '*')))
                    << "round " << round << " " << present;
                std::uint64_t whole = 0;
                for (const Heard* h : of[ear]) {
                    whole += recordings[h->symbol].frames() * static_cast<std::uint64_t>(h->loops);
                    EXPECT_EQ(static_cast<std::uint64_t>(h->played),
                              recordings[h->symbol].frames() * static_cast<std::uint64_t>(h->loops))
                        << "round " << round << " " << h->symbol << " cut short";
                }
                // The whole length the log gives is the recordings', and all of it played.
                ASSERT_TRUE(e.get("soundMs").isNumber()) << "round " << round;
                EXPECT_NEAR(e.get("soundMs").number(), static_cast<double>(whole) * 1000 / 44100, 0.001)
                    << "round " << round;
                EXPECT_NEAR(e.get("playedMs").number(), e.get("soundMs").number(), 0.001) << "round " << round;
            }
        }
    }
    EXPECT_GT(onsetsChecked, 2 * rounds - 10);
    EXPECT_GT(rightRounds, rounds / 2);
    EXPECT_GT(cutEars, 0) << "the day's wrong picks cut sounds short";
    EXPECT_GE(roundsAtOverlap.size(), 3u);

    // The recording: each ear's animal sounds sample by sample; what is left over is the
    // centred sounds, alike in both ears. The last 30 ms of a sound may be a stop's fade.
    std::int64_t centredPeak = 0;
    for (const auto& entry : std::filesystem::directory_iterator(pack)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".wav") || name.starts_with("animal")) continue;
        const rt::Sound s = rt::Sound::fromFile(entry.path().string());
        for (std::uint64_t f = 0; f < s.frames(); ++f)
            centredPeak = std::max<std::int64_t>(centredPeak, std::llabs(std::llround(s.sample(f, 0) * 32767)));
    }
    ASSERT_GT(centredPeak, 10000);
    // The centred sounds' own level (6 dB under the pack), 12 dB further down.
    const double duckedBound = static_cast<double>(centredPeak) * 0.5 * std::pow(10.0, -12.0 / 20) + 2;
    Frames frames(wav);
    ASSERT_TRUE(frames.ok());
    std::size_t cursor[2] = {0, 0};
    std::vector<const Heard*> bySide[2];
    for (const Heard& h : sounds)
        if (h.played > 0) bySide[h.side == 'R' ? 1 : 0].push_back(&h);
    std::int64_t frame = 0, fullScale = 0, mismatched = 0, compared = 0, loudUnder = 0, centredUnder = 0;
    std::int64_t silentOtherEar = 0, crosstalk = 0;
    double loudestOutside = 0, loudestUnder = 0;
    std::int64_t peakSample = 0;
    for (auto block = frames.next(); !block.empty(); block = frames.next()) {
        for (std::size_t k = 0; k + 1 < block.size(); k += 2, ++frame) {
            const std::int64_t sample[2] = {block[k], block[k + 1]};
            for (auto v : sample) {
                fullScale += std::llabs(v) >= 32767 ? 1 : 0;
                peakSample = std::max<std::int64_t>(peakSample, std::llabs(v));
            }
            if (frame < firstFrame) continue;
            double animal[2] = {0, 0};
            bool active[2] = {false, false}, fading = false;
            for (int ear = 0; ear < 2; ++ear) {
                auto& list = bySide[ear];
                while (cursor[ear] < list.size() && list[cursor[ear]]->end <= frame) ++cursor[ear];
                if (cursor[ear] >= list.size() || list[cursor[ear]]->begin > frame) continue;
                const Heard& h = *list[cursor[ear]];
                const rt::Sound& rec = recordings.at(h.symbol);
                active[ear] = true;
                fading = fading || h.end - frame <= 1323;
                animal[ear] = rec.sample(static_cast<std::uint64_t>(frame - h.begin) % rec.frames(), 0) * 32767.0;
            }
            const double rest[2] = {static_cast<double>(sample[0]) - animal[0],
                                    static_cast<double>(sample[1]) - animal[1]};
            if (fading) continue;
            ++compared;
            if (std::fabs(rest[0] - rest[1]) > 1.5) ++mismatched;
            const double centred = std::fabs(rest[0]);
            if (active[0] || active[1]) {
                if (centred > duckedBound) ++loudUnder;
                loudestUnder = std::max(loudestUnder, centred);
                if (centred > 3) ++centredUnder;
                // An ear with nothing of its own, beside the other's sound, is exactly silent.
                for (int ear = 0; ear < 2; ++ear)
                    if (!active[ear] && active[1 - ear] && sample[0] - std::llround(animal[0]) == 0 &&
                        sample[1] - std::llround(animal[1]) == 0) {
                        ++silentOtherEar;
                        crosstalk += sample[ear] != 0 ? 1 : 0;
                    }
            } else {
                loudestOutside = std::max(loudestOutside, centred);
            }
        }
    }
    EXPECT_EQ(fullScale, 0) << "samples at full scale";
    EXPECT_GT(compared, 44100LL * 60 * 5);
    EXPECT_EQ(mismatched, 0) << "frames where the ears' sounds are not what the trace says";
    EXPECT_EQ(loudUnder, 0) << "frames of a presentation with a centred sound less than 12 dB down";
    EXPECT_GT(centredUnder, 0) << "centred sounds did play under presentations, ducked";
    EXPECT_GT(loudestOutside, duckedBound) << "and louder outside them";
    EXPECT_GT(silentOtherEar, 44100LL * 10);
    EXPECT_EQ(crosstalk, 0);
    std::ostringstream overlaps;
    for (auto [p, n] : roundsAtOverlap) overlaps << " " << p << "%:" << n;
    std::cout << "checked " << rounds << " rounds, " << onsetsChecked << " onsets, " << compared << " frames; overlaps"
              << overlaps.str() << "; peak sample " << peakSample << "; centred under presentations at most "
              << 20 * std::log10(std::max(loudestUnder, 1.0) / 32767) << " dBFS, outside "
              << 20 * std::log10(loudestOutside / 32767) << " dBFS\n";
}

// The real binary under a moved wall clock (libfaketime): a day played out from 10:00, then
// the clock set back to 09:00 of the same date plays no round.
TEST_F(AutoplayDay, AClockSetBackWithinTheDayPlaysNoRound) {
    const std::string faketime = "/usr/bin/faketime";
    if (::access(faketime.c_str(), X_OK) != 0) GTEST_SKIP() << "faketime is not installed (scripts/setup)";
    wrapper = {faketime, "2026-03-02 10:00:00"};
    const GameRun day = play(0.85, 61);
    ASSERT_EQ(day.exitCode, 0) << tail(day.err);
    EXPECT_GT(countOf(day.err, "round over, left"), 10) << tail(day.err);
    EXPECT_NE(day.err.find("the day's play is over"), std::string::npos);

    wrapper = {faketime, "2026-03-02 09:00:00"};
    const GameRun back = play(0.85, 62);
    EXPECT_EQ(countOf(back.err, "round over, left"), 0) << tail(back.err);
    EXPECT_NE(back.err.find("the day's play is over"), std::string::npos) << tail(back.err);
}
