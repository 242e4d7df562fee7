#include "service/Schema.h"

#include "service/Database.h"

namespace service {

namespace {

// The tables as the first version made them; later steps change them only by migrate().
const char* const FIRST = R"sql(
CREATE TABLE IF NOT EXISTS players(
  id INTEGER PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  dob TEXT NOT NULL,
  level INTEGER NOT NULL,
  score REAL NOT NULL DEFAULT 0,
  achievements TEXT NOT NULL DEFAULT '',
  data TEXT NOT NULL DEFAULT '',
  completed INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS progress(
  id INTEGER PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  received_ms INTEGER NOT NULL,
  level INTEGER NOT NULL,
  score REAL NOT NULL,
  achievements TEXT NOT NULL,
  data TEXT NOT NULL,
  status TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS progress_player ON progress(player_id);
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  start_ms INTEGER NOT NULL,
  stuck INTEGER NOT NULL,
  first_received_ms INTEGER NOT NULL,
  last_received_ms INTEGER NOT NULL,
  UNIQUE(player_id, start_ms)
);
CREATE TABLE IF NOT EXISTS games(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  game_code TEXT NOT NULL,
  ear TEXT NOT NULL,
  score REAL NOT NULL,
  score_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS games_session ON games(session_id, game_code, ear);
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  game_id INTEGER NOT NULL REFERENCES games(id),
  game_code TEXT NOT NULL,
  ear TEXT NOT NULL,
  present TEXT NOT NULL,
  present_ms INTEGER NOT NULL,
  response TEXT NOT NULL,
  response_ms INTEGER NOT NULL,
  result INTEGER NOT NULL,
  metric REAL NOT NULL,
  level INTEGER,
  UNIQUE(session_id, game_code, ear, present_ms, present, response_ms, response)
);
CREATE INDEX IF NOT EXISTS events_game ON events(game_id);
CREATE TABLE IF NOT EXISTS clinicians(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  failed_signins INTEGER NOT NULL DEFAULT 0,
  locked_until_ms INTEGER NOT NULL DEFAULT 0,
  must_change INTEGER NOT NULL DEFAULT 1,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS clinician_sessions(
  token_hash TEXT PRIMARY KEY,
  clinician_id INTEGER NOT NULL REFERENCES clinicians(id),
  expires_ms INTEGER NOT NULL
);
)sql";

// Step n brings version n - 1 to version n; step 1 is FIRST itself.
const char* const STEPS[] = {
    nullptr,
    nullptr,
    // 2: each player belongs to a specialist (none for those made before), can be archived;
    // administrators; the record of who did what, which names a child by id alone so that
    // an erasure leaves it whole.
    R"sql(
ALTER TABLE players ADD COLUMN specialist_id INTEGER REFERENCES clinicians(id);
ALTER TABLE players ADD COLUMN archived_ms INTEGER;
CREATE INDEX IF NOT EXISTS players_specialist ON players(specialist_id);
ALTER TABLE clinicians ADD COLUMN is_admin INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS audit(
  id INTEGER PRIMARY KEY,
  at_ms INTEGER NOT NULL,
  clinician_id INTEGER,
  clinician TEXT NOT NULL,
  address TEXT NOT NULL,
  action TEXT NOT NULL,
  player_id INTEGER,
  detail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS audit_player ON audit(player_id);
)sql",
    // 3: what each ear heard, as the newer upload may tell it; NULL, unknown, for the rows of
    // the older upload and of earlier versions.
    R"sql(
ALTER TABLE events ADD COLUMN onset_ms INTEGER;
ALTER TABLE events ADD COLUMN played_ms REAL;
ALTER TABLE events ADD COLUMN led INTEGER;
ALTER TABLE events ADD COLUMN centred_overlap_ms REAL;
)sql",
    // 4: the whole length of the sound each ear was given, which the rule for "heard in full"
    // goes by when known; NULL for the rows of before.
    R"sql(
ALTER TABLE events ADD COLUMN sound_ms REAL;
)sql",
    // 5: the failed sign-ins of every service process on the database, per client address
    // (name ''), per typed name (address '', the name's hash) and per pair; trusted: the pair
    // has signed in.
    R"sql(
CREATE TABLE IF NOT EXISTS sign_in_counts(
  scope INTEGER NOT NULL,
  address TEXT NOT NULL,
  name TEXT NOT NULL,
  failures INTEGER NOT NULL,
  last_ms BIGINT NOT NULL,
  trusted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(scope, address, name)
);
CREATE INDEX IF NOT EXISTS sign_in_counts_age ON sign_in_counts(scope, last_ms);
)sql",
    // 6: the sound was cut short by the child's own pick, which makes an early answer and
    // not a trial unheard; the rows of before were cut by nothing the log knew of.
    R"sql(
ALTER TABLE events ADD COLUMN cut_by_pick INTEGER NOT NULL DEFAULT 0;
)sql",
};
static_assert(sizeof STEPS / sizeof STEPS[0] == Schema::VERSION + 1);

// SQLite keeps the version in the file's user_version, as every earlier release did; the
// other engine in a table of its own.
int storedVersion(Database& db) {
    if (db.engine() == Engine::SQLite) {
        Statement st(db, "PRAGMA user_version");
        const int version = st.step() ? static_cast<int>(st.integer(0)) : 0;
        st.reset();
        return version;
    }
    {
        Statement known(db, "SELECT to_regclass('schema_version') IS NOT NULL");
        const bool exists = known.step() && known.integer(0) != 0;
        known.reset();
        if (!exists) return 0;
    }
    Statement st(db, "SELECT coalesce(max(version), 0) FROM schema_version");
    const int version = st.step() ? static_cast<int>(st.integer(0)) : 0;
    st.reset();
    return version;
}

// Inside the steps' transaction: another process that starts at the same moment waits here
// until the steps are taken, then finds them done.
void holdSteps(Database& db) {
    if (db.engine() == Engine::SQLite) return;  // BEGIN IMMEDIATE already holds the file
    db.exec("SELECT pg_advisory_xact_lock(7152642)");
    db.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
}

void storeVersion(Database& db, int version) {
    if (db.engine() == Engine::SQLite) {
        db.exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
        return;
    }
    db.exec("DELETE FROM schema_version");
    Statement st(db, "INSERT INTO schema_version(version) VALUES(?1)");
    st.bind(1, version).run();
}

}  // namespace

void Schema::prepare(Database& db) {
    if (storedVersion(db) == VERSION) return;
    Transaction tx(db);
    holdSteps(db);
    const int found = storedVersion(db);
    if (found == VERSION) return;
    if (found > VERSION)
        throw DatabaseError("the database was made by a newer towerpals-service (version " + std::to_string(found) +
                            ")");
    db.exec(db.ddl(FIRST).c_str());
    for (int step = found < 1 ? 2 : found + 1; step <= VERSION; ++step) db.exec(db.ddl(STEPS[step]).c_str());
    storeVersion(db, VERSION);
    tx.commit();
}

}  // namespace service
