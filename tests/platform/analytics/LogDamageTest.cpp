// Damage to the stored training log, against the real towerpals-service: a byte flipped in
// any one entry of the waiting log costs at most that entry's game, everything else goes up
// once, and the family is told once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/analytics/DataManager.h"
#include "platform/analytics/LogStore.h"
#include "platform/analytics/Session.h"
#include "platform/popup/StoreNotices.h"
#include "platform/server/ServerConnection.h"
#include "platform/session/ShellRecorder.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Settings.h"
#include "runtime/storage/SharedStorage.h"
#include "testing/LoopbackServer.h"
#include "testing/ServiceHarness.h"
#include "testing/TempDir.h"

using platform::DataManager;

namespace {

constexpr int SESSIONS = 3;
constexpr int ROUNDS = 6;
const char* const DAMAGED_TEXT =
    "Some of today's training record could not be read; your specialist's copy is not affected.";

std::string labelOf(int session, int round) {
    return "L" + std::to_string(session + 1) + "_" + std::to_string(1000 + round) + "ms_noise_cat*";
}

// (ear, presentation label) -> how many times the service holds it.
using Counts = std::map<std::pair<std::string, std::string>, int>;

Counts heldBy(const std::string& db) {
    Counts counts;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(handle, "SELECT ear, present, count(*) FROM events GROUP BY ear, present", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            counts[{reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 1))}] = sqlite3_column_int(st, 2);
        sqlite3_finalize(st);
    }
    sqlite3_close(handle);
    return counts;
}

// The waiting log's entries: name -> stored bytes.
std::vector<std::pair<std::string, std::string>> entriesOf(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, value FROM entries ORDER BY ord", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                         std::string(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(st, 1))));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void flipByte(const std::string& file, const std::string& name, std::size_t at) {
    std::string bytes;
    for (const auto& [n, b] : entriesOf(file))
        if (n == name) bytes = b;
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE entries SET value = ? WHERE name = ?", -1, &st, nullptr);
    sqlite3_bind_blob(st, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

class LogDamage : public ::testing::Test {
protected:
    void SetUp() override {
        saved = rt::Settings::current();
        rt::Trace::setQuiet(true);
        rt::Clock::useVirtual(0, rt::DateTime{1'767'268'800'000});
        platform::ServerConnection::usingNewApi = false;
    }
    void TearDown() override {
        platform::StoreNotices::reset();
        rt::Clock::useReal();
        rt::Settings::setCurrent(saved);
        rt::Trace::setQuiet(false);
    }

    // A fresh service with one player, and a data folder under DIR, both named in the settings.
    void serve(tp::testing::TempDir& dir) {
        db = dir.file("service.sqlite");
        code = tp::testing::addPlayer(db, "Damage Kid", "2018-03-01");
        service = std::make_unique<tp::testing::ServiceProcess>(db);
        rt::Settings s = saved;
        s.serviceUrl = "http://127.0.0.1:" + std::to_string(service->port());
        s.dataDir = dir.file("data");
        rt::Settings::setCurrent(s);
    }

    // A fresh service and data folder holding SESSIONS waiting sessions of two games each.
    void prepare(tp::testing::TempDir& dir) {
        serve(dir);
        DataManager log;
        for (int session = 0; session < SESSIONS; ++session) {
            log.startSession(code);
            log.startGame("towerPals", "L");
            log.startGame("towerPals", "R");
            for (int round = 0; round < ROUNDS; ++round) {
                for (const char* ear : {"L", "R"}) log.present(ear, labelOf(session, round), 0.5);
                rt::Clock::advance(1500);
                for (const char* ear : {"L", "R"}) log.respond(ear, "cat*", round % 2 == 0);
                rt::Clock::advance(500);
            }
            log.score("L", 50);
            log.score("R", 50);
            log.stopGame("L");
            log.stopGame("R");
            log.stopSession();
            rt::Clock::advance(3'600'000);
        }
        ASSERT_EQ(log.sessions().size(), static_cast<std::size_t>(SESSIONS));
    }

    // A new run of the application: the log read back, the family told of what was met,
    // everything waiting uploaded. The popups it showed.
    std::vector<tp::testing::ShellRecorder::Popup> restartAndUpload() {
        tp::testing::ShellRecorder shell;
        platform::StoreNotices::reset();
        platform::StoreNotices::connect();
        shell.log = std::make_shared<DataManager>();
        platform::StoreNotices::ready();
        shell.log->sendDataToServer({}, true);
        EXPECT_TRUE(tp::testing::pollUntil(
            rt::HttpClient::shared(), [&] { return shell.log->uploadsInFlight() == 0; }, 20000));
        EXPECT_TRUE(shell.log->sessions().empty()) << "everything readable went up";
        std::vector<tp::testing::ShellRecorder::Popup> shown = shell.shown;
        shell.log.reset();
        return shown;
    }

    rt::Settings saved;
    std::string db, code;
    std::unique_ptr<tp::testing::ServiceProcess> service;
};

}  // namespace

TEST_F(LogDamage, AFlippedByteInAnyEntryCostsAtMostThatEntrysGame) {
    std::size_t entries = 0;
    int keptOfDamaged = 0;
    for (std::size_t target = 0; target == 0 || target < entries; ++target) {
        SCOPED_TRACE("entry " + std::to_string(target));
        tp::testing::TempDir dir;
        prepare(dir);
        const std::string file = dir.file("data") + "/" + DataManager::STORAGE_NAME + ".sqlite";
        const auto stored = entriesOf(file);
        entries = stored.size();
        ASSERT_EQ(entries, static_cast<std::size_t>(SESSIONS * 2)) << "one entry per game";
        const auto& [name, bytes] = stored[target];
        flipByte(file, name, bytes.size() / 2);
        // Which game the entry held: its session and ear, from its undamaged bytes.
        const int session = static_cast<int>(target) / 2;
        const std::string ear = target % 2 == 0 ? "L" : "R";

        const auto popups = restartAndUpload();
        ASSERT_EQ(popups.size(), 1u) << "told once";
        EXPECT_EQ(popups[0].kind, "ok");
        EXPECT_EQ(popups[0].text, DAMAGED_TEXT);

        const Counts held = heldBy(db);
        for (int s = 0; s < SESSIONS; ++s)
            for (const char* e : {"L", "R"})
                for (int round = 0; round < ROUNDS; ++round) {
                    const auto it = held.find({e, labelOf(s, round)});
                    const int n = it == held.end() ? 0 : it->second;
                    if (s == session && e == ear) {
                        EXPECT_LE(n, 1) << e << " " << labelOf(s, round);
                        keptOfDamaged += n;
                    } else {
                        EXPECT_EQ(n, 1) << e << " " << labelOf(s, round);
                    }
                }

        // The next run finds nothing damaged and nothing waiting: no popup, nothing sent twice.
        EXPECT_TRUE(restartAndUpload().empty());
        for (const auto& [key, n] : heldBy(db)) EXPECT_EQ(n, 1) << key.first << " " << key.second;
        service.reset();
    }
    // A byte in the middle of a game lands in one of its events: the others come through.
    EXPECT_GE(keptOfDamaged, static_cast<int>(entries) * (ROUNDS - 2));
    std::cout << "of " << entries * ROUNDS << " events in damaged games, " << keptOfDamaged << " were kept\n";
}

// The earlier layout, every waiting session in the one entry `sessions` (and the current
// session in `session`), is read as it is and replaced by one entry per game at the next
// write, holding the same sessions.
TEST_F(LogDamage, TheEarlierSingleEntryIsReadAndReplacedAtTheNextWrite) {
    tp::testing::TempDir dir;
    rt::Settings s = saved;
    s.dataDir = dir.path();
    rt::Settings::setCurrent(s);
    auto waiting = std::make_shared<platform::Session>("MIAX2345");
    for (const char* ear : {"L", "R"}) {
        waiting->startGame("towerPals", ear);
        waiting->present(ear, labelOf(0, 1), 0.5);
        waiting->respond(ear, "cat*", true);
        waiting->stopGame(ear);
    }
    auto current = std::make_shared<platform::Session>("MIAX2345", rt::DateTime{1'767'300'000'000});
    current->startGame("towerPals", "L");
    current->present("L", labelOf(1, 2), 0.5);
    current->respond("L", "cow*", false);
    current->stopGame("L");
    {
        auto queue = rt::SharedStorage::open(DataManager::STORAGE_NAME);
        queue->set(DataManager::KEY_SESSIONS, rt::Value::list({waiting->exportToObject()}));
        ASSERT_TRUE(queue->flush());
        auto open = rt::SharedStorage::open(DataManager::CURRENT_STORAGE_NAME);
        open->set(DataManager::KEY_CURRENT, current->exportToObject());
        ASSERT_TRUE(open->flush());
    }
    const auto forms = [](const DataManager& log) {
        std::vector<std::string> out;
        for (const auto& session : log.sessions()) out.push_back(session->exportToXML());
        return out;
    };
    std::vector<std::string> first;
    {
        DataManager log;
        first = forms(log);
        ASSERT_EQ(first.size(), 2u) << "the waiting session and the one not stopped";
        EXPECT_EQ(first[0], waiting->exportToXML());
        EXPECT_EQ(first[1], current->exportToXML());
    }
    auto queue = rt::SharedStorage::open(DataManager::STORAGE_NAME);
    EXPECT_FALSE(queue->data().has(DataManager::KEY_SESSIONS));
    std::size_t games = 0;
    for (const auto& [name, value] : queue->data().asRecord())
        games += name.rfind(platform::LogStore::ENTRY_PREFIX, 0) == 0;
    EXPECT_EQ(games, 3u);
    EXPECT_FALSE(rt::SharedStorage::open(DataManager::CURRENT_STORAGE_NAME)->data().has(DataManager::KEY_CURRENT));
    queue.reset();
    DataManager again;
    EXPECT_EQ(forms(again), first);
}

// The earlier single entry, cut short: the sessions, games and events read whole before
// the cut go up, once; the family is told once.
TEST_F(LogDamage, WhatCanBeReadOfADamagedEarlierEntryGoesUp) {
    tp::testing::TempDir dir;
    serve(dir);
    rt::Value list = rt::Value::list();
    for (int session = 0; session < SESSIONS; ++session) {
        platform::Session waiting(code, rt::DateTime{1'767'268'800'000 + session * 3'600'000LL});
        for (const char* ear : {"L", "R"}) {
            waiting.startGame("towerPals", ear);
            for (int round = 0; round < ROUNDS; ++round) {
                waiting.present(ear, labelOf(session, round), 0.5);
                waiting.respond(ear, "cat*", true);
            }
            waiting.stopGame(ear);
        }
        list.push(waiting.exportToObject());
    }
    {
        auto queue = rt::SharedStorage::open(DataManager::STORAGE_NAME);
        queue->set(DataManager::KEY_SESSIONS, list);
        ASSERT_TRUE(queue->flush());
    }
    const std::string file = dir.file("data") + "/" + DataManager::STORAGE_NAME + ".sqlite";
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    ASSERT_EQ(sqlite3_exec(
                  handle, "UPDATE entries SET value = substr(value, 1, length(value) * 6 / 10) WHERE name = 'sessions'",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);

    const auto popups = restartAndUpload();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, DAMAGED_TEXT);
    const Counts held = heldBy(db);
    int total = 0;
    for (const auto& [key, n] : held) {
        EXPECT_EQ(n, 1) << key.first << " " << key.second;
        total += n;
    }
    // Six tenths of the bytes hold at least the first session whole, and not the last.
    EXPECT_GE(total, 2 * ROUNDS);
    EXPECT_LT(total, SESSIONS * 2 * ROUNDS);
    EXPECT_EQ(held.count({"L", labelOf(0, 0)}), 1u);
    EXPECT_TRUE(restartAndUpload().empty());
    EXPECT_EQ(heldBy(db), held);
}
