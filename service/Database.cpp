#include "service/Database.h"

#include <algorithm>

#include "service/PostgresConnection.h"
#include "service/SqliteConnection.h"

namespace service {

namespace {

std::unique_ptr<DatabaseEngine> connect(Engine engine, const std::string& location, int busyTimeoutMs) {
    if (engine == Engine::PostgreSQL) return std::make_unique<PostgresConnection>(location, busyTimeoutMs);
    return std::make_unique<SqliteConnection>(location, busyTimeoutMs);
}

}  // namespace

Database::Database(const std::string& location, int busyTimeoutMs)
    : _engine(engineOf(location)), _connection(connect(_engine, location, busyTimeoutMs)) {}

Database::~Database() = default;

Engine Database::engineOf(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://") ? Engine::PostgreSQL
                                                                                        : Engine::SQLite;
}

std::string Database::displayName(std::string_view location) {
    std::string shown(location);
    if (engineOf(location) != Engine::PostgreSQL) return shown;
    // postgresql://user:PASSWORD@host/...: the user stays, the password goes.
    const std::size_t authority = shown.find("://") + 3;
    const std::size_t authorityEnd = std::min(shown.find_first_of("/?#", authority), shown.size());
    const std::size_t at = shown.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authority) {
        const std::size_t colon = shown.find(':', authority);
        if (colon < at) shown.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=PASSWORD&...
    for (std::size_t p = shown.find('?'); p != std::string::npos && p < shown.size(); p = shown.find('&', p)) {
        ++p;
        if (shown.compare(p, 9, "password=") != 0) continue;
        const std::size_t value = p + 9;
        const std::size_t end = std::min(shown.find_first_of("&#", value), shown.size());
        shown.replace(value, end - value, "***");
    }
    return shown;
}

void Database::exec(const char* sql) { _connection->exec(sql); }

int Database::changes() const { return _connection->changes(); }

bool Database::inTransaction() const { return _connection->inTransaction(); }

void Database::fail(std::string_view what) const { throw DatabaseError(std::string(what)); }

void Database::leaveCheckpointsToWriter() {
    if (_engine == Engine::SQLite) exec("PRAGMA wal_autocheckpoint=0");
}

Statement::Statement(Database& db, std::string_view sql) : _st(db.connection().prepare(sql)) {}

Statement::~Statement() = default;

Statement& Statement::start() {
    reset();
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    _st->bind(index, value);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    _st->bind(index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    _st->bind(index, value);
    return *this;
}

Statement& Statement::bindNull(int index) {
    _st->bindNull(index);
    return *this;
}

bool Statement::step() { return _st->step(); }

void Statement::run() {
    while (step()) {}
    reset();
}

void Statement::reset() { _st->reset(); }

std::int64_t Statement::integer(int column) const { return _st->integer(column); }

double Statement::real(int column) const { return _st->real(column); }

std::string Statement::text(int column) const { return std::string(_st->textView(column)); }

std::string_view Statement::textView(int column) const { return _st->textView(column); }

bool Statement::isNull(int column) const { return _st->isNull(column); }

int Statement::columnCount() const { return _st->columnCount(); }

std::string Statement::columnName(int column) const { return _st->columnName(column); }

Statement::Kind Statement::kind(int column) const { return static_cast<Kind>(_st->kind(column)); }

Transaction::Transaction(Database& db) : _db(db) { _db.connection().begin(); }

Transaction::~Transaction() {
    if (!_done) {
        try {
            _db.connection().rollback();
        } catch (const DatabaseError&) {
            // A failed statement may already have ended the transaction.
        }
    }
}

void Transaction::commit() {
    _db.connection().commit();
    _done = true;
}

}  // namespace service
