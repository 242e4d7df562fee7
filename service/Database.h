#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace service {

// Any failure of the database; the request that met it is rolled back.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database;

// A prepared statement. Values reach SQL only through bind(); never through the text.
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
    Database& _db;
    sqlite3_stmt* _stmt = nullptr;
};

// One SQLite connection in WAL mode with a busy timeout: how long a statement waits for
// another connection's lock before it fails. Not thread-safe by itself: the owner
// serialises use.
class Database {
public:
    static constexpr int BUSY_TIMEOUT_MS = 5000;

    explicit Database(const std::string& path, int busyTimeoutMs = BUSY_TIMEOUT_MS);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs fixed SQL text (schema, pragmas). Never pass outside input here.
    void exec(const char* sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    bool inTransaction() const;
    sqlite3* handle() const { return _db; }
    [[noreturn]] void fail(std::string_view what) const;

private:
    sqlite3* _db = nullptr;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless commit() ran.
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
