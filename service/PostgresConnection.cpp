/*
 * Runs the service's SQL on PostgreSQL through libpq, behind the same engine interface that
 * SQLite's dialect is written for. SQL text is rewritten on its way in: numbered turns parameter
 * marks into libpq's form, and ddl swaps column types. A statement prepares itself on the server,
 * runs at its first step and then walks the stored result row by row. When the connection is
 * replaced, its generation goes up, and a statement holding an older number prepares itself again
 * before it runs. The transaction flag decides whether a broken connection may be replaced at all.
 */
#include "service/PostgresConnection.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "runtime/core/Trace.h"
#include "service/Database.h"

namespace service {

namespace {

// Type numbers of the server's catalogue that rows are read by.
constexpr Oid BOOL_TYPE = 16, BYTEA_TYPE = 17, INT8_TYPE = 20, INT2_TYPE = 21, INT4_TYPE = 23, OID_TYPE = 26,
              FLOAT4_TYPE = 700, FLOAT8_TYPE = 701, NUMERIC_TYPE = 1700;

// libpq would otherwise print the server's notices to standard error.
void ignoreNotice(void*, const char*) {}

// This machine's zone, so that days are this machine's calendar days on both engines.
std::string localZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        // PostgreSQL wants the bare zone name, so a leading colon and the path up to "zoneinfo/"
        // (9 characters) are cut: ":/usr/share/zoneinfo/Europe/Paris" becomes "Europe/Paris".
        std::string zone = tz[0] == ':' ? tz + 1 : tz;
        if (const auto at = zone.find("zoneinfo/"); at != std::string::npos) zone.erase(0, at + 9);
        return zone;
    }
    char target[PATH_MAX];
    // readlink writes no terminating NUL, so the length it returns marks the end. It gives -1 when
    // the path is no link, and the zone then falls back to UTC.
    const ssize_t n = ::readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        const std::string path(target, static_cast<std::size_t>(n));
        if (const auto at = path.find("zoneinfo/"); at != std::string::npos) return path.substr(at + 9);
    }
    return "UTC";
}

bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// One prepared statement with its bound values and its current result. It keeps a reference to the
// connection, which must outlive it. Having no result means "not run yet": step executes then, and
// reset returns to that state.
class PostgresStatement : public EngineStatement {
public:
    PostgresStatement(PostgresConnection& db, std::string_view sql)
        : _db(db), _sql(PostgresConnection::numbered(sql)), _reads(_sql.starts_with("SELECT")) {
        prepareNow();
    }
    ~PostgresStatement() override {
        clearResult();
        // A prepared statement ends with its server session, so after a reconnect there is nothing
        // left to free under this name.
        if (_generation == _db.generation() && PQstatus(_db.handle()) == CONNECTION_OK)
            PQclear(PQexec(_db.handle(), ("DEALLOCATE " + _name).c_str()));
    }
    PostgresStatement(const PostgresStatement&) = delete;
    PostgresStatement& operator=(const PostgresStatement&) = delete;

    void reset() override {
        clearResult();
        // Bindings go too, so a parameter not bound again before the next step is sent as NULL.
        for (auto& v : _values) v.reset();
    }
    void bind(int index, std::int64_t value) override { slot(index) = std::to_string(value); }
    void bind(int index, double value) override {
        char text[64];
        // to_chars gives the shortest text that reads back as the same double, whatever the
        // locale: 0.1 is sent as "0.1".
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        slot(index) = std::string(text, end);
    }
    void bind(int index, std::string_view value) override {
        // The engine keeps no NUL in a text: refused rather than stored cut short.
        if (value.find('\0') != std::string_view::npos) throw DatabaseError("bind: a text with a NUL character");
        slot(index) = std::string(value);
    }
    void bindNull(int index) override { slot(index).reset(); }

    bool step() override {
        if (!_result) {
            execute();
            _row = -1;
        }
        // The row starts at -1, so the first step lands on row 0. Two rows give true, true, false;
        // a command without rows gives false at once. After the end the result is kept, so running
        // again takes a reset.
        return ++_row < PQntuples(_result);
    }
    std::int64_t integer(int column) const override {
        const char* v = value(column);
        if (!v) return 0;
        if (PQftype(_result, column) == BOOL_TYPE) return v[0] == 't' ? 1 : 0;
        std::int64_t n = 0;
        const char* end = v + std::strlen(v);
        const auto [ptr, ec] = std::from_chars(v, end, n);
        // Accepted only when the whole text is an integer. "12.7" stops at the point, goes to
        // strtod below and is cut to 12.
        if (ec == std::errc() && ptr == end) return n;
        return static_cast<std::int64_t>(std::strtod(v, nullptr));
    }
    double real(int column) const override {
        const char* v = value(column);
        if (!v) return 0;
        if (PQftype(_result, column) == BOOL_TYPE) return v[0] == 't' ? 1 : 0;
        double d = 0;
        // Text that is not a number leaves the 0 in place.
        std::from_chars(v, v + std::strlen(v), d);
        return d;
    }
    std::string_view textView(int column) const override {
        const char* v = value(column);
        if (!v) return {};
        // The view points into the stored result and is dead after reset or once the statement is
        // destroyed.
        return std::string_view(v, static_cast<std::size_t>(PQgetlength(_result, _row, column)));
    }
    bool isNull(int column) const override { return !value(column); }
    // Before the first step the count comes from the description fetched at prepare time; column
    // names are empty until then.
    int columnCount() const override { return _result ? PQnfields(_result) : _columns; }
    std::string columnName(int column) const override {
        const char* name = _result ? PQfname(_result, column) : nullptr;
        return name ? name : "";
    }
    // The numbers are 0 for integers, 1 for reals, 2 for text and the rest, 3 for bytes and 4 for
    // NULL. Booleans count as integers because integer() reads them as 1 or 0.
    int kind(int column) const override {
        if (!value(column)) return 4;
        switch (PQftype(_result, column)) {
            case BOOL_TYPE:
            case INT2_TYPE:
            case INT4_TYPE:
            case INT8_TYPE:
            case OID_TYPE: return 0;
            case FLOAT4_TYPE:
            case FLOAT8_TYPE:
            case NUMERIC_TYPE: return 1;
            case BYTEA_TYPE: return 3;
            default: return 2;
        }
    }

private:
    void prepareNow() {
        _name = _db.nextName();
        // No parameter types are given, so the server infers them from the SQL.
        PGresult* prepared = PQprepare(_db.handle(), _name.c_str(), _sql.c_str(), 0, nullptr);
        _db.check(prepared, "prepare");
        PQclear(prepared);
        PGresult* described = PQdescribePrepared(_db.handle(), _name.c_str());
        _db.check(described, "prepare");
        // On a repeated prepare the SQL is the same, so the size does not change and the values
        // already bound stay.
        _values.resize(static_cast<std::size_t>(PQnparams(described)));
        _columns = PQnfields(described);
        PQclear(described);
        // Recorded last: if a check above throws, the old number stays and the next run prepares
        // again.
        _generation = _db.generation();
    }

    void execute() {
        // The connection is settled first, since reopening it may raise the generation compared on
        // the next line.
        _db.ensureOpen();
        if (_generation != _db.generation()) prepareNow();
        std::vector<const char*> values;
        values.reserve(_values.size());
        // These pointers borrow from _values, which must not be rebound or resized to another
        // length before the last call that uses them.
        for (const auto& v : _values) values.push_back(v ? v->c_str() : nullptr);
        // Without length and format arrays, and with result format 0, values travel as text both
        // ways; this is why the column readers parse strings.
        PGresult* result = PQexecPrepared(_db.handle(), _name.c_str(), static_cast<int>(values.size()), values.data(),
                                          nullptr, nullptr, 0);
        // A read on its own, outside a transaction, may simply be asked again of a new
        // connection; a write might have been done before the old one broke.
        if (PQresultStatus(result) != PGRES_TUPLES_OK && _reads && !_db.transactionOpen() &&
            PQstatus(_db.handle()) == CONNECTION_BAD) {
            PQclear(result);
            _db.ensureOpen();
            if (_generation != _db.generation()) prepareNow();
            result = PQexecPrepared(_db.handle(), _name.c_str(), static_cast<int>(values.size()), values.data(),
                                    nullptr, nullptr, 0);
        }
        // On failure this frees the result and throws, so _result stays null and a later step runs
        // the statement afresh.
        _db.check(result, "step");
        _result = result;
        // The status looks like "INSERT 0 3", for which PQcmdTuples gives "3". Other commands
        // leave the connection's last change count as it was.
        const char* status = PQcmdStatus(result);
        if (std::strncmp(status, "INSERT", 6) == 0 || std::strncmp(status, "UPDATE", 6) == 0 ||
            std::strncmp(status, "DELETE", 6) == 0)
            _db.setChanges(std::atoi(PQcmdTuples(result)));
    }

    std::optional<std::string>& slot(int index) {
        if (index < 1 || static_cast<std::size_t>(index) > _values.size())
            throw DatabaseError("bind: no parameter " + std::to_string(index));
        // Parameters count from 1, so index 1 is the first element.
        return _values[static_cast<std::size_t>(index - 1)];
    }

    // The text of a column of the current row; null for NULL and outside any row.
    const char* value(int column) const {
        if (!_result || _row < 0 || _row >= PQntuples(_result) || column < 0 || column >= PQnfields(_result))
            return nullptr;
        if (PQgetisnull(_result, _row, column)) return nullptr;
        return PQgetvalue(_result, _row, column);
    }

    void clearResult() {
        PQclear(_result);
        // Null makes the next step execute again, and keeps value() from reading a freed result.
        _result = nullptr;
    }

    PostgresConnection& _db;
    std::string _sql;
    bool _reads;
    std::string _name;
    // The connection's generation at the last successful prepare.
    std::uint64_t _generation = 0;
    // An empty optional is sent as NULL.
    std::vector<std::optional<std::string>> _values;
    int _columns = 0;
    PGresult* _result = nullptr;
    int _row = -1;
};

}  // namespace

PostgresConnection::PostgresConnection(const std::string& url, int lockTimeoutMs) : _lockTimeoutMs(lockTimeoutMs) {
    _conn = PQconnectdb(url.c_str());
    if (!_conn || PQstatus(_conn) != CONNECTION_OK) {
        // Copied into a string because PQfinish below frees the text that libpq owns.
        std::string message = _conn ? PQerrorMessage(_conn) : "out of memory";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        PQfinish(_conn);
        _conn = nullptr;
        throw DatabaseError("cannot open database " + Database::displayName(url) + ": " + message);
    }
    configure();
    _configured = true;
}

PostgresConnection::~PostgresConnection() { PQfinish(_conn); }

void PostgresConnection::configure() {
    PQsetNoticeProcessor(_conn, ignoreNotice, nullptr);
    // 0 would wait for ever here, where SQLite's 0 gives up at once.
    const std::string timeout = std::to_string(_lockTimeoutMs > 0 ? _lockTimeoutMs : 1);
    const char* values[] = {timeout.c_str()};
    // The false arguments make the settings last for the session instead of one transaction. A new
    // session starts without them, so ensureOpen calls this again.
    PGresult* set = PQexecParams(_conn,
                                 "SELECT set_config('lock_timeout', $1, false), "
                                 "set_config('client_min_messages', 'warning', false), "
                                 "set_config('client_encoding', 'UTF8', false)",
                                 1, nullptr, values, nullptr, nullptr, 0);
    check(set, "settings");
    PQclear(set);
    const std::string zone = localZone();
    const char* zoneValue[] = {zone.c_str()};
    PGresult* tz =
        PQexecParams(_conn, "SELECT set_config('TimeZone', $1, false)", 1, nullptr, zoneValue, nullptr, nullptr, 0);
    // Asked apart from the settings above, so that an unknown zone is only traced and does not
    // fail them.
    if (PQresultStatus(tz) != PGRES_TUPLES_OK)
        rt::Trace::write("PostgreSQL does not know the time zone " + zone + ": days are the server's");
    PQclear(tz);
}

void PostgresConnection::ensureOpen() {
    // Inside a transaction a broken connection is left alone: on a new one the earlier statements
    // would be gone while the later ones went through.
    if ((PQstatus(_conn) == CONNECTION_OK && _configured) || _transaction) return;
    if (PQstatus(_conn) != CONNECTION_OK) {
        // PQreset reconnects within the same handle, with the same parameters, so pointers to it
        // stay valid.
        PQreset(_conn);
        if (PQstatus(_conn) != CONNECTION_OK) return;  // the statement fails with the reason
        ++_generation;
    }
    // Until its settings are made (they may fail as the statement would), it is not used.
    _configured = false;
    // If this throws, the flag stays down and the next call comes back here, even though the
    // connection itself is up by then.
    configure();
    _configured = true;
}

void PostgresConnection::check(pg_result* result, std::string_view what) const {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    // The primary message only: the detail lines may quote the values of a row.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = primary ? primary : PQerrorMessage(_conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    // Copied before the result is freed, since the field belongs to it.
    const std::string code = state ? state : "";
    PQclear(result);
    // A conflict between serialisable transactions, a deadlock, or a connection the server
    // ended (it restarted, or an administrator cut it): worth running again, on a new one.
    const bool retryable = code == "40001" || code == "40P01" || PQstatus(_conn) == CONNECTION_BAD;
    throw DatabaseError(std::string(what) + ": " + message + (code.empty() ? "" : " (" + code + ")"), retryable);
}

std::unique_ptr<EngineStatement> PostgresConnection::prepare(std::string_view sql) {
    ensureOpen();
    // The statement refers back to this connection and has to be destroyed before it.
    return std::make_unique<PostgresStatement>(*this, sql);
}

void PostgresConnection::exec(const char* sql) {
    ensureOpen();
    PGresult* result = PQexec(_conn, sql);
    check(result, "exec");
    PQclear(result);
}

bool PostgresConnection::inTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(_conn);
    // A failed transaction still counts, as the server waits for its rollback. A lost connection
    // has an unknown status and gives false.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool PostgresConnection::broken() const { return PQstatus(_conn) == CONNECTION_BAD; }

void PostgresConnection::begin() {
    exec("BEGIN");
    // Raised only after BEGIN has succeeded. Raised earlier, it would stop exec from replacing a
    // broken connection first.
    _transaction = true;
}

void PostgresConnection::commit() {
    _transaction = false;
    // Sent directly and not through exec, which could reconnect now that the flag is down. COMMIT
    // on a fresh session has nothing to commit yet still reports success.
    PGresult* result = PQexec(_conn, "COMMIT");
    check(result, "commit");
    // A transaction that met an error ends in a rollback that still reads as success.
    const bool committed = std::strcmp(PQcmdStatus(result), "COMMIT") == 0;
    PQclear(result);
    if (!committed) throw DatabaseError("commit: the transaction was rolled back");
}

void PostgresConnection::rollback() {
    // Lowered first so that exec may replace a broken connection. The server has then dropped the
    // transaction already, and ROLLBACK outside one draws only a warning.
    _transaction = false;
    exec("ROLLBACK");
}

std::string PostgresConnection::localDate(std::string_view msExpression) const {
    // Milliseconds become seconds, and to_char uses the session's TimeZone from configure. In UTC,
    // 86400000 gives 86400 seconds and so 1970-01-02.
    return "to_char(to_timestamp((" + std::string(msExpression) + ") / 1000), 'YYYY-MM-DD')";
}

// For example "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2", and "?2"
// becomes "$2". A doubled quote inside a literal closes and reopens it, so the state stays right.
std::string PostgresConnection::numbered(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    char quote = 0;
    int next = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            std::size_t j = i + 1;
            while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') ++j;
            out += '$';
            if (j > i + 1) {
                out.append(sql.substr(i + 1, j - i - 1));
                // Steps back by one because the loop's own increment moves past the last digit.
                i = j - 1;
            } else {
                out += std::to_string(++next);
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Whole words outside quotes: SQLite's row id, integers and reals as the wide types.
std::string PostgresConnection::ddl(std::string_view sql) const {
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (quote || c == '\'' || c == '"') {
            // Opens on either quote character and closes only on the same one, so a " inside '...'
            // changes nothing.
            quote = quote ? (c == quote ? 0 : quote) : c;
            out += c;
            ++i;
            continue;
        }
        if (!isWordChar(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < sql.size() && isWordChar(sql[end])) ++end;
        const std::string_view word = sql.substr(i, end - i);
        // Tested before the plain INTEGER case, which would match as well. "id INTEGER PRIMARY
        // KEY, n INTEGER" becomes "id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, n
        // BIGINT". BY DEFAULT still lets an insert give its own id.
        if (word == "INTEGER" && sql.substr(end).starts_with(" PRIMARY KEY")) {
            out += "BIGINT GENERATED BY DEFAULT AS IDENTITY";
        } else if (word == "INTEGER") {
            out += "BIGINT";
        } else if (word == "REAL") {
            out += "DOUBLE PRECISION";
        } else {
            out.append(word);
        }
        i = end;
    }
    return out;
}

}  // namespace service
