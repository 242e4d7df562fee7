#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/Database.h"
#include "service/LogSession.h"

namespace service {

struct Player {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::string dob;  // YYYY-MM-DD
    int level = -1;   // the highest level completed; -1 before the tutorial
    double score = 0;
    std::string achievements;
    std::string data;
    bool completed = false;  // the last level has been completed
};

struct Progress {
    std::string code;
    int level = 0;
    double score = 0;
    std::string achievements;
    std::string data;
    std::string status;
};

struct LogStoreResult {
    std::size_t sessions = 0;
    std::size_t eventsReceived = 0;
    std::size_t eventsStored = 0;  // new ones; the rest were stored before
};

// Presentations and correct responses of one ear under one heading (a level or a day).
struct EarTally {
    std::string ear;
    std::string heading;
    long presentations = 0;
    long correct = 0;
};

struct PlayerReport {
    Player player;
    std::vector<EarTally> totals;   // heading empty
    std::vector<EarTally> byLevel;  // heading the level, "?" when the label names none
    std::vector<EarTally> byDay;    // heading the local date
    std::size_t sessions = 0;
    std::size_t progressUploads = 0;
};

// The service's storage. Every operation is one transaction, all SQL is prepared with
// bound parameters, and operations from many threads are serialised here.
class Store {
public:
    static constexpr int MIN_LEVEL = -1;
    static constexpr int MAX_LEVEL = 1000;

    explicit Store(const std::string& path);
    ~Store();

    // Throws std::invalid_argument for a name or date it cannot take.
    Player addPlayer(std::string_view name, std::string_view dob, int level);
    std::vector<Player> listPlayers();
    std::optional<Player> findPlayer(std::string_view code);
    // The player as it stands after the upload; none for an unknown code.
    std::optional<Player> recordProgress(const Progress& progress);
    // None, with nothing stored, when any session names an unknown player.
    std::optional<LogStoreResult> storeSessions(const std::vector<LogSession>& sessions);
    std::optional<PlayerReport> report(std::string_view code);

    // A player name fit to store: 1 to 100 bytes of UTF-8 without control characters.
    static bool isValidName(std::string_view name);

private:
    struct Statements;

    std::optional<Player> findLocked(std::string_view code);
    bool storeSession(const LogSession& session, std::int64_t now, LogStoreResult& result);
    std::int64_t resolveGame(std::int64_t sessionId, const LogGame& game);

    std::mutex _mutex;
    Database _db;
    std::unique_ptr<Statements> _st;
};

}  // namespace service
