/*
 * Stores players, progress uploads and game logs, and builds reports from them. Public methods
 * pass their database work, reads included, as a closure to execute(), which queues it and blocks
 * until the writer thread has run it. After construction the main connection and its statements
 * therefore belong to that thread, and the methods ending in Locked run only inside such closures.
 * The writer commits waiting jobs in batches and may run a closure again after a conflict, so a
 * closure must set its results afresh each time. On SQLite a second thread with its own connection
 * runs checkpoints.
 */
#include "service/Store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>

#include "runtime/core/Trace.h"
#include "runtime/core/Utf8.h"
#include "service/CivilDate.h"
#include "service/ClinicFigures.h"
#include "service/PlayerCode.h"
#include "service/PresentationLabel.h"
#include "service/Schema.h"

namespace service {

namespace {

// readPlayer reads these by position, so the list and its indexes must change together.
const char* const PLAYER_COLUMNS =
    "id, code, name, dob, level, score, achievements, data, completed, specialist_id, archived_ms IS NOT NULL";

// Wall-clock time, which can step back when the system clock is set; nothing may count on it
// growing.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Player readPlayer(const Statement& st) {
    Player p;
    p.id = st.integer(0);
    p.code = st.text(1);
    p.name = st.text(2);
    p.dob = st.text(3);
    p.level = static_cast<int>(st.integer(4));
    p.score = st.real(5);
    p.achievements = st.text(6);
    p.data = st.text(7);
    p.completed = st.integer(8) != 0;
    if (!st.isNull(9)) p.specialistId = st.integer(9);
    p.archived = st.integer(10) != 0;
    return p;
}

}  // namespace

// Player updates merge instead of overwrite: the level only rises, `completed` stays set once set,
// while score, achievements and data take the latest upload's values. Archiving an archived player
// keeps the first time, and the CASE without an ELSE gives NULL, which brings the player back.
struct Store::Statements {
    // The log statements let the same upload arrive twice: a known event is skipped, a known
    // session is updated and still returns its id, and a score is replaced only by one with the
    // same or a later time. A session's `stuck` can go from 1 to 0 but not back.
    explicit Statements(Database& db)
        : insertPlayer(db,
                       "INSERT INTO players(code, name, dob, level, created_ms, specialist_id) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                       "ON CONFLICT(code) DO NOTHING"),
          playerByCode(db, std::string("SELECT ") + PLAYER_COLUMNS + " FROM players WHERE code = ?1"),
          allPlayers(db, std::string("SELECT ") + PLAYER_COLUMNS + " FROM players ORDER BY id"),
          insertProgress(db,
                         "INSERT INTO progress(player_id, received_ms, level, score, achievements, data, status) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
          updatePlayer(db,
                       "UPDATE players SET level = CASE WHEN level > ?2 THEN level ELSE ?2 END, score = ?3, "
                       "achievements = ?4, data = ?5, completed = CASE WHEN ?6 <> 0 THEN 1 ELSE completed END "
                       "WHERE id = ?1"),
          upsertSession(db,
                        "INSERT INTO sessions(player_id, start_ms, stuck, first_received_ms, last_received_ms) "
                        "VALUES(?1, ?2, ?3, ?4, ?4) ON CONFLICT(player_id, start_ms) DO UPDATE SET "
                        "stuck = CASE WHEN excluded.stuck < sessions.stuck THEN excluded.stuck ELSE sessions.stuck "
                        "END, last_received_ms = excluded.last_received_ms RETURNING id"),
          gameOfEvent(db,
                      "SELECT game_id FROM events WHERE session_id = ?1 AND game_code = ?2 AND ear = ?3 AND "
                      "present_ms = ?4 AND present = ?5 AND response_ms = ?6 AND response = ?7"),
          scoredGame(db,
                     "SELECT id FROM games WHERE session_id = ?1 AND game_code = ?2 AND ear = ?3 AND "
                     "score >= 0 AND score_ms = ?4 ORDER BY id LIMIT 1"),
          openGame(db,
                   "SELECT g.id, (SELECT max(response_ms) FROM events e WHERE e.game_id = g.id) FROM games g "
                   "WHERE g.session_id = ?1 AND g.game_code = ?2 AND g.ear = ?3 AND g.score < 0 "
                   "ORDER BY g.id DESC LIMIT 1"),
          insertGame(db,
                     "INSERT INTO games(session_id, game_code, ear, score, score_ms) VALUES(?1, ?2, ?3, ?4, ?5) "
                     "RETURNING id"),
          scoreGame(db, "UPDATE games SET score = ?2, score_ms = ?3 WHERE id = ?1 AND (score < 0 OR score_ms <= ?3)"),
          insertEvent(db,
                      "INSERT INTO events(session_id, game_id, game_code, ear, present, present_ms, response, "
                      "response_ms, result, metric, level, onset_ms, played_ms, led, centred_overlap_ms, sound_ms, "
                      "cut_by_pick) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) "
                      "ON CONFLICT DO NOTHING"),
          tallies(db, "SELECT ear, level, " + db.localDate("present_ms") +
                          ", present, result, played_ms, sound_ms, cut_by_pick "
                          "FROM events WHERE session_id IN (SELECT id FROM sessions WHERE player_id = ?1)"),
          countSessions(db, "SELECT count(*) FROM sessions WHERE player_id = ?1"),
          countProgress(db, "SELECT count(*) FROM progress WHERE player_id = ?1"),
          editPlayer(db, "UPDATE players SET name = ?2, dob = ?3 WHERE id = ?1"),
          archivePlayer(db,
                        "UPDATE players SET archived_ms = CASE WHEN ?2 <> 0 THEN coalesce(archived_ms, ?3) END "
                        "WHERE id = ?1"),
          assignPlayer(db, "UPDATE players SET specialist_id = ?2 WHERE id = ?1"),
          eraseEvents(db, "DELETE FROM events WHERE session_id IN (SELECT id FROM sessions WHERE player_id = ?1)"),
          eraseGames(db, "DELETE FROM games WHERE session_id IN (SELECT id FROM sessions WHERE player_id = ?1)"),
          eraseSessions(db, "DELETE FROM sessions WHERE player_id = ?1"),
          eraseProgress(db, "DELETE FROM progress WHERE player_id = ?1"),
          erasePlayer(db, "DELETE FROM players WHERE id = ?1"),
          insertAudit(db, AuditTrail::INSERT_SQL) {}

    Statement insertPlayer, playerByCode, allPlayers, insertProgress, updatePlayer, upsertSession, gameOfEvent,
        scoredGame, openGame, insertGame, scoreGame, insertEvent, tallies, countSessions, countProgress, editPlayer,
        archivePlayer, assignPlayer, eraseEvents, eraseGames, eraseSessions, eraseProgress, erasePlayer, insertAudit;
};

Store::Store(const std::string& path, int busyTimeoutMs)
    : _path(path), _busyTimeoutMs(busyTimeoutMs), _db(path, busyTimeoutMs) {
    // The schema comes first because the statements name its tables.
    Schema::prepare(_db);
    _st = std::make_unique<Statements>(_db);
    // Checkpoints copy the log into the database file and flush it; done on a thread of
    // their own, and seldom, they keep that flush out of the answers' way (every flush of
    // the database file stalls the log's flushes behind it).
    _db.leaveCheckpointsToWriter();
    // Started once the statements exist, since the loop uses them as soon as a job arrives.
    _writer = std::thread([this] { writeLoop(); });
    // The path is captured by value: the constructor's reference may be gone while the thread
    // still runs.
    if (_db.engine() == Engine::SQLite) _checkpointer = std::thread([this, path] { checkpointLoop(path); });
}

// Runs on its own thread and its own connection, so it shares only the queue mutex and the stop
// flag with the rest. `failing` lets the first of a row of failures into the trace and keeps the
// others out until a checkpoint works again.
void Store::checkpointLoop(const std::string& path) {
    try {
        Database db(path, _busyTimeoutMs);
        bool failing = false;
        std::unique_lock lock(_queueMutex);
        while (!_stopping) {
            // Sleeps up to five seconds, or less when the destructor notifies; an early wake-up
            // only brings the round forward.
            _stopRequested.wait_for(lock, std::chrono::seconds(5));
            if (_stopping) break;
            // The mutex also guards the queue, so holding it through a checkpoint would stop
            // callers from queueing and the writer from taking jobs.
            lock.unlock();
            try {
                // PASSIVE copies what it can without waiting for readers or writers.
                db.exec("PRAGMA wal_checkpoint(PASSIVE)");
                failing = false;
            } catch (const DatabaseError& e) {
                // Tried again at the next round; the log file only grows meanwhile.
                if (!failing) rt::Trace::write(std::string("Store::checkpointLoop: checkpoint failed: ") + e.what());
                failing = true;
            }
            lock.lock();
        }
    } catch (const DatabaseError&) {
        // The log file grows until the next start checkpoints it; nothing is lost meanwhile.
        rt::Trace::write("Store::checkpointLoop stopped: the database cannot be opened twice");
    }
}

Store::~Store() {
    {
        // Set under the mutex, so that a thread which has just checked the flag cannot fall asleep
        // and miss the notification.
        std::lock_guard lock(_queueMutex);
        _stopping = true;
    }
    _queueReady.notify_all();
    _stopRequested.notify_all();
    // The writer leaves only when the queue is empty, so jobs already queued are still stored.
    // Both threads must end before the members they use are destroyed.
    _writer.join();
    if (_checkpointer.joinable()) _checkpointer.join();
}

// The job lives on this stack and the queue holds only its address, so the method must not return
// before `done`. `work` returns true to keep its changes and false to undo them without an error;
// what it throws is rethrown here, on the caller's thread. Never call this from inside a closure:
// the writer would wait for itself.
void Store::execute(const std::function<bool()>& work) {
    Job job{&work, nullptr, false};
    {
        std::lock_guard lock(_queueMutex);
        _queue.push_back(&job);
    }
    _queueReady.notify_one();
    std::unique_lock lock(_queueMutex);
    _jobsDone.wait(lock, [&] { return job.done; });
    if (job.error) std::rethrow_exception(job.error);
}

// Group commit: the jobs waiting together share one transaction and so one flush to disk,
// each inside a savepoint of its own, so that a refused or failed job leaves no trace and
// the others keep theirs. Nobody hears of a job before its transaction has committed.
void Store::writeLoop() {
    for (;;) {
        std::vector<Job*> batch;
        {
            std::unique_lock lock(_queueMutex);
            // A wake-up with an empty queue can only mean stopping, so the next line may return
            // without leaving a job behind.
            _queueReady.wait(lock, [&] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) return;
            while (!_queue.empty() && batch.size() < MAX_BATCH) {
                batch.push_back(_queue.front());
                _queue.pop_front();
            }
        }
        runBatch(batch);
        // Done between batches, when this connection has no transaction open; a checkpoint cannot
        // run inside one.
        boundLog();
        {
            std::lock_guard lock(_queueMutex);
            // Once the mutex is released, a caller that sees `done` may return and destroy its
            // job, so the batch's pointers must not be used after this block.
            for (Job* job : batch) job->done = true;
        }
        // All callers share one condition and each waits for its own job, so waking just one could
        // wake the wrong one.
        _jobsDone.notify_all();
    }
}

// runTogether returning true means the outcome is final, errors included; false means the whole
// transaction was lost and is worth running again. Only then are the jobs taken one at a time, in
// their queued order.
void Store::runBatch(const std::vector<Job*>& batch) {
    if (runTogether(batch)) return;
    // Another process's transaction met this one on the same rows in another order, or the
    // server's connection broke. Alone, each job holds fewer rows and is run again until it
    // gets through.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const std::vector<Job*> alone{batch[i]};
        // The pause between tries is random and its upper bound doubles: 0.5 to 4 ms after the
        // first failure, up to 8 ms after the second. The randomness keeps two processes from
        // colliding in step.
        for (int attempt = 1; !runTogether(alone); ++attempt) {
            if (_db.broken()) {
                // Not even a new connection: the rest would only wait for the same answer.
                for (std::size_t rest = i + 1; rest < batch.size(); ++rest) batch[rest]->error = batch[i]->error;
                return;
            }
            // The job keeps the error of its last try, which execute() then throws to the caller;
            // the loop goes on with the next job.
            if (attempt == MAX_ATTEMPTS) {
                rt::Trace::write("Store: a request met other writers " + std::to_string(attempt) + " times; given up");
                break;
            }
            // Apart from the other writer, which may be running the same again.
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(500, 2000 << attempt)(_jitter)));
        }
    }
}

// Returns false only when a retry may help. Each job's own failure is kept in its `error` and does
// not stop the others, while a failure of the transaction itself is given to all of them.
bool Store::runTogether(const std::vector<Job*>& batch) {
    // Clears what an earlier try left, or a job that now succeeds would still throw the old error.
    for (Job* job : batch) job->error = nullptr;
    try {
        Transaction tx(_db);
        for (Job* job : batch) {
            _db.exec("SAVEPOINT job");
            try {
                // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE follows
                // in both cases; otherwise savepoints would pile up until the commit.
                if (!(*job->work)()) _db.exec("ROLLBACK TO job");
                _db.exec("RELEASE job");
            } catch (const DatabaseError& e) {
                // A deadlock or a conflict with another process is the whole transaction's.
                if (e.retryable()) throw;
                keepGoingAfter(*job);
            } catch (...) {
                keepGoingAfter(*job);
            }
        }
        // A failed commit lands in the handlers below, so jobs whose work went well also report an
        // error: nothing of theirs was stored.
        tx.commit();
        return true;
    } catch (const DatabaseError& e) {
        failAll(batch, std::current_exception());
        return !e.retryable();
    } catch (...) {
        failAll(batch, std::current_exception());
        return true;
    }
}

// Call it only from within a catch block: it takes the exception being handled and may throw it
// on. Thrown on, it leaves the batch loop and reaches the outer handlers of runTogether, which
// fail the whole batch.
void Store::keepGoingAfter(Job& job) {
    job.error = std::current_exception();
    // Some faults (a full disk) end the whole transaction; then nothing of the batch may go
    // on outside it.
    if (!_db.inTransaction()) throw;
    // Undoes this job alone; the savepoints released before it keep their changes within the
    // transaction.
    _db.exec("ROLLBACK TO job");
    _db.exec("RELEASE job");
}

// A job that already has an error of its own keeps it, since that says more than the shared one.
void Store::failAll(const std::vector<Job*>& batch, const std::exception_ptr& error) {
    for (Job* job : batch)
        if (!job->error) job->error = error;
}

// Keeps the log file from growing without end when the passive checkpoints cannot keep up. It runs
// on the writer thread before the batch is answered, so a long checkpoint also delays those
// callers.
void Store::boundLog() {
    if (_db.engine() != Engine::SQLite) return;
    std::error_code error;
    // The error code form does not throw; a log file that is not there sets `error` and counts as
    // nothing to do.
    const std::uintmax_t size = std::filesystem::file_size(_path + "-wal", error);
    if (error || size <= WAL_LIMIT) return;
    try {
        // Waits for readers through the busy handler; a reader that outlasts it leaves the
        // log as it is until the next batch.
        _db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const DatabaseError& e) {
        rt::Trace::write(std::string("Store::boundLog: checkpoint failed: ") + e.what());
    }
}

bool Store::isValidName(std::string_view name) {
    if (name.empty() || name.size() > 100 || !rt::Utf8::valid(name)) return false;
    // Bytes from 0x80 up belong to characters already checked as UTF-8 and pass. Without the cast
    // they could be negative as plain char, fall below 0x20 and refuse every accented letter.
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

// Throws on the caller's thread before anything is queued. The parsed date is returned so that
// callers store its own text and not what was typed.
CivilDate Store::checkedPlayer(std::string_view name, std::string_view dob) {
    if (!isValidName(name))
        throw std::invalid_argument("the name must be 1 to 100 characters without control characters");
    const auto date = CivilDate::parse(dob);
    if (!date || date->year < 1900 || date->daysUntil(CivilDate::today()) < 0)
        throw std::invalid_argument("the date of birth must be a past date written YYYY-MM-DD");
    return *date;
}

Player Store::addPlayer(std::string_view name, std::string_view dob, int level,
                        std::optional<std::int64_t> specialistId) {
    const CivilDate date = checkedPlayer(name, dob);
    if (level < MIN_LEVEL || level > MAX_LEVEL) throw std::invalid_argument("the level is out of range");

    std::optional<Player> player;
    execute([&] {
        // Without this, a player found by a try that was rolled back would end the loop below at
        // once, and a row that no longer exists would be returned.
        player.reset();  // a retried batch runs it again
        // 40 bits of code space: a collision is rare, and retried with a fresh code.
        for (int attempt = 0; attempt < 32 && !player; ++attempt) {
            const std::string code = PlayerCode::generate();
            _st->insertPlayer.start().bind(1, code).bind(2, name).bind(3, date.text()).bind(4, level).bind(5, nowMs());
            if (specialistId)
                _st->insertPlayer.bind(6, *specialistId);
            else
                _st->insertPlayer.bindNull(6);
            _st->insertPlayer.run();
            // A taken code inserts nothing and gives 0 changes, so the loop draws another. A new
            // row is read back at once to get its id and the columns the insert left to their
            // defaults.
            if (_db.changes() == 1) player = findLocked(code);
        }
        // Throwing makes the writer undo this job and hands the error to the caller.
        if (!player) throw DatabaseError("no free player code found");
        return true;
    });
    return *player;
}

bool Store::editPlayer(std::int64_t id, std::string_view name, std::string_view dob) {
    const CivilDate date = checkedPlayer(name, dob);
    return changeOne([&] { _st->editPlayer.start().bind(1, id).bind(2, name).bind(3, date.text()).run(); });
}

// Archiving twice still matches the row and returns true; false means there is no such player.
bool Store::setArchived(std::int64_t id, bool archived) {
    return changeOne([&] { _st->archivePlayer.start().bind(1, id).bind(2, archived ? 1 : 0).bind(3, nowMs()).run(); });
}

bool Store::assignPlayer(std::int64_t id, std::optional<std::int64_t> specialistId) {
    return changeOne([&] {
        _st->assignPlayer.start().bind(1, id);
        if (specialistId)
            _st->assignPlayer.bind(2, *specialistId);
        else
            _st->assignPlayer.bindNull(2);
        _st->assignPlayer.run();
    });
}

// Events and games are found through the player's sessions, so the sessions must be deleted after
// them, and the player last of all. The audit entry is written in the same job, so neither the
// erasure nor its record can be stored without the other.
bool Store::erasePlayer(std::int64_t id, const AuditEntry& record) {
    bool erased = false;
    execute([&] {
        for (Statement* st :
             {&_st->eraseEvents, &_st->eraseGames, &_st->eraseSessions, &_st->eraseProgress, &_st->erasePlayer})
            st->start().bind(1, id).run();
        // Counts the last statement only, the delete from players. When it is 0, returning false
        // also undoes the deletes before it.
        erased = _db.changes() == 1;
        if (erased) AuditTrail::append(_st->insertAudit, record);
        return erased;
    });
    return erased;
}

// Runs an update meant for one row by id. The row counts as changed when it matches, even if its
// values stay the same, so false tells that the id is unknown.
bool Store::changeOne(const std::function<void()>& change) {
    bool changed = false;
    execute([&] {
        change();
        changed = _db.changes() == 1;
        return changed;
    });
    return changed;
}

std::vector<Player> Store::listPlayers() {
    std::vector<Player> players;
    execute([&] {
        players.clear();  // a retried batch runs it again
        Statement& st = _st->allPlayers.start();
        while (st.step()) players.push_back(readPlayer(st));
        st.reset();
        return true;
    });
    return players;
}

// For the writer thread only. At most one row can match, as the code is unique. It is copied out
// before the reset, which is needed because a single step leaves the statement in the middle of
// its run.
std::optional<Player> Store::findLocked(std::string_view code) {
    Statement& st = _st->playerByCode.start().bind(1, code);
    std::optional<Player> player;
    if (st.step()) player = readPlayer(st);
    st.reset();
    return player;
}

std::optional<Player> Store::findPlayer(std::string_view code) {
    std::optional<Player> player;
    execute([&] {
        player = findLocked(code);
        return true;
    });
    return player;
}

std::optional<Player> Store::recordProgress(const Progress& progress) {
    std::optional<Player> player;
    // For an unknown code the closure returns false, which undoes the job, and `player` stays
    // empty, so the caller gets nullopt and not an exception.
    execute([&] { return recordLocked(progress, player); });
    return player;
}

// The progress row keeps the upload as it came, while the player row is merged. With level 7
// stored and 5 uploaded, the history gains a 5 and the player stays at 7; the second lookup
// returns that merged state.
bool Store::recordLocked(const Progress& progress, std::optional<Player>& player) {
    player = findLocked(progress.code);
    if (!player) return false;
    _st->insertProgress.start()
        .bind(1, player->id)
        .bind(2, nowMs())
        .bind(3, progress.level)
        .bind(4, progress.score)
        .bind(5, progress.achievements)
        .bind(6, progress.data)
        .bind(7, progress.status)
        .run();
    _st->updatePlayer.start()
        .bind(1, player->id)
        .bind(2, progress.level)
        .bind(3, progress.score)
        .bind(4, progress.achievements)
        .bind(5, progress.data)
        .bind(6, progress.status == "COMPLETE" ? 1 : 0)
        .run();
    player = findLocked(progress.code);
    return true;
}

std::optional<LogStoreResult> Store::storeSessions(const std::vector<LogSession>& sessions) {
    std::optional<LogStoreResult> result;
    // Rows are taken in one order whatever order the upload lists its sessions in, so that two
    // processes storing the same sessions at once wait for each other instead of deadlocking.
    std::vector<const LogSession*> ordered;
    ordered.reserve(sessions.size());
    // Pointers suffice: execute() blocks until the work is over, so the caller's sessions outlive
    // them.
    for (const LogSession& session : sessions) ordered.push_back(&session);
    // Equal code and time keep the upload's order, so entries for the same session are applied in
    // the order they were sent.
    std::stable_sort(ordered.begin(), ordered.end(), [](const LogSession* a, const LogSession* b) {
        return std::tie(a->code, a->time) < std::tie(b->code, b->time);
    });
    execute([&] {
        result.reset();  // a retried batch runs it again
        // Filled locally and handed over only at the end, so a refused upload leaves the result
        // empty instead of half counted.
        LogStoreResult r;
        // One time for the whole upload, so all its sessions share the same received time.
        const std::int64_t now = nowMs();
        for (const LogSession* session : ordered) {
            // One unknown player refuses the whole upload: what went before is rolled back.
            if (!storeSession(*session, now, r)) return false;
        }
        result = r;
        return true;
    });
    return result;
}

bool Store::storeSession(const LogSession& session, std::int64_t now, LogStoreResult& result) {
    const auto player = findLocked(session.code);
    if (!player) return false;
    Statement& upsert = _st->upsertSession.start()
                            .bind(1, player->id)
                            .bind(2, session.time)
                            .bind(3, session.stuck ? 1 : 0)
                            .bind(4, now);
    // The upsert returns a row whether it inserts or updates, so no row is an error.
    if (!upsert.step()) _db.fail("session upsert");
    const std::int64_t sessionId = upsert.integer(0);
    upsert.reset();
    // Counts sessions in the upload, those already stored included.
    ++result.sessions;

    for (const LogGame& game : session.games) {
        // An unscored game without events carries nothing.
        if (game.events.empty() && game.score < 0) continue;
        const std::int64_t gameId = resolveGame(sessionId, game);
        // Needed when the score arrives for a game stored earlier without one. For a game just
        // inserted it writes the same values again.
        if (game.score >= 0) _st->scoreGame.start().bind(1, gameId).bind(2, game.score).bind(3, game.scoreTime).run();
        for (const LogEvent& e : game.events) {
            Statement& st = _st->insertEvent.start()
                                .bind(1, sessionId)
                                .bind(2, gameId)
                                .bind(3, game.gameCode)
                                .bind(4, game.ear)
                                .bind(5, e.present)
                                .bind(6, e.presentTime)
                                .bind(7, e.response)
                                .bind(8, e.responseTime)
                                .bind(9, e.result ? 1 : 0)
                                .bind(10, e.metric);
            // The level comes from the presentation's label; one that cannot be parsed is stored
            // with a NULL level, which the report lists as unknown.
            if (const auto label = PresentationLabel::parse(e.present))
                st.bind(11, label->level);
            else
                st.bindNull(11);
            // `led` has three states, so an absent value stays NULL instead of becoming a no.
            st.bindOptional(12, e.onsetTime)
                .bindOptional(13, e.playedMs)
                .bindOptional(14, e.led ? std::optional<int>(*e.led ? 1 : 0) : std::nullopt)
                .bindOptional(15, e.centredOverlapMs)
                .bindOptional(16, e.soundMs)
                .bind(17, e.cutByPick ? 1 : 0);
            st.run();
            // Received counts every event, stored only new ones: an upload of 10 events with 7
            // already known adds 10 and 3.
            ++result.eventsReceived;
            result.eventsStored += static_cast<std::size_t>(_db.changes());
        }
    }
    return true;
}

// Which stored game an uploaded one continues. The older form re-sends whole games, so a
// known event names it. The newer form sends only new events, which continue the ear's
// game that has no score yet, and repeats finished games without events, known by the
// time of their score. Anything else is a new game.
std::int64_t Store::resolveGame(std::int64_t sessionId, const LogGame& game) {
    // An upload carries a game's events as one run, so its first and last events tell
    // whether any of them are known.
    std::vector<const LogEvent*> probes;
    if (!game.events.empty()) probes.push_back(&game.events.front());
    // A single event is both first and last, so it is looked up once.
    if (game.events.size() > 1) probes.push_back(&game.events.back());
    for (const LogEvent* probe : probes) {
        const LogEvent& e = *probe;
        Statement& st = _st->gameOfEvent.start()
                            .bind(1, sessionId)
                            .bind(2, game.gameCode)
                            .bind(3, game.ear)
                            .bind(4, e.presentTime)
                            .bind(5, e.present)
                            .bind(6, e.responseTime)
                            .bind(7, e.response);
        if (st.step()) {
            // The id must be read before the reset, which ends the row.
            const std::int64_t id = st.integer(0);
            st.reset();
            return id;
        }
        st.reset();
    }
    // Reached when no probe was known. An upload that repeats a finished game is matched by
    // session, game code, ear and score time; the lowest id wins if several fit.
    if (game.score >= 0) {
        Statement& scored =
            _st->scoredGame.start().bind(1, sessionId).bind(2, game.gameCode).bind(3, game.ear).bind(4, game.scoreTime);
        const bool found = scored.step();
        const std::int64_t id = found ? scored.integer(0) : 0;
        scored.reset();
        if (found) return id;
    }
    // The newest game without a score. A game with a new score can also land here, and
    // storeSession then closes it by storing that score.
    Statement& open = _st->openGame.start().bind(1, sessionId).bind(2, game.gameCode).bind(3, game.ear);
    if (open.step()) {
        const std::int64_t id = open.integer(0);
        // The upload continues the open game unless it starts before that game's last stored
        // response: with 5000 stored, a first presentation at 5200 continues it and one at 4000
        // starts a new game. The order of the tests matters: a NULL maximum would read as 0, and
        // front() needs an event.
        const bool continues =
            open.isNull(1) || game.events.empty() || open.integer(1) <= game.events.front().presentTime;
        open.reset();
        if (continues) return id;
    } else {
        open.reset();
    }
    // Negative scores are stored as -1, the mark for a game without a score that the queries test
    // with score < 0.
    _st->insertGame.start()
        .bind(1, sessionId)
        .bind(2, game.gameCode)
        .bind(3, game.ear)
        .bind(4, game.score < 0 ? -1.0 : game.score)
        .bind(5, game.scoreTime);
    if (!_st->insertGame.step()) _db.fail("game insert");
    const std::int64_t id = _st->insertGame.integer(0);
    _st->insertGame.reset();
    return id;
}

std::optional<PlayerReport> Store::report(std::string_view code) {
    std::optional<PlayerReport> result;
    execute([&] {
        result = reportLocked(code);
        return true;
    });
    return result;
}

// Goes through the queue like other work, so it tests the writer thread as well as the database,
// and waits as long as the queue does. The count gives a row even for an empty table, so an empty
// database still answers.
bool Store::answers() {
    bool answered = false;
    try {
        execute([&] {
            Statement st(_db, "SELECT count(*) FROM (SELECT 1 FROM players LIMIT 1) AS one");
            answered = st.step();
            return true;
        });
    } catch (const std::exception&) {
        // The closure may have set true before its commit failed, so it is taken back here.
        answered = false;
    }
    return answered;
}

// Reads the player's events once and adds each to three tallies: by ear, by level and by day.
// Everything runs in one job, so the tallies and the counts come from the same transaction.
std::optional<PlayerReport> Store::reportLocked(std::string_view code) {
    auto player = findLocked(code);
    if (!player) return std::nullopt;
    PlayerReport report;
    report.player = *player;
    // Ordered as the report lists them: by ear; by level, the unknown one last, then ear; by
    // day, then ear.
    std::map<std::string, EarTally> totals;
    // The leading bool is true for an unknown level and sorts after false, which puts those rows
    // last. The level is compared as a number, so 2 comes before 10.
    std::map<std::tuple<bool, std::int64_t, std::string>, EarTally> byLevel;
    std::map<std::pair<std::string, std::string>, EarTally> byDay;
    struct Row {
        bool heard, neverBegan, cutByPick, correct;
    };
    // A presentation not heard stops early, so cutByPick and correct count heard ones only, and
    // neverBegan is a part of notHeard.
    auto add = [](EarTally& t, const std::string& ear, std::string heading, const Row& row) {
        t.ear = ear;
        t.heading = std::move(heading);
        ++t.presentations;
        if (!row.heard) {
            ++t.notHeard;
            if (row.neverBegan) ++t.neverBegan;
            return;
        }
        if (row.cutByPick) ++t.cutByPick;
        if (row.correct) ++t.correct;
    };
    Statement& rows = _st->tallies.start().bind(1, player->id);
    while (rows.step()) {
        const std::string ear = rows.text(0);
        const bool knownLevel = !rows.isNull(1);
        // The 0 is only a filler; the bool in the key keeps it apart from a real level 0.
        const std::int64_t level = knownLevel ? rows.integer(1) : 0;
        const std::string day = rows.text(2);
        const auto played = rows.isNull(5) ? std::nullopt : std::optional(rows.real(5));
        const auto whole = rows.isNull(6) ? std::nullopt : std::optional(rows.real(6));
        const bool cut = rows.integer(7) != 0;
        // Never began needs a recorded playing time of zero or less; a missing one is not taken as
        // such.
        const Row row{ClinicFigures::countsAsHeard(rows.textView(3), played, whole, cut), played && *played <= 0, cut,
                      rows.integer(4) != 0};
        add(totals[ear], ear, "", row);
        add(byLevel[{!knownLevel, level, ear}], ear, knownLevel ? std::to_string(level) : "?", row);
        add(byDay[{day, ear}], ear, day, row);
    }
    rows.reset();
    // The maps' key order becomes the report's order. Their tallies are moved out, so the maps are
    // not to be read after this.
    for (auto& [key, t] : totals) report.totals.push_back(std::move(t));
    for (auto& [key, t] : byLevel) report.byLevel.push_back(std::move(t));
    for (auto& [key, t] : byDay) report.byDay.push_back(std::move(t));
    // For statements with the player's id as their one parameter; resetting after the single row
    // leaves them ready for the next report.
    auto count = [&](Statement& st) {
        st.start().bind(1, player->id);
        const std::size_t n = st.step() ? static_cast<std::size_t>(st.integer(0)) : 0;
        st.reset();
        return n;
    };
    report.sessions = count(_st->countSessions);
    report.progressUploads = count(_st->countProgress);
    return report;
}

}  // namespace service
