#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/Value.h"

struct sqlite3;

namespace rt {

// A named local storage: one record of Values kept in memory and written to
// <dataDir>/<name>.sqlite by flush(), when the application ends and when it goes to the
// background (flushAll). Values are live: a flush writes each value's state at that moment.
//
// Every write is one SQLite transaction (rollback journal, synchronous=FULL), so a crash
// leaves the previous or the new state. The file is readable by its user only. Each entry
// carries a checksum: a damaged entry (or one that refers to a damaged entry's lists or
// records) is left out with a trace line naming its number and its name, player codes
// masked, and the others load; what could be decoded of it is offered (salvaged). Its row is copied as it is into the
// table entries_damaged (the columns of entries, one row per name) by the next write, which keeps it there. Only a file
// that is not a database, fails its integrity check or is empty is renamed to <name>.sqlite.corrupt-<UTC time>, the
// storage starting empty; a file that is locked by another program (past the settings' storeLockWaitMs), not writable,
// or on a read-only disk is read where it can be and kept as it is, and nothing is written to it (said once through
// the notice handler). A missing file is new: it is made whole beside its place and then moved into it, so that an
// empty file there was never one of ours.
//
// Lists and records reached more than once within one storage (from two entries, or twice
// within one) are written once and read back shared, so that sharing and even cycles
// survive a restart.
class SharedStorage {
public:
    // The storage of that name in the data directory of the current settings; the same
    // object while anyone holds it. Null, with a trace line, for a name that could leave the
    // directory (empty, '/', '\\', leading '.', control characters, longer than 200 bytes).
    static std::shared_ptr<SharedStorage> open(std::string_view name);
    // The same in a given directory.
    static std::shared_ptr<SharedStorage> open(std::string_view name, const std::string& dir);

    static bool isValidName(std::string_view name);

    // Writes every open storage: for the application's end and its going to the background.
    static void flushAll();

    // Told once per storage and kind: when some of it could not be read (an entry left out,
    // a file moved aside) and when changes cannot be kept (the file is locked, read-only, or
    // cannot be made). The words say why, for the trace; the trace hears it in any case.
    struct Notice {
        enum class Kind { Damaged, CannotKeep };
        Kind kind;
        std::string storage;
        std::string words;
    };
    using NoticeHandler = std::function<void(const Notice&)>;
    static void setNoticeHandler(NoticeHandler handler);

    // An entry the load left out, with what could still be decoded of it: each list and
    // record up to the first item that failed (none of it when the very first byte did).
    struct Salvaged {
        std::string name;
        Value value;
    };

    ~SharedStorage();
    SharedStorage(const SharedStorage&) = delete;
    SharedStorage& operator=(const SharedStorage&) = delete;

    // The stored record; changes to it are written by the next flush.
    const Value& data() const { return _data; }
    Value get(std::string_view key) const { return _data.get(key); }
    void set(std::string_view key, Value value);
    bool remove(std::string_view key);
    void clear();

    // Writes the record now; false (with a trace line) when it could not be written, in
    // which case the file keeps its previous state and the record stays in memory.
    bool flush();

    const std::string& name() const { return _name; }
    const std::string& path() const { return _path; }
    // True while the file is kept as it was found and nothing is written to it.
    bool readOnly() const { return _readOnly; }
    // The entries left out when the storage was opened, in their order.
    const std::vector<Salvaged>& salvaged() const { return _salvaged; }

private:
    // How an attempt to open or read went: a damaged file is moved aside, anything else
    // (locked, no permission, a full or read-only disk) leaves the file alone.
    enum class Outcome { Ok, Unavailable, Damaged };

    SharedStorage(std::string name, std::string path);
    void load();
    Outcome openDatabase(std::string& error);
    Outcome openReadOnly(std::string& error);
    Outcome readAll(std::string& error);
    bool migrate(std::string& error);
    bool keepRefused(std::string& error);
    void moveAside(const std::string& reason);
    void closeDatabase();
    void cannotKeep(const std::string& why);
    void damaged(const std::string& why);
    Outcome createFile(std::string& error);

    std::string _name;
    std::string _path;
    Value _data = Value::record();
    sqlite3* _db = nullptr;
    // Rows of entries that the load left out, until a write has copied them aside.
    std::vector<long long> _refused;
    std::vector<Salvaged> _salvaged;
    int _format = 0;
    bool _readOnly = false;
    bool _told = false;
    bool _toldDamaged = false;
};

}  // namespace rt
