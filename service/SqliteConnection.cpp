#include "service/SqliteConnection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <climits>

#include "service/Database.h"

namespace service {

namespace {

class SqliteStatement : public EngineStatement {
public:
    SqliteStatement(const SqliteConnection& db, std::string_view sql) : _db(db) {
        // The persistent flag tells SQLite that the statement will be kept and reused. On failure
        // SQLite leaves _stmt null, so nothing is lost although the destructor does not run.
        if (sqlite3_prepare_v3(db.handle(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &_stmt,
                               nullptr) != SQLITE_OK)
            db.fail("prepare");
    }
    ~SqliteStatement() override { sqlite3_finalize(_stmt); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void reset() override {
        // A reset alone keeps the bound values; clearing them makes a forgotten parameter NULL
        // instead of the last run's value.
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    }
    void bind(int index, std::int64_t value) override {
        if (sqlite3_bind_int64(_stmt, index, value) != SQLITE_OK) _db.fail("bind");
    }
    void bind(int index, double value) override {
        if (sqlite3_bind_double(_stmt, index, value) != SQLITE_OK) _db.fail("bind");
    }
    void bind(int index, std::string_view value) override {
        // SQLite takes the length as an int, and a longer text would be garbled by the cast below.
        if (value.size() > INT_MAX) throw DatabaseError("bind: text too long");
        // SQLITE_TRANSIENT makes SQLite copy the text, since the caller's view may be gone before
        // the step.
        if (sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            _db.fail("bind");
    }
    void bindNull(int index) override {
        if (sqlite3_bind_null(_stmt, index) != SQLITE_OK) _db.fail("bind");
    }
    bool step() override {
        const int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Ends the failed run so that the statement can be used again; the error message survives
        // the reset for fail().
        sqlite3_reset(_stmt);
        _db.fail("step");
    }
    std::int64_t integer(int column) const override { return sqlite3_column_int64(_stmt, column); }
    double real(int column) const override { return sqlite3_column_double(_stmt, column); }
    std::string_view textView(int column) const override {
        // The text must be asked for before its size, because the first call may convert the
        // value. The view holds only until the next step or reset, and NULL reads as an empty one,
        // told apart by isNull.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
        if (!p) return {};
        return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column)));
    }
    bool isNull(int column) const override { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }
    int columnCount() const override { return sqlite3_column_count(_stmt); }
    std::string columnName(int column) const override {
        const char* name = sqlite3_column_name(_stmt, column);
        return name ? name : "";
    }
    int kind(int column) const override {
        switch (sqlite3_column_type(_stmt, column)) {
            case SQLITE_INTEGER: return 0;
            case SQLITE_FLOAT: return 1;
            case SQLITE_TEXT: return 2;
            case SQLITE_BLOB: return 3;
            default: return 4;
        }
    }

private:
    const SqliteConnection& _db;
    sqlite3_stmt* _stmt = nullptr;
};

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, int busyTimeoutMs) {
    // The file holds children's names and dates of birth: readable by the owner only.
    const mode_t old = ::umask(077);
    // The mask is process-wide, so it is put back straight after the open, before anything can
    // throw. NOMUTEX leaves locking to the callers: one thread at a time may use the connection.
    const int rc =
        sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    ::umask(old);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and the message lives in it, so
        // it is copied before the close. The destructor will not run after this throw, hence the
        // close here.
        std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        throw DatabaseError("cannot open database " + path + ": " + message);
    }
    sqlite3_busy_timeout(_db, busyTimeoutMs);
    sqlite3_extended_result_codes(_db, 1);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
}

// The v2 close tolerates statements not yet finalized and frees the connection with the last of
// them.
SqliteConnection::~SqliteConnection() { sqlite3_close_v2(_db); }

std::unique_ptr<EngineStatement> SqliteConnection::prepare(std::string_view sql) {
    return std::make_unique<SqliteStatement>(*this, sql);
}

void SqliteConnection::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(_db);
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

int SqliteConnection::changes() const { return sqlite3_changes(_db); }

// SQLite leaves autocommit at BEGIN and returns to it at the end, also when it rolls back by
// itself after an error.
bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(_db) == 0; }

// Gives SQL text, not a date. The argument is pasted in unescaped, so it must be an expression
// from the code, such as a column name.
std::string SqliteConnection::localDate(std::string_view msExpression) const {
    return "date(" + std::string(msExpression) + " / 1000, 'unixepoch', 'localtime')";
}

void SqliteConnection::fail(std::string_view what) const {
    throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(_db));
}

}  // namespace service
