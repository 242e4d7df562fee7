/*
 * Keeps named records of Values in memory and carries each to and from its own SQLite file. open()
 * finds a live storage in the registry or builds one and runs load(), which goes through
 * openDatabase() and readAll() and chooses by Outcome: use the file, move it aside and start anew,
 * or read it and never write. Edits touch _data alone until flush() encodes the record and
 * replaces the rows in one transaction. _format, _refused and _readOnly link the two halves: what
 * the load learned decides what the next write must do first, or whether it writes at all.
 */
#include "runtime/storage/SharedStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>

#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/storage/DataDirectory.h"
#include "runtime/storage/ValueCodec.h"

namespace rt {

namespace {

// 1: entries without checksums (read, and brought up to 2 by the next write).
constexpr int FORMAT = 2;
// Counted in bytes. The longest plain name built from it adds ".sqlite" (7), ".corrupt-" (9), the
// stamp (16) and "-journal" (8): 200 + 40 = 240, under the usual limit of 255 bytes for a file
// name.
constexpr std::size_t MAX_NAME = 200;

// Made on first use and never destroyed, because a storage let go during exit flushes and may
// still have a notice to give. The function is empty until a handler is set, so callers test it
// first.
SharedStorage::NoticeHandler& noticeHandler() {
    static auto* h = new SharedStorage::NoticeHandler();
    return *h;
}

// FNV-1a over the name and the value, so that a changed byte in either is seen.
sqlite3_int64 checksum(std::string_view name, std::string_view blob) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](std::string_view bytes) {
        for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    };
    add(name);
    // A byte between the two parts marks where the name ends; without it the name "ab" with value
    // "c" would give the same sum as "a" with "bc". Sums are stored, so a change to any step here
    // makes existing entries read as damaged.
    h = (h ^ 0xffu) * 0x100000001b3ull;
    add(blob);
    return static_cast<sqlite3_int64>(h);
}

// Gives -1 when the file cannot be examined, so that a test for "> 0" treats a missing file and an
// empty one alike.
off_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Storages by file path; main thread only. Never destroyed, so that a storage let go
// during the program's exit can still find it.
std::map<std::string, std::weak_ptr<SharedStorage>>& registry() {
    static auto* r = new std::map<std::string, std::weak_ptr<SharedStorage>>();
    return *r;
}

// lstat looks at the name itself, so a link that points nowhere still counts as taken.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Sixteen characters, to the second. Two calls within one second give the same text, which is why
// moveAside() adds a counter.
std::string utcStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// A statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Preparing can succeed and still give no statement (SQL with nothing in it), so both are
    // tested. Finalising a null statement does nothing, so a failed one needs no special care.
    bool ok() const { return _rc == SQLITE_OK && _stmt; }
    sqlite3_stmt* get() const { return _stmt; }

private:
    sqlite3_stmt* _stmt = nullptr;
    int _rc = SQLITE_OK;
};

// Runs the statements of `sql` in turn and stops at the first that fails; the earlier ones stay
// done unless a transaction around them is rolled back.
bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Only SQLite's own word that the bytes are not a sound database is damage; a lock, a
// permission, a full or read-only disk say nothing about the data.
bool damagedBy(sqlite3* db) {
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff is 11, SQLITE_CORRUPT. The code is that of the latest call on `db`, so ask before
    // making another. No handle at all counts as a failure to open, not as damage.
    const int rc = db ? sqlite3_extended_errcode(db) & 0xff : SQLITE_CANTOPEN;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// An entry name as the trace (a log file) may show it. Player codes (eight characters,
// letters and digits) come into names as parts between '_': every part that mixes letters
// and digits, and every part of eight in a name of parts, is masked. Unprintable bytes of
// a damaged name become '?'.
std::string traceableName(std::string_view name) {
    constexpr std::size_t MAX_SHOWN = 80;
    const bool parts = name.find('_') != std::string_view::npos;
    std::string out;
    std::size_t start = 0;
    // "<=" gives a name that ends in '_' its last, empty part; after the last part `start` is size
    // + 1 and the loop ends.
    while (start <= name.size() && out.size() < MAX_SHOWN) {
        const std::size_t end = std::min(name.find('_', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        bool letter = false, digit = false;
        for (char c : part) {
            letter = letter || std::isalpha(static_cast<unsigned char>(c));
            digit = digit || std::isdigit(static_cast<unsigned char>(c));
        }
        // "settings" alone is shown, but in "my_settings" the second part has eight characters and
        // is masked, although it is a plain word: the rule would rather hide too much than show a
        // code.
        const bool mask = (letter && digit) || (parts && part.size() == 8);
        std::string shown = mask ? Trace::maskCode(part) : std::string(part);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
        out += shown;
        if (end < name.size()) out += '_';
        start = end + 1;
    }
    if (out.size() > MAX_SHOWN) out.resize(MAX_SHOWN);
    return out;
}

}  // namespace

bool SharedStorage::isValidName(std::string_view name) {
    if (name.empty() || name.size() > MAX_NAME || name.front() == '.') return false;
    for (char c : name) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would fall under 0x20;
        // as unsigned they pass.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::shared_ptr<SharedStorage> SharedStorage::open(std::string_view name) {
    return open(name, Settings::current().dataDir);
}

std::shared_ptr<SharedStorage> SharedStorage::open(std::string_view name, const std::string& dir) {
    if (!isValidName(name)) {
        Trace::write("SharedStorage::open: refused storage name \"" + std::string(name) + "\"");
        return nullptr;
    }
    // The path is the registry key, so "data" and "data/" must come out the same, or one file
    // would get two storages that overwrite each other. A lone "/" is left as it is.
    std::string base = dir.empty() ? std::string(".") : dir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string path = base + "/" + std::string(name) + ".sqlite";
    auto& reg = registry();
    if (auto it = reg.find(path); it != reg.end()) {
        if (auto existing = it->second.lock()) return existing;
    }
    std::string error;
    // Not fatal: load() meets the same trouble and reports it, and the caller still gets a storage
    // that works in memory. Null is returned for a refused name alone.
    if (!prepareDataDirectory(base, error)) Trace::write("SharedStorage::open: " + error);
    std::shared_ptr<SharedStorage> storage(new SharedStorage(std::string(name), path));
    storage->load();
    reg[path] = storage;
    return storage;
}

void SharedStorage::flushAll() {
    auto& reg = registry();
    for (auto it = reg.begin(); it != reg.end();) {
        if (auto storage = it->second.lock()) {
            storage->flush();
            // Advance while `storage` still holds the object. If it turns out to be the last
            // owner, the destructor erases this very entry at the end of the block, and an
            // iterator still on it would be invalid.
            ++it;
        } else {
            it = reg.erase(it);
        }
    }
}

SharedStorage::SharedStorage(std::string name, std::string path) : _name(std::move(name)), _path(std::move(path)) {}

// The last chance to write changes; a failure here has no caller to tell, so it shows in the trace
// or a notice. The registry entry goes only if expired, since a live one under the same path
// belongs to another object.
SharedStorage::~SharedStorage() {
    flush();
    closeDatabase();
    auto& reg = registry();
    if (auto it = reg.find(_path); it != reg.end() && it->second.expired()) reg.erase(it);
}

// This, remove() and clear() change memory alone and work on a read-only storage too, where no
// flush will carry the change to the file.
void SharedStorage::set(std::string_view key, Value value) { _data.set(key, std::move(value)); }

bool SharedStorage::remove(std::string_view key) { return _data.asRecord().erase(key); }

void SharedStorage::clear() { _data.asRecord().clear(); }

// Notices already given are not repeated to a handler set later, because the flags in cannotKeep()
// and damaged() are set even when there is none. Set it before the first open().
void SharedStorage::setNoticeHandler(NoticeHandler handler) { noticeHandler() = std::move(handler); }

void SharedStorage::load() {
    std::string error;
    Outcome outcome = openDatabase(error);
    if (outcome == Outcome::Ok) outcome = readAll(error);
    if (outcome == Outcome::Ok) {
        // Single bad entries leave the file in place; their rows wait in _refused for the next
        // flush.
        if (!_refused.empty()) damaged(std::to_string(_refused.size()) + " entries could not be read");
        return;
    }
    _data = Value::record();
    _refused.clear();
    _salvaged.clear();
    if (outcome == Outcome::Damaged) {
        moveAside(error);
        damaged(error);
        // With the old file moved away the path is free, and openDatabase() makes a new store
        // there.
        if (openDatabase(error) != Outcome::Ok) cannotKeep(error);
        return;
    }
    closeDatabase();
    if (fileSize(_path) > 0) {
        // Someone else's lock, a file or disk we may not write: read what we may, write nothing.
        std::string why;
        // A separate string, so that `error` keeps the first reason, the one that explains why
        // nothing can be saved.
        if (openReadOnly(why) != Outcome::Ok || readAll(why) != Outcome::Ok) {
            _data = Value::record();
            _refused.clear();
            _salvaged.clear();
            closeDatabase();
        }
        // Set even when the reading failed: the file holds bytes that were not seen, and a flush
        // from the empty record would wipe them out.
        _readOnly = true;
    }
    // A missing or empty file that could not be made a store yet is tried again at the next
    // write (a disk full at the first start may have room later).
    cannotKeep(error);
}

// A new store is made whole under another name and then moved into place, so that an
// empty or half-made file never stands where a store is looked for.
SharedStorage::Outcome SharedStorage::createFile(std::string& error) {
    const std::string temp = _path + ".new";
    // Leftovers of an interrupted attempt would make O_EXCL fail below, and an old journal could
    // be rolled back into the new file.
    for (const char* suffix : {"", "-journal"}) ::unlink((temp + suffix).c_str());
    // Created here and not by SQLite, so that the mode is 0600 from the start; SQLite then opens
    // it without the CREATE flag.
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot create " + temp + ": " + std::strerror(errno);
        return Outcome::Unavailable;
    }
    ::close(fd);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK;
    // The format number in this SQL repeats FORMAT by hand, as does the UPDATE in migrate();
    // raising FORMAT means changing both.
    if (ok)
        ok = exec(db,
                  "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                  "BEGIN IMMEDIATE;"
                  "CREATE TABLE meta(key TEXT PRIMARY KEY, value);"
                  "CREATE TABLE entries(ord INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, value BLOB NOT NULL,"
                  " sum INTEGER, containers INTEGER);"
                  "INSERT INTO meta(key, value) VALUES('format', 2);"
                  "COMMIT;",
                  error);
    else
        error = db ? sqlite3_errmsg(db) : "out of memory";
    // SQLite usually gives a handle even when opening fails, and that one needs closing too. It
    // must be closed before the rename, as SQLite would go on using the old name for its journal.
    if (db) sqlite3_close_v2(db);
    if (ok && ::rename(temp.c_str(), _path.c_str()) != 0) {
        error = "cannot move " + temp + " into place: " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        for (const char* suffix : {"", "-journal"}) ::unlink((temp + suffix).c_str());
        return Outcome::Unavailable;
    }
    return Outcome::Ok;
}

SharedStorage::Outcome SharedStorage::openDatabase(std::string& error) {
    closeDatabase();
    struct stat st {};
    // Only ENOENT means a new storage. Any other failure, such as a folder that may not be
    // searched, could hide an existing file.
    if (::lstat(_path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = "cannot open " + _path + ": " + std::strerror(errno);
            return Outcome::Unavailable;
        }
        if (const Outcome made = createFile(error); made != Outcome::Ok) return made;
        // A flush can follow without a readAll(), so the format is noted here; left at 0,
        // migrate() would try to add columns the new table already has.
        _format = FORMAT;
    } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
        error = "the file is empty";
        return Outcome::Damaged;
    }
    // A trial open, because its errno tells a folder (EISDIR) or a link (ELOOP) from a missing
    // permission.
    const int fd = ::open(_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int e = errno;
        error = "cannot open " + _path + ": " + std::strerror(e);
        // A folder or a link in the store's place is not a store.
        return e == EISDIR || e == ELOOP ? Outcome::Damaged : Outcome::Unavailable;
    }
    // Takes away rights of group and others: 0644 & 077 is 044, not zero, so the mode becomes
    // 0600. A failure is let pass.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077)) ::fchmod(fd, 0600);
    ::close(fd);

    // The trial descriptor has to be closed by now: closing any descriptor of a file drops the
    // process's POSIX locks on it, including those SQLite would hold.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(_path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
        error = _db ? sqlite3_errmsg(_db) : "out of memory";
        // Asked before closeDatabase(), which sets _db to null; damagedBy() would then answer
        // false for a damaged file.
        const bool damaged = damagedBy(_db);
        closeDatabase();
        return damaged ? Outcome::Damaged : Outcome::Unavailable;
    }
    sqlite3_busy_timeout(_db, Settings::current().storeLockWaitMs);
    // Opening may not read the file yet, so bytes that are no database, or another program's lock,
    // can first show here; hence the same sorting of errors as above.
    if (!exec(_db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", error)) {
        const bool damaged = damagedBy(_db);
        closeDatabase();
        return damaged ? Outcome::Damaged : Outcome::Unavailable;
    }
    return Outcome::Ok;
}

SharedStorage::Outcome SharedStorage::openReadOnly(std::string& error) {
    closeDatabase();
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(_path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
        error = _db ? sqlite3_errmsg(_db) : "out of memory";
        closeDatabase();
        return Outcome::Unavailable;
    }
    sqlite3_busy_timeout(_db, Settings::current().storeLockWaitMs);
    return Outcome::Ok;
}

// Collects into locals and hands them to the members at the very end, so a load that fails halfway
// leaves no partial record behind.
SharedStorage::Outcome SharedStorage::readAll(std::string& error) {
    auto failed = [&] {
        error = sqlite3_errmsg(_db);
        return damagedBy(_db) ? Outcome::Damaged : Outcome::Unavailable;
    };
    {
        // A sound file gives the single row "ok"; otherwise the rows describe faults, and the
        // first is enough for the reason.
        Statement check(_db, "PRAGMA quick_check");
        if (!check.ok() || sqlite3_step(check.get()) != SQLITE_ROW) return failed();
        const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (!result || std::strcmp(result, "ok") != 0) {
            error = std::string("damaged: ") + (result ? result : "?");
            return Outcome::Damaged;
        }
    }
    int format = 0;
    {
        // If the table does not exist, preparing fails with plain SQLITE_ERROR; the format stays 0
        // and the file is judged damaged below. Other failures to prepare, such as a lock, go out
        // through failed().
        Statement meta(_db, "SELECT value FROM meta WHERE key = 'format'");
        if (meta.ok() && sqlite3_step(meta.get()) == SQLITE_ROW && sqlite3_column_type(meta.get(), 0) == SQLITE_INTEGER)
            format = sqlite3_column_int(meta.get(), 0);
        else if (!meta.ok() && !damagedBy(_db) && sqlite3_extended_errcode(_db) != SQLITE_ERROR)
            return failed();
    }
    if (format > FORMAT) {
        // Written by a newer version: kept for it, not overwritten by this one.
        error = "written by a newer version (format " + std::to_string(format) + ")";
        // Not Damaged, which would move the file aside. load() tries again read-only, meets the
        // same number and ends with an empty record that is not written.
        return Outcome::Unavailable;
    }
    if (format < 1) {
        error = "unknown storage format";
        return Outcome::Damaged;
    }
    _format = format;
    // Format 1 lacks the last two columns; NULLs in their place keep the column numbers below the
    // same. The order matters, since an entry may refer to lists and records of earlier ones,
    // which is also why one decoder serves every row.
    Statement rows(_db, format >= 2 ? "SELECT name, value, sum, containers, rowid FROM entries ORDER BY ord"
                                    : "SELECT name, value, NULL, NULL, rowid FROM entries ORDER BY ord");
    if (!rows.ok()) {
        error = sqlite3_errmsg(_db);
        return damagedBy(_db) || sqlite3_extended_errcode(_db) == SQLITE_ERROR ? Outcome::Damaged
                                                                               : Outcome::Unavailable;
    }
    Value data = Value::record();
    std::vector<long long> refused;
    std::vector<Salvaged> salvaged;
    ValueDecoder decoder;
    int rc = SQLITE_OK;
    std::size_t row = 0;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        ++row;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0));
        const int nameSize = sqlite3_column_bytes(rows.get(), 0);
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(rows.get(), 1));
        const int size = sqlite3_column_bytes(rows.get(), 1);
        const std::string_view nameBytes(name ? name : "", static_cast<std::size_t>(nameSize));
        const std::string_view bytes(blob ? blob : "", static_cast<std::size_t>(size));
        // The decoder's place before this entry, needed if the entry fails and has to be accounted
        // for.
        const std::size_t mark = decoder.mark();
        Value value;
        std::string why;
        bool ok = name != nullptr;
        if (!ok) why = "no name";
        if (ok && format >= 2 &&
            (sqlite3_column_type(rows.get(), 2) != SQLITE_INTEGER ||
             sqlite3_column_int64(rows.get(), 2) != checksum(nameBytes, bytes))) {
            ok = false;
            why = "checksum does not match";
        }
        if (ok) ok = decoder.decode(bytes, value, why);
        if (!ok) {
            // The stored count tells the decoder how many lists and records the lost entry held,
            // so that later entries can still be matched to theirs; a negative count is taken as
            // 0. Without a count, as in format 1, only the mark can be given.
            if (format >= 2 && sqlite3_column_type(rows.get(), 3) == SQLITE_INTEGER)
                decoder.skip(
                    mark, static_cast<std::uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(rows.get(), 3))));
            else
                decoder.poisonFrom(mark);
            // The rowid, by which keepRefused() finds the row again, so it must hold until the
            // next flush.
            refused.push_back(sqlite3_column_int64(rows.get(), 4));
            salvaged.push_back({std::string(nameBytes), ValueDecoder::salvage(bytes)});
            Trace::write("SharedStorage::open: " + _name + ": entry " + std::to_string(row) + " is damaged (" + why +
                         ") and left out; its row is kept aside (name " + traceableName(nameBytes) + ")");
            continue;
        }
        data.set(nameBytes, std::move(value));
    }
    // Anything but SQLITE_DONE means rows remain unread. Accepting the part read so far would let
    // the next flush delete the rest.
    if (rc != SQLITE_DONE) return failed();
    _data = data;
    _refused = std::move(refused);
    _salvaged = std::move(salvaged);
    return Outcome::Ok;
}

void SharedStorage::cannotKeep(const std::string& why) {
    if (_told) return;
    // Set before the handler runs, so that a handler which flushes this storage does not come back
    // here.
    _told = true;
    Trace::write("SharedStorage: " + _name + ": changes cannot be saved (" + why + "); the file is kept as it is");
    if (noticeHandler()) noticeHandler()({Notice::Kind::CannotKeep, _name, why});
}

// Writes no trace of its own, since readAll() and moveAside() have done so. The flag is apart from
// _told, so one storage can give a notice of each kind.
void SharedStorage::damaged(const std::string& why) {
    if (_toldDamaged) return;
    _toldDamaged = true;
    if (noticeHandler()) noticeHandler()({Notice::Kind::Damaged, _name, why});
}

// Runs inside flush()'s transaction and before keepRefused(), which copies the two columns added
// here. _format is left alone until the commit, so after a rollback the next flush migrates again.
bool SharedStorage::migrate(std::string& error) {
    if (_format >= FORMAT) return true;
    if (!exec(_db,
              "ALTER TABLE entries ADD COLUMN sum INTEGER;"
              "ALTER TABLE entries ADD COLUMN containers INTEGER;"
              "UPDATE meta SET value = 2 WHERE key = 'format';",
              error))
        return false;
    return true;
}

void SharedStorage::moveAside(const std::string& reason) {
    closeDatabase();
    std::string aside = _path + ".corrupt-" + utcStamp();
    // rename() replaces an existing file without a word, so a free name is sought first: a second
    // file in the same second gets "-1", a third "-2".
    for (int n = 1; exists(aside); ++n) aside = _path + ".corrupt-" + utcStamp() + "-" + std::to_string(n);
    if (::rename(_path.c_str(), aside.c_str()) != 0) {
        Trace::write("SharedStorage::open: " + _name + " cannot be read (" + reason +
                     ") nor moved aside: " + std::strerror(errno));
        return;
    }
    // These belong to the file by name. A journal left behind would be taken for that of the new
    // store at the same path and rolled back into it.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string from = _path + suffix;
        if (exists(from)) ::rename(from.c_str(), (aside + suffix).c_str());
    }
    Trace::write("SharedStorage::open: " + _name + " cannot be read (" + reason + "); moved to " + aside +
                 ", starting empty");
}

bool SharedStorage::flush() {
    std::string error;
    if (_readOnly) {
        cannotKeep("the file cannot be written");
        return false;
    }
    // No handle means the store could not be made at the load; each flush tries again. The trace
    // hears of each failure, the notice handler only of the first.
    if (!_db && openDatabase(error) != Outcome::Ok) {
        Trace::write("SharedStorage::flush: " + _name + ": " + error);
        cannotKeep(error);
        return false;
    }
    // Encoded before the transaction, so that a value that cannot be written leaves the file
    // untouched.
    struct Row {
        // Points at the key inside _data, so the record must not change until the rows are
        // written.
        const std::string* name;
        std::string blob;
        std::uint64_t containers;
    };
    std::vector<Row> rows;
    try {
        ValueEncoder encoder;
        rows.reserve(_data.size());
        for (const auto& [key, value] : _data.asRecord()) {
            // One encoder runs through the whole record, so its count grows from entry to entry: 5
            // before and 8 after gives this row 3.
            const std::uint64_t before = encoder.containers();
            std::string blob = encoder.encode(value);
            rows.push_back({&key, std::move(blob), encoder.containers() - before});
        }
    } catch (const std::exception& e) {
        Trace::write("SharedStorage::flush: " + _name + ": " + e.what());
        return false;
    }

    // IMMEDIATE takes the write lock now, so any wait for another program comes before the first
    // change.
    bool ok = exec(_db, "BEGIN IMMEDIATE", error);
    if (ok) ok = migrate(error);
    // Must come before the DELETE, as it copies the damaged rows out of the table about to be
    // emptied.
    if (ok) ok = keepRefused(error);
    if (ok) ok = exec(_db, "DELETE FROM entries", error);
    if (ok) {
        Statement insert(_db, "INSERT INTO entries(ord, name, value, sum, containers) VALUES(?, ?, ?, ?, ?)");
        ok = insert.ok();
        sqlite3_int64 ord = 0;
        for (std::size_t i = 0; ok && i < rows.size(); ++i) {
            const std::string& name = *rows[i].name;
            sqlite3_bind_int64(insert.get(), 1, ord++);
            // SQLITE_STATIC makes no copy: the name and the blob must stay in place until the step
            // is done, which _data and `rows` see to.
            sqlite3_bind_text(insert.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_blob64(insert.get(), 3, rows[i].blob.data(), rows[i].blob.size(), SQLITE_STATIC);
            sqlite3_bind_int64(insert.get(), 4, checksum(name, rows[i].blob));
            sqlite3_bind_int64(insert.get(), 5, static_cast<sqlite3_int64>(rows[i].containers));
            ok = sqlite3_step(insert.get()) == SQLITE_DONE;
            sqlite3_reset(insert.get());
        }
        if (!ok) error = sqlite3_errmsg(_db);
    }
    if (ok) ok = exec(_db, "COMMIT", error);
    if (!ok) {
        std::string ignored;
        // After some errors, a full disk for one, SQLite has already rolled back by itself, and if
        // BEGIN failed there was no transaction. `ignored` keeps the first error for the trace.
        if (!sqlite3_get_autocommit(_db)) exec(_db, "ROLLBACK", ignored);
        Trace::write("SharedStorage::flush: " + _name + ": " + error);
        return false;
    }
    _format = FORMAT;
    // After the commit these rowids mean the newly written rows; kept, they would have the next
    // flush file sound entries as damaged. _salvaged stays for the caller.
    _refused.clear();
    return true;
}

bool SharedStorage::keepRefused(std::string& error) {
    if (_refused.empty()) return true;
    if (!exec(_db,
              "CREATE TABLE IF NOT EXISTS entries_damaged(ord INTEGER, name TEXT UNIQUE, value BLOB, sum INTEGER,"
              " containers INTEGER)",
              error))
        return false;
    // Copied by SQLite itself, so that the row stays as it was to the byte and type. A newer
    // damaged row of the same name takes the place of an earlier copy only if it holds bytes.
    Statement replace(_db,
                      "DELETE FROM entries_damaged WHERE name = (SELECT name FROM entries WHERE rowid = ?1)"
                      " AND (SELECT length(value) FROM entries WHERE rowid = ?1) > 0");
    // OR IGNORE is for the case where the DELETE above spared an earlier copy because the new row
    // holds no bytes: the name is then taken, and the earlier copy stays.
    Statement copy(_db,
                   "INSERT OR IGNORE INTO entries_damaged(ord, name, value, sum, containers)"
                   " SELECT ord, name, value, sum, containers FROM entries WHERE rowid = ?1");
    bool ok = replace.ok() && copy.ok();
    for (std::size_t i = 0; ok && i < _refused.size(); ++i) {
        // The order counts: first make room for the name, then copy. If the first step fails, `ok`
        // keeps the second from running.
        for (sqlite3_stmt* st : {replace.get(), copy.get()}) {
            sqlite3_bind_int64(st, 1, _refused[i]);
            ok = ok && sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
    }
    if (!ok) error = sqlite3_errmsg(_db);
    return ok;
}

void SharedStorage::closeDatabase() {
    if (_db) sqlite3_close_v2(_db);
    // Null makes a repeated call harmless and tells flush() to open the file again.
    _db = nullptr;
}

}  // namespace rt
