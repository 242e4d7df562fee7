/*
 * Writes and reads the audit table through three statements made once on a connection of its own.
 * record(), latest() and each() hold the same mutex, since they share that connection; append()
 * takes no lock and works on whatever statement the caller hands it. The column order in COLUMNS
 * and the indexes in readEntry() must change together.
 */
#include "service/AuditTrail.h"

#include "service/Schema.h"

namespace service {

namespace {

const char* const COLUMNS = "at_ms, clinician_id, clinician, address, action, player_id, detail";

AuditEntry readEntry(const Statement& st) {
    AuditEntry e;
    e.atMs = st.integer(0);
    if (!st.isNull(1)) e.clinicianId = st.integer(1);
    e.clinician = st.text(2);
    e.address = st.text(3);
    e.action = st.text(4);
    if (!st.isNull(5)) e.playerId = st.integer(5);
    e.detail = st.text(6);
    return e;
}

// Called from the initialiser of _insert, so that the tables are there before the first statement
// is made. This needs _db declared ahead of the statements.
Database& prepared(Database& db) {
    Schema::prepare(db);
    db.leaveCheckpointsToWriter();
    return db;
}

}  // namespace

const char* const AuditTrail::INSERT_SQL =
    "INSERT INTO audit(at_ms, clinician_id, clinician, address, action, player_id, detail) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";

AuditTrail::AuditTrail(const std::string& path, int busyTimeoutMs)
    : _db(path, busyTimeoutMs),
      _insert(prepared(_db), INSERT_SQL),
      _latest(_db, std::string("SELECT ") + COLUMNS + " FROM audit ORDER BY id DESC LIMIT ?1"),
      _all(_db, std::string("SELECT ") + COLUMNS + " FROM audit ORDER BY id") {}

void AuditTrail::record(const AuditEntry& e) {
    std::lock_guard lock(_mutex);
    append(_insert, e);
}

void AuditTrail::append(Statement& insert, const AuditEntry& e) {
    Statement& st = insert.start().bind(1, e.atMs);
    e.clinicianId ? st.bind(2, *e.clinicianId) : st.bindNull(2);
    st.bind(3, e.clinician).bind(4, e.address).bind(5, e.action);
    e.playerId ? st.bind(6, *e.playerId) : st.bindNull(6);
    st.bind(7, e.detail).run();
}

std::vector<AuditEntry> AuditTrail::latest(std::size_t limit) {
    std::lock_guard lock(_mutex);
    std::vector<AuditEntry> out;
    Statement& st = _latest.start().bind(1, static_cast<std::int64_t>(limit));
    while (st.step()) out.push_back(readEntry(st));
    st.reset();
    return out;
}

// take runs with the mutex held, so it must not call record(), latest() or each() on this object:
// std::mutex can't be locked twice by one thread.
void AuditTrail::each(const std::function<void(const AuditEntry&)>& take) {
    std::lock_guard lock(_mutex);
    Statement& st = _all.start();
    try {
        while (st.step()) take(readEntry(st));
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
}

}  // namespace service
