#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "service/DatabaseEngine.h"

namespace service {

// Any failure of the database; the request that met it is rolled back. A retryable one (a
// deadlock or a conflict between writers) may succeed when the whole transaction runs again.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& what, bool retryable = false)
        : std::runtime_error(what), _retryable(retryable) {}
    bool retryable() const { return _retryable; }

private:
    bool _retryable;
};

enum class Engine { SQLite, PostgreSQL };

class Database;

// A prepared statement. Values reach SQL only through bind(); never through the text, whose
// parameters are numbered ?1, ?2 ...
class Statement {
public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Resets the statement and clears its bindings: call before every use.
    Statement& start();

    // Parameters count from 1. Each bind returns *this so that binds chain.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view value);
    Statement& bindNull(int index);
    // NULL for none.
    template <typename T>
    Statement& bindOptional(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows, then resets it.
    void run();
    void reset();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    // Valid until the next step or reset.
    std::string_view textView(int column) const;
    bool isNull(int column) const;
    // For rows read whole, whatever their columns.
    enum class Kind { Integer, Real, Text, Blob, Null };
    int columnCount() const;
    std::string columnName(int column) const;
    Kind kind(int column) const;

private:
    std::unique_ptr<EngineStatement> _st;
};

// One connection: to an SQLite file in WAL mode, or to a PostgreSQL database named by a
// postgresql:// URL. The busy timeout is how long a statement waits for another
// connection's lock before it fails. Not thread-safe by itself: the owner serialises use.
class Database {
public:
    static constexpr int BUSY_TIMEOUT_MS = 5000;

    explicit Database(const std::string& location, int busyTimeoutMs = BUSY_TIMEOUT_MS);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs fixed SQL text (schema, savepoints). Never pass outside input here.
    void exec(const char* sql);
    int changes() const;
    bool inTransaction() const;
    // The server cannot be reached even after trying to connect again (never for a file).
    bool broken() const { return _connection->broken(); }
    Engine engine() const { return _engine; }
    DatabaseEngine& connection() { return *_connection; }
    [[noreturn]] void fail(std::string_view what) const;
    // SQL for the local calendar day (YYYY-MM-DD) of a time in milliseconds since the epoch.
    std::string localDate(std::string_view msExpression) const { return _connection->localDate(msExpression); }
    // Table definitions written for SQLite, in this engine's words.
    std::string ddl(std::string_view sql) const { return _connection->ddl(sql); }
    // SQLite: checkpoints are left to the store's writer (no-op elsewhere).
    void leaveCheckpointsToWriter();

    // Which engine a --db value names: a postgresql:// (or postgres://) URL, else a file.
    static Engine engineOf(std::string_view location);
    // The location fit for a trace or an error: a URL's password masked.
    static std::string displayName(std::string_view location);

private:
    Engine _engine;
    std::unique_ptr<DatabaseEngine> _connection;
};

// BEGIN (IMMEDIATE on SQLite) on construction, ROLLBACK on destruction unless commit() ran.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& _db;
    bool _done = false;
};

}  // namespace service
