#pragma once

#include <cstdint>
#include <string>

#include "service/DatabaseEngine.h"

struct pg_conn;
struct pg_result;

namespace service {

// A connection to a PostgreSQL database named by a postgresql:// URL (libpq's form; its
// password better in PGPASSFILE or PGPASSWORD than on a command line). Times of day are read
// in this machine's time zone, and `lockTimeoutMs` bounds the wait for another's lock. A
// connection that broke is opened again at the next statement outside a transaction.
class PostgresConnection : public DatabaseEngine {
public:
    PostgresConnection(const std::string& url, int lockTimeoutMs);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    std::unique_ptr<EngineStatement> prepare(std::string_view sql) override;
    void exec(const char* sql) override;
    int changes() const override { return _changes; }
    bool inTransaction() const override;
    bool broken() const override;
    void begin() override;
    void commit() override;
    void rollback() override;
    std::string localDate(std::string_view msExpression) const override;
    std::string ddl(std::string_view sql) const override;

    // `?N` parameters as `$N`, outside quotes.
    static std::string numbered(std::string_view sql);

    // For its statements.
    pg_conn* handle() const { return _conn; }
    // Counts each new connection, so that a statement knows when to prepare itself again.
    std::uint64_t generation() const { return _generation; }
    bool transactionOpen() const { return _transaction; }
    // Reconnects a broken connection when no transaction of ours was open on it.
    void ensureOpen();
    std::string nextName() { return "tp" + std::to_string(++_names); }
    void setChanges(int changes) { _changes = changes; }
    // Throws a DatabaseError for a result that is not a success; frees it then.
    void check(pg_result* result, std::string_view what) const;

private:
    void configure();

    int _lockTimeoutMs;
    pg_conn* _conn = nullptr;
    std::uint64_t _generation = 0;
    std::uint64_t _names = 0;
    int _changes = 0;
    bool _transaction = false;
    bool _configured = false;
};

}  // namespace service
