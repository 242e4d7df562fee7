/*
 * Reads players, their events and their progress from the database for the specialist area. The
 * statements are prepared once and shared by all calls, so each read holds the mutex from binding
 * to reset; otherwise two threads would move the same cursor. The player list and the lookup by
 * code filter by viewer, while the other reads take a bare player id and apply no such filter.
 * Rows become typed records, except in the full copy, which turns them into JSON by column name.
 */
#include "service/ClinicRecords.h"

#include "service/Schema.h"

namespace service {

namespace {

// The players with their latest session and the number of local days they played on.
std::string playersSql(const Database& db) {
    // The column order is fixed by readPlayer, which reads by index. The left joins keep players
    // without sessions or a specialist: with no session the latest start is NULL and the count of
    // days 0.
    return "SELECT p.id, p.code, p.name, p.dob, p.level, p.score, p.completed, max(s.start_ms), "
           "count(DISTINCT " +
           db.localDate("s.start_ms") +
           "), p.specialist_id, c.name, "
           "p.archived_ms IS NOT NULL FROM players p LEFT JOIN sessions s ON s.player_id = p.id "
           "LEFT JOIN clinicians c ON c.id = p.specialist_id ";
}
// Only an administrator (?1) sees children that are not the viewer's (?2).
const char* const MAY_SEE = "(?1 <> 0 OR p.specialist_id = ?2) ";

// Keys are the column names, so a column added to a table appears in the copy with no change here.
// Two columns of the same name would overwrite each other, which is why the joined queries select
// g.* or e.* and not everything.
nlohmann::json rowOf(const Statement& st) {
    nlohmann::json row = nlohmann::json::object();
    for (int c = 0; c < st.columnCount(); ++c) {
        switch (st.kind(c)) {
            case Statement::Kind::Integer: row[st.columnName(c)] = st.integer(c); break;
            case Statement::Kind::Real: row[st.columnName(c)] = st.real(c); break;
            case Statement::Kind::Null: row[st.columnName(c)] = nullptr; break;
            // Texts the store keeps are UTF-8; anything else is written with replacements.
            default: row[st.columnName(c)] = st.text(c); break;
        }
    }
    return row;
}

// Expects a row of playersSql. The latest play and the specialist's id are left unset when NULL,
// so that they are not mistaken for a real time or id of 0.
ClinicPlayer readPlayer(const Statement& st) {
    ClinicPlayer p;
    p.id = st.integer(0);
    p.code = st.text(1);
    p.name = st.text(2);
    p.dob = st.text(3);
    p.level = static_cast<int>(st.integer(4));
    p.score = st.real(5);
    p.completed = st.integer(6) != 0;
    if (!st.isNull(7)) p.lastPlayMs = st.integer(7);
    p.daysPlayed = static_cast<long>(st.integer(8));
    if (!st.isNull(9)) p.specialistId = st.integer(9);
    p.specialistName = st.text(10);
    p.archived = st.integer(11) != 0;
    return p;
}

}  // namespace

// The parameters differ by statement: in the two player queries ?1 and ?2 are the viewer, and ?3
// is the archived flag in one and the code in the other; elsewhere ?1 is the player's id. A player
// without a specialist is seen by administrators only, as comparing NULL with ?2 is never true.
// The lookup by code does not look at archiving, so it finds archived players too. The export's
// order puts sounds presented at the same time side by side, L before R.
struct ClinicRecords::Statements {
    explicit Statements(Database& db)
        : allPlayers(db, playersSql(db) + "WHERE " + MAY_SEE +
                             "AND (p.archived_ms IS NOT NULL) = (?3 <> 0) GROUP BY p.id, c.name "
                             "ORDER BY lower(p.name), p.id"),
          playerByCode(db, playersSql(db) + "WHERE " + MAY_SEE + "AND p.code = ?3 GROUP BY p.id, c.name"),
          events(
              db,
              "SELECT e.session_id, e.ear, e.present, e.present_ms, e.response_ms, e.result, e.metric, "
              "e.response, e.played_ms, e.sound_ms, e.cut_by_pick FROM sessions s JOIN events e ON e.session_id = s.id "
              "WHERE s.player_id = ?1"),
          progress(db, "SELECT received_ms, level, score, status FROM progress WHERE player_id = ?1 ORDER BY id"),
          export_(db,
                  "SELECT s.start_ms, e.game_code, e.ear, e.present, e.present_ms, e.response, e.response_ms, "
                  "e.result, e.metric, e.level, e.onset_ms, e.played_ms, e.led, e.centred_overlap_ms, e.sound_ms, "
                  "e.cut_by_pick "
                  "FROM sessions s JOIN events e ON e.session_id = s.id "
                  "WHERE s.player_id = ?1 ORDER BY e.present_ms, e.ear, e.id"),
          playerRow(db, "SELECT * FROM players WHERE id = ?1"),
          sessionRows(db, "SELECT * FROM sessions WHERE player_id = ?1 ORDER BY id"),
          gameRows(db,
                   "SELECT g.* FROM games g JOIN sessions s ON s.id = g.session_id WHERE s.player_id = ?1 "
                   "ORDER BY g.id"),
          eventRows(db,
                    "SELECT e.* FROM events e JOIN sessions s ON s.id = e.session_id WHERE s.player_id = ?1 "
                    "ORDER BY e.id"),
          progressRows(db, "SELECT * FROM progress WHERE player_id = ?1 ORDER BY id") {}

    Statement allPlayers, playerByCode, events, progress, export_, playerRow, sessionRows, gameRows, eventRows,
        progressRows;
};

ClinicRecords::ClinicRecords(const std::string& path, int busyTimeoutMs) : _db(path, busyTimeoutMs) {
    // The schema has to be ready before the statements are made, as they name its tables and
    // columns.
    Schema::prepare(_db);
    _db.leaveCheckpointsToWriter();
    _st = std::make_unique<Statements>(_db);
}

// Defined here, where Statements is complete; the unique_ptr could not delete it from the header,
// which only declares it.
ClinicRecords::~ClinicRecords() = default;

std::vector<ClinicPlayer> ClinicRecords::players(const Clinician& viewer, bool archived) {
    std::lock_guard lock(_mutex);
    std::vector<ClinicPlayer> out;
    Statement& st = _st->allPlayers.start().bind(1, viewer.admin ? 1 : 0).bind(2, viewer.id).bind(3, archived ? 1 : 0);
    while (st.step()) out.push_back(readPlayer(st));
    st.reset();
    return out;
}

std::optional<ClinicPlayer> ClinicRecords::player(const Clinician& viewer, std::string_view code) {
    std::lock_guard lock(_mutex);
    // A code that does not exist and one the viewer may not see both give no row, so the caller
    // gets the same empty result.
    Statement& st = _st->playerByCode.start().bind(1, viewer.admin ? 1 : 0).bind(2, viewer.id).bind(3, code);
    std::optional<ClinicPlayer> p;
    if (st.step()) p = readPlayer(st);
    st.reset();
    return p;
}

std::vector<ClinicEvent> ClinicRecords::events(std::int64_t playerId) {
    std::lock_guard lock(_mutex);
    std::vector<ClinicEvent> out;
    // The query has no ORDER BY, so callers must not count on the order of the events.
    Statement& st = _st->events.start().bind(1, playerId);
    while (st.step()) {
        ClinicEvent e;
        e.sessionId = st.integer(0);
        const std::string_view ear = st.textView(1);
        // Only the left and right ears are read; anything else is kept out of their figures.
        e.ear = ear == "L" ? 'L' : ear == "R" ? 'R' : '?';
        e.kind = ClinicFigures::kindOf(st.textView(2));
        e.presentMs = st.integer(3);
        e.responseMs = st.integer(4);
        e.correct = st.integer(5) != 0;
        e.metric = st.real(6);
        e.present = st.textView(2);
        e.response = st.textView(7);
        const auto played = st.isNull(8) ? std::nullopt : std::optional<double>(st.real(8));
        const auto whole = st.isNull(9) ? std::nullopt : std::optional<double>(st.real(9));
        e.cutByPick = st.integer(10) != 0;
        // Needs the four values read above it. A NULL played time stays unknown and is not taken
        // as 0: only a recorded time of 0 or less marks a sound that never began.
        e.heardInFull = ClinicFigures::countsAsHeard(e.present, played, whole, e.cutByPick);
        e.neverBegan = played && *played <= 0;
        out.push_back(std::move(e));
    }
    st.reset();
    return out;
}

std::vector<ProgressUpload> ClinicRecords::progress(std::int64_t playerId) {
    std::lock_guard lock(_mutex);
    std::vector<ProgressUpload> out;
    Statement& st = _st->progress.start().bind(1, playerId);
    while (st.step()) out.push_back({st.integer(0), static_cast<int>(st.integer(1)), st.real(2), st.text(3)});
    st.reset();
    return out;
}

nlohmann::json ClinicRecords::everything(std::int64_t playerId) {
    std::lock_guard lock(_mutex);
    nlohmann::json out = nlohmann::json::object();
    const struct {
        const char* name;
        Statement* st;
    } tables[] = {{"player", &_st->playerRow},
                  {"sessions", &_st->sessionRows},
                  {"games", &_st->gameRows},
                  {"events", &_st->eventRows},
                  {"progress", &_st->progressRows}};
    for (const auto& t : tables) {
        nlohmann::json rows = nlohmann::json::array();
        Statement& st = t.st->start().bind(1, playerId);
        while (st.step()) rows.push_back(rowOf(st));
        st.reset();
        out[t.name] = std::move(rows);
    }
    // Each table gives an array, but the player is one row: it is unwrapped to an object, or to
    // null when the id matches nobody. The conditional makes a copy first, so the array can be
    // replaced by its own element.
    out["player"] = out["player"].empty() ? nlohmann::json() : out["player"][0];
    return out;
}

// `take` runs with the mutex held and the statement half read, so it should be quick and must not
// call back into this object. It may throw: the statement is reset and the exception passed on.
void ClinicRecords::eachEvent(std::int64_t playerId, const std::function<void(const LoggedEvent&)>& take) {
    std::lock_guard lock(_mutex);
    Statement& st = _st->export_.start().bind(1, playerId);
    // One object serves all rows, so `take` must copy what it wants to keep. NULL columns are set
    // to nullopt on each row, or the value of an earlier event would linger.
    LoggedEvent e;
    try {
        while (st.step()) {
            e.sessionStartMs = st.integer(0);
            e.gameCode = st.textView(1);
            e.ear = st.textView(2);
            e.present = st.textView(3);
            e.presentMs = st.integer(4);
            e.response = st.textView(5);
            e.responseMs = st.integer(6);
            e.correct = st.integer(7) != 0;
            e.metric = st.real(8);
            e.level = st.isNull(9) ? std::nullopt : std::optional<int>(static_cast<int>(st.integer(9)));
            e.onsetMs = st.isNull(10) ? std::nullopt : std::optional<std::int64_t>(st.integer(10));
            e.playedMs = st.isNull(11) ? std::nullopt : std::optional<double>(st.real(11));
            e.led = st.isNull(12) ? std::nullopt : std::optional<bool>(st.integer(12) != 0);
            e.centredOverlapMs = st.isNull(13) ? std::nullopt : std::optional<double>(st.real(13));
            e.soundMs = st.isNull(14) ? std::nullopt : std::optional<double>(st.real(14));
            e.cutByPick = st.integer(15) != 0;
            take(e);
        }
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
}

}  // namespace service
