/*
 * Declares the SQLite side of the engine interface. Callers work through the virtual methods,
 * while the statements it prepares use handle() and fail() and so must not be used after the
 * connection is gone.
 */
#pragma once

#include <string>

#include "service/DatabaseEngine.h"

struct sqlite3;

namespace service {

// A connection to one SQLite file in WAL mode, every write flushed before it counts.
class SqliteConnection : public DatabaseEngine {
public:
    SqliteConnection(const std::string& path, int busyTimeoutMs);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::unique_ptr<EngineStatement> prepare(std::string_view sql) override;
    void exec(const char* sql) override;
    int changes() const override;
    bool inTransaction() const override;
    bool broken() const override { return false; }
    // Takes the write lock at once: a transaction that began by reading could be refused when it
    // later turned to writing.
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() override { exec("ROLLBACK"); }
    std::string localDate(std::string_view msExpression) const override;
    std::string ddl(std::string_view sql) const override { return std::string(sql); }

    [[noreturn]] void fail(std::string_view what) const;
    sqlite3* handle() const { return _db; }

private:
    sqlite3* _db = nullptr;
};

}  // namespace service
