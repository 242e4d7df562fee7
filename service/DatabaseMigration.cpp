#include "service/DatabaseMigration.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "service/Database.h"
#include "service/Schema.h"

namespace service {

namespace {

std::int64_t countOf(Database& db, const std::string& table) {
    // The name is one of tables(), never outside input.
    Statement st(db, "SELECT count(*) FROM " + table);
    const std::int64_t n = st.step() ? st.integer(0) : -1;
    st.reset();
    return n;
}

// The source file's column names go into the insert's text, so only plain names may: a file
// someone altered could otherwise change what that statement does.
bool plainName(std::string_view name) {
    return !name.empty() && name.size() <= 63 && std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}

// Every row of `table` from one database into the other, column by column as stored.
void copyTable(Database& from, Database& to, const std::string& table) {
    Statement read(from, "SELECT * FROM " + table + " ORDER BY 1");
    std::string columns, values;
    for (int c = 0; c < read.columnCount(); ++c) {
        if (!plainName(read.columnName(c)))
            throw DatabaseError("table " + table + " has a column this version does not know");
        if (c > 0) {
            columns += ", ";
            values += ", ";
        }
        columns += read.columnName(c);
        values += "?" + std::to_string(c + 1);
    }
    Statement write(to, "INSERT INTO " + table + "(" + columns + ") VALUES(" + values + ")");
    while (read.step()) {
        write.start();
        for (int c = 0; c < read.columnCount(); ++c) {
            switch (read.kind(c)) {
                case Statement::Kind::Integer: write.bind(c + 1, read.integer(c)); break;
                case Statement::Kind::Real: write.bind(c + 1, read.real(c)); break;
                case Statement::Kind::Text: write.bind(c + 1, read.textView(c)); break;
                case Statement::Kind::Null: write.bindNull(c + 1); break;
                case Statement::Kind::Blob:
                    throw DatabaseError("table " + table + ", column " + read.columnName(c) +
                                        ": bytes where the service keeps none");
            }
        }
        write.run();
    }
    read.reset();
}

// Ids made after the copy come after the copied ones.
void moveSequences(Database& to) {
    if (to.engine() != Engine::PostgreSQL) return;  // SQLite counts on from the largest rowid
    for (const std::string& table : DatabaseMigration::tables()) {
        Statement hasId(to,
                        "SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema() AND "
                        "table_name = ?1 AND column_name = 'id'");
        const bool id = hasId.start().bind(1, table).step() && hasId.integer(0) > 0;
        hasId.reset();
        if (!id) continue;
        Statement move(to, "SELECT setval(pg_get_serial_sequence('" + table + "', 'id'), coalesce(max(id), 0) + 1, " +
                               "false) FROM " + table);
        move.run();
    }
}

}  // namespace

const std::vector<std::string>& DatabaseMigration::tables() {
    static const std::vector<std::string> all{"clinicians", "players", "progress",           "sessions",      "games",
                                              "events",     "audit",   "clinician_sessions", "sign_in_counts"};
    return all;
}

DatabaseMigration::Result DatabaseMigration::copy(const std::string& from, const std::string& to) {
    Result result;
    try {
        std::error_code ec;
        if (Database::engineOf(from) != Engine::SQLite || !std::filesystem::is_regular_file(from, ec)) {
            result.error = "no SQLite database at " + from;
            return result;
        }
        Database source(from);
        Schema::prepare(source);
        {
            Statement st(source, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
            while (st.step()) {
                const std::string name = st.text(0);
                if (name.rfind("sqlite_", 0) == 0) continue;
                if (std::find(tables().begin(), tables().end(), name) == tables().end()) {
                    result.error = "the database holds a table this version does not know: " + name;
                    return result;
                }
            }
        }
        Database target(to);
        Schema::prepare(target);
        // One picture of the source, however long the copy takes.
        source.exec("BEGIN");
        Transaction tx(target);
        for (const std::string& table : tables())
            if (const std::int64_t n = countOf(target, table); n != 0) {
                result.error = "the target is not empty: " + table + " holds " + std::to_string(n) + " rows";
                return result;
            }
        for (const std::string& table : tables()) copyTable(source, target, table);
        for (const std::string& table : tables()) {
            const std::int64_t there = countOf(target, table), here = countOf(source, table);
            if (there != here) {
                result.error =
                    table + ": " + std::to_string(here) + " rows in the source, " + std::to_string(there) + " copied";
                result.rows.clear();
                return result;
            }
            result.rows.emplace_back(table, there);
        }
        moveSequences(target);
        tx.commit();
        source.exec("ROLLBACK");
    } catch (const std::exception& e) {
        result.error = e.what();
        result.rows.clear();
    }
    return result;
}

}  // namespace service
