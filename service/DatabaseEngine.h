#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace service {

// What a Statement needs from the engine behind it. Columns count from 0, parameters from 1.
class EngineStatement {
public:
    virtual ~EngineStatement() = default;
    // Clears the bindings and any rows still held.
    virtual void reset() = 0;
    virtual void bind(int index, std::int64_t value) = 0;
    virtual void bind(int index, double value) = 0;
    virtual void bind(int index, std::string_view value) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual std::string_view textView(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual int columnCount() const = 0;
    virtual std::string columnName(int column) const = 0;
    // 0 integer, 1 real, 2 text, 3 blob, 4 null: Statement::Kind in that order.
    virtual int kind(int column) const = 0;
};

// One connection of one engine.
class DatabaseEngine {
public:
    virtual ~DatabaseEngine() = default;
    // `sql` numbers its parameters ?1, ?2 ...
    virtual std::unique_ptr<EngineStatement> prepare(std::string_view sql) = 0;
    virtual void exec(const char* sql) = 0;
    // Rows changed by the latest statement that changed any.
    virtual int changes() const = 0;
    virtual bool inTransaction() const = 0;
    // The server cannot be reached even after trying to connect again.
    virtual bool broken() const = 0;
    // Starts a transaction that takes the write lock at once.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // The local calendar day (YYYY-MM-DD) of `msExpression`, milliseconds since the epoch.
    virtual std::string localDate(std::string_view msExpression) const = 0;
    // The table definitions, as written for SQLite, in this engine's words.
    virtual std::string ddl(std::string_view sql) const = 0;
};

}  // namespace service
