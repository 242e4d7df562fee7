#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/AuditTrail.h"
#include "service/CivilDate.h"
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
    bool completed = false;                    // the last level has been completed
    std::optional<std::int64_t> specialistId;  // none until someone is given the child
    bool archived = false;                     // hidden from lists, its code refused at sign-in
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
// Presentations not heard in full are counted apart and not among the correct ones.
struct EarTally {
    std::string ear;
    std::string heading;
    long presentations = 0;
    long correct = 0;
    long notHeard = 0;
    long neverBegan = 0;  // of those not heard, the ones that played nothing
    long cutByPick = 0;   // of those heard, the ones the child's own pick cut short
};

struct PlayerReport {
    Player player;
    std::vector<EarTally> totals;   // heading empty
    std::vector<EarTally> byLevel;  // heading the level, "?" when the label names none
    std::vector<EarTally> byDay;    // heading the local date
    std::size_t sessions = 0;
    std::size_t progressUploads = 0;
};

// The service's storage. Operations from many threads run one after another on a writer
// thread; each is atomic (all of it or none of it is stored) and durable before it returns.
// All SQL is prepared, with bound parameters.
class Store {
public:
    static constexpr int MIN_LEVEL = -1;
    static constexpr int MAX_LEVEL = 1000;

    // `busyTimeoutMs`: the patience of each of its connections with another writer's lock.
    explicit Store(const std::string& path, int busyTimeoutMs = Database::BUSY_TIMEOUT_MS);
    ~Store();

    // Throws std::invalid_argument for a name or date it cannot take.
    Player addPlayer(std::string_view name, std::string_view dob, int level,
                     std::optional<std::int64_t> specialistId = std::nullopt);
    // Each false when no player has that id; the edit throws as addPlayer does.
    bool editPlayer(std::int64_t id, std::string_view name, std::string_view dob);
    bool setArchived(std::int64_t id, bool archived);
    bool assignPlayer(std::int64_t id, std::optional<std::int64_t> specialistId);
    // The player and every session, game, event and progress row of it, in one transaction
    // that also appends `record` to the audit.
    bool erasePlayer(std::int64_t id, const AuditEntry& record);
    std::vector<Player> listPlayers();
    std::optional<Player> findPlayer(std::string_view code);
    // The player as it stands after the upload; none for an unknown code.
    std::optional<Player> recordProgress(const Progress& progress);
    // None, with nothing stored, when any session names an unknown player.
    std::optional<LogStoreResult> storeSessions(const std::vector<LogSession>& sessions);
    std::optional<PlayerReport> report(std::string_view code);
    // Whether the database answers a read on the writer, as every upload needs it to.
    bool answers();
    const std::string& path() const { return _path; }
    int busyTimeoutMs() const { return _busyTimeoutMs; }

    // A player name fit to store: 1 to 100 bytes of UTF-8 without control characters.
    static bool isValidName(std::string_view name);

private:
    struct Statements;
    struct Job {
        const std::function<bool()>* work;  // false: roll its writes back
        std::exception_ptr error;
        bool done;
    };
    static constexpr std::size_t MAX_BATCH = 256;
    // Runs of a request that meets deadlocks or conflicts with other processes, at most.
    static constexpr int MAX_ATTEMPTS = 8;
    // Past this the log file is copied back and emptied between two group commits: passive
    // checkpoints alone never let it start over while writes keep coming.
    static constexpr std::uintmax_t WAL_LIMIT = 16u << 20;

    // Runs `work` on the writer thread inside a transaction and returns once that has
    // committed; rethrows what the work threw.
    void execute(const std::function<bool()>& work);
    void writeLoop();
    void runBatch(const std::vector<Job*>& batch);
    // One transaction of savepoints; false when it must run again (nothing of it stored).
    bool runTogether(const std::vector<Job*>& batch);
    // Inside a catch: records the job's error and rolls back its savepoint, or rethrows
    // when the transaction itself has ended.
    void keepGoingAfter(Job& job);
    static void failAll(const std::vector<Job*>& batch, const std::exception_ptr& error);
    void checkpointLoop(const std::string& path);
    void boundLog();

    static CivilDate checkedPlayer(std::string_view name, std::string_view dob);
    // Runs `change` on the writer; whether it changed exactly one row (else it is rolled back).
    bool changeOne(const std::function<void()>& change);
    std::optional<Player> findLocked(std::string_view code);
    bool recordLocked(const Progress& progress, std::optional<Player>& player);
    std::optional<PlayerReport> reportLocked(std::string_view code);
    bool storeSession(const LogSession& session, std::int64_t now, LogStoreResult& result);
    std::int64_t resolveGame(std::int64_t sessionId, const LogGame& game);

    std::string _path;
    int _busyTimeoutMs;
    Database _db;
    std::unique_ptr<Statements> _st;
    std::mutex _queueMutex;
    std::condition_variable _queueReady, _jobsDone, _stopRequested;
    std::deque<Job*> _queue;
    bool _stopping = false;
    std::minstd_rand _jitter{std::random_device{}()};
    std::thread _writer;
    std::thread _checkpointer;
};

}  // namespace service
