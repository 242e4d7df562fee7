#include "service/DatabaseCopy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "service/Database.h"

namespace service {

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

Handle open(const std::string& path, int flags, std::string& error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK) error = path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    if (db) sqlite3_busy_timeout(db.get(), Database::BUSY_TIMEOUT_MS);
    return db;
}

// One step over every page: the source is read inside one read transaction, so the copy
// is the database as it was at one moment, whatever is written meanwhile.
std::string copyPages(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) return sqlite3_errmsg(to);
    int rc;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    sqlite3_backup_finish(backup);
    return rc == SQLITE_DONE ? std::string() : std::string(sqlite3_errstr(rc));
}

std::string checked(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    std::string found;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!found.empty()) found += "; ";
        const auto* text = sqlite3_column_text(st, 0);
        found += text ? reinterpret_cast<const char*>(text) : "";
    }
    if (rc != SQLITE_DONE) found = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return found;
}

}  // namespace

std::string DatabaseCopy::integrity(const std::string& path) {
    std::string error;
    Handle db = open(path, SQLITE_OPEN_READONLY, error);
    if (!error.empty()) return error;
    return checked(db.get());
}

std::string DatabaseCopy::backup(const std::string& from, const std::string& to) {
    std::string error;
    Handle source = open(from, SQLITE_OPEN_READONLY, error);
    if (!error.empty()) return error;
    // Made beside the target and renamed over it only once checked.
    const std::string partial = to + ".partial";
    std::filesystem::remove(partial);
    const int fd = ::open(partial.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return partial + ": cannot be made";
    ::close(fd);
    {
        Handle target = open(partial, SQLITE_OPEN_READWRITE, error);
        if (error.empty()) error = copyPages(source.get(), target.get());
        if (error.empty()) {
            const std::string found = checked(target.get());
            if (found != "ok") error = "the copy fails its integrity check: " + found;
        }
    }
    std::error_code ec;
    if (error.empty()) std::filesystem::rename(partial, to, ec);
    if (ec) error = to + ": " + ec.message();
    if (!error.empty()) std::filesystem::remove(partial, ec);
    return error;
}

std::string DatabaseCopy::restore(const std::string& from, const std::string& to) {
    const std::string found = integrity(from);
    if (found != "ok") return from + " is not a sound database: " + found;
    std::string error;
    Handle source = open(from, SQLITE_OPEN_READONLY, error);
    if (!error.empty()) return error;
    const bool existed = std::filesystem::exists(to);
    if (!existed) {
        const int fd = ::open(to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return to + ": cannot be made";
        ::close(fd);
    }
    Handle target = open(to, SQLITE_OPEN_READWRITE, error);
    if (!error.empty()) return error;
    // Written through the target's own connection, so that its journal sees every page.
    error = copyPages(source.get(), target.get());
    if (error.empty()) {
        const std::string after = checked(target.get());
        if (after != "ok") error = "the restored database fails its integrity check: " + after;
    }
    return error;
}

}  // namespace service
