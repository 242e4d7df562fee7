/*
 * Drives the storage through real SQLite files in temporary folders: values are set, written by a
 * flush or by the storage's release, then read back through a fresh open or straight through
 * sqlite3. Opening a name that is still held gives the live object, so tests drop their pointer,
 * by a scope or by reset(), before they reopen and trust what is on disk. Damage is done to the
 * file or its rows between two opens, while no storage holds it. TraceLines collects the messages
 * that a refusal, a failed write or a damaged file has to leave.
 */
#include "runtime/storage/SharedStorage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/Trace.h"
#include "testing/Files.h"
#include "testing/TempDir.h"

using rt::SharedStorage;
using rt::Value;
namespace fs = std::filesystem;

namespace {

// Collects trace messages for the length of a scope. The sink captures `this`, so the object must
// stay where it was built. The destructor sets quiet to false whatever it was before, so these are
// not meant to be nested.
struct TraceLines {
    TraceLines() {
        rt::Trace::setQuiet(true);
        rt::Trace::addSink(sink);
    }
    ~TraceLines() {
        rt::Trace::removeSink(sink);
        rt::Trace::setQuiet(false);
    }
    bool any(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
    // Initialised before the constructor body runs, so addSink receives a sink that is ready to be
    // called.
    rt::Trace::Sink sink = [this](const std::string& l) { lines.push_back(l); };
};

// The storage is let go on return, so nothing of it stays open between calls. While a test still
// holds the same storage, this gives the live values and proves nothing about the file. A refused
// open comes back as an empty Value.
Value reopened(const std::string& name, const std::string& dir) {
    auto s = SharedStorage::open(name, dir);
    return s ? s->data() : Value();
}

std::vector<fs::path> asideFiles(const std::string& dir, const std::string& name) {
    std::vector<fs::path> out;
    // rfind with position 0 matches only at the start of the file name, so
    // "store.sqlite.corrupt-1" counts for "store" while "store.sqlite" and
    // "mystore.sqlite.corrupt-1" do not.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(name + ".sqlite.corrupt-", 0) == 0) out.push_back(e.path());
    return out;
}

// Every row of a table, each column as its type and its bytes, in ord order.
std::vector<std::string> rawRows(const std::string& file, const std::string& table, const std::string& where = "1") {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    // Read-only, so that looking at the rows cannot change or create the file that is being
    // compared.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const std::string sql =
        "SELECT ord, name, value, sum, containers FROM " + table + " WHERE " + where + " ORDER BY ord";
    // A missing table makes the prepare fail and leaves st null; the result is then an empty
    // vector, not a test failure.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < 5; ++i) {
                // The type has to be asked for before sqlite3_column_blob, which may convert the
                // value and leave the type undefined. It also tells NULL from an empty blob, as
                // both give a null pointer and no bytes: NULL becomes "5:|", an empty blob "4:|".
                row += std::to_string(sqlite3_column_type(st, i)) + ":";
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, i));
                row += std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))) + "|";
            }
            out.push_back(row);
        }
    }
    // Finalized before the close, since sqlite3_close refuses a connection with open statements.
    // Both calls accept the null pointers left by a failed open or prepare.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void execSql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // ASSERT_EQ can only be used in a function returning void. On failure it leaves this helper,
    // not the test that called it.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

TEST(SharedStorage, EveryValueKindComesBackExactly) {
    tp::testing::TempDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The position in the array gives the entry its name, v0 to v20. The record with unsorted keys
    // has to stay at index 20, because the order check at the end asks for "v20".
    const Value values[] = {
        Value(),
        Value(nullptr),
        Value(true),
        Value(false),
        Value(0),
        Value(-0.0),
        Value(-17),
        Value(0.1),
        Value(1e308),
        Value(5e-324),
        Value(std::numeric_limits<double>::infinity()),
        Value(nan),
        Value(""),
        Value("Grüße, 日本語 🐘"),
        Value(std::string("a\0b", 3)),
        Value(rt::DateTime{1'767'225'600'123}),
        Value(rt::DateTime{-1}),
        Value::list(),
        Value::record(),
        Value::list({1, "two", Value::list({false, Value()}), Value::record({{"x", rt::DateTime{5}}})}),
        Value::record({{"z", 1}, {"a", Value::list({Value::record({{"deep", "yes"}})})}, {"", "empty key"}}),
    };
    {
        auto s = SharedStorage::open("kinds", dir.path());
        ASSERT_TRUE(s);
        // Each value gets an entry of its own, so one that comes back wrong can be traced to its
        // index.
        for (std::size_t i = 0; i < std::size(values); ++i) s->set("v" + std::to_string(i), values[i]);
        ASSERT_TRUE(s->flush());
    }
    const Value back = reopened("kinds", dir.path());
    ASSERT_EQ(back.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(values[i].debugString());
        const Value got = back.get("v" + std::to_string(i));
        // The type is compared first, since the branches below choose their accessor by it and a
        // number that came back as text must not get that far.
        ASSERT_EQ(got.type(), values[i].type());
        if (got.isNumber()) {
            // NaN is unequal even to itself, so it needs its own check. The sign is compared
            // separately because 0 == -0.0 holds, and a lost minus sign would otherwise pass.
            if (std::isnan(values[i].number()))
                EXPECT_TRUE(std::isnan(got.number()));
            else
                EXPECT_EQ(got.number(), values[i].number());
            EXPECT_EQ(std::signbit(got.number()), std::signbit(values[i].number()));
        } else if (got.isList() || got.isRecord()) {
            // For lists and records == asks whether they are the same object, which a reloaded one
            // is not; deepEquals compares the contents.
            EXPECT_TRUE(got.deepEquals(values[i]));
        } else {
            EXPECT_TRUE(got == values[i]);
        }
    }
    // Field order is kept, not sorted.
    const auto& fields = back.get("v20").asRecord().fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].first, "z");
    EXPECT_EQ(fields[1].first, "a");
}

// Entry names are bytes like any text: two names that differ only after a NUL stay two.
TEST(SharedStorage, EntryNamesComeBackByteForByte) {
    tp::testing::TempDir dir;
    // The lengths are given because a std::string made from a plain literal ends at the first NUL:
    // the first two names would both become "a", which is the third name.
    const std::string names[] = {std::string("a\0x", 3), std::string("a\0y", 3), "a", "Grüße"};
    {
        auto s = SharedStorage::open("names", dir.path());
        for (std::size_t i = 0; i < std::size(names); ++i) s->set(names[i], static_cast<int>(i));
        ASSERT_TRUE(s->flush());
    }
    const Value back = reopened("names", dir.path());
    // Four entries back means that no name was cut and then overwrote another.
    ASSERT_EQ(back.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(back.get(names[i]).toNumber(), static_cast<double>(i));
}

TEST(SharedStorage, SharedAndCyclicValuesStayShared) {
    tp::testing::TempDir dir, copy;
    {
        auto s = SharedStorage::open("shared", dir.path());
        Value list = Value::list({1, 2});
        Value self = Value::record({{"name", "loop"}});
        // The record now holds a reference to itself. Its count cannot reach zero until "me" is
        // erased, so both this one and the reloaded one are cut by hand.
        self.set("me", self);
        s->set("first", list);
        s->set("second", Value::record({{"same", list}, {"again", list}}));
        s->set("cycle", self);
        ASSERT_TRUE(s->flush());
        // Read from a copy: the storage writes itself again when let go, after the cycle
        // below is cut so that it can be freed.
        fs::copy_file(s->path(), copy.file("shared.sqlite"));
        self.asRecord().erase("me");
    }
    Value back = reopened("shared", copy.path());
    EXPECT_TRUE(back.get("first") == back.get("second").get("same"));
    EXPECT_TRUE(back.get("first") == back.get("second").get("again"));
    // Equal copies would pass a comparison of contents. Pushing through "first" and seeing the
    // size go from 2 to 3 through "second" shows that there is one list.
    back.get("first").push(3);
    EXPECT_EQ(back.get("second").get("same").size(), 3u);
    Value cycle = back.get("cycle");
    EXPECT_TRUE(cycle.get("me") == cycle);
    cycle.asRecord().erase("me");
}

TEST(SharedStorage, WritesTheStateAtTheTimeOfWriting) {
    tp::testing::TempDir dir;
    {
        // The storage refers to the list it was given and takes no snapshot at set(). What is
        // pushed or filled in through `players` and `player` afterwards is therefore part of the
        // next write.
        auto s = SharedStorage::open("live", dir.path());
        Value players = Value::list();
        Value player = Value::record({{"code", "AB12CD34"}});
        players.push(player);
        s->set("list", players);
        ASSERT_TRUE(s->flush());
        // Filled in after it was saved, as the service's answer arrives.
        player.set("name", "Mia");
        players.push(Value::record({{"code", "ZZ99ZZ99"}}));
        // No flush: the store writes itself when it is let go, as at the application's end.
    }
    Value back = reopened("live", dir.path()).get("list");
    ASSERT_EQ(back.size(), 2u);
    // The name was set after the only flush, so it can have reached the file only by the write on
    // release. The same holds for the second player below.
    EXPECT_EQ(back.at(0).get("name").toText(), "Mia");
    EXPECT_EQ(back.at(1).get("code").toText(), "ZZ99ZZ99");
}

TEST(SharedStorage, OpenGivesTheSameStorageAndFlushAllWritesIt) {
    tp::testing::TempDir dir;
    auto a = SharedStorage::open("one", dir.path());
    auto b = SharedStorage::open("one", dir.path());
    // One object per file: with two, each would write its own state over the other's.
    EXPECT_EQ(a.get(), b.get());
    a->set("n", 7);
    // Both pointers are still held when the file is read, so the row found below comes from
    // flushAll and not from a write on release.
    SharedStorage::flushAll();
    // Read by a second connection while the first is still open.
    sqlite3* db = nullptr;
    // A plain sqlite3 connection is needed here, as another SharedStorage::open would return `a`
    // again and show what is in memory.
    ASSERT_EQ(sqlite3_open_v2(a->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM entries WHERE name = 'n'", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(SharedStorage, FilesAreTheUsersAlone) {
    tp::testing::TempDir dir;
    // With a usual umask such as 022 the system itself would take permissions away and could hide
    // a file created too open. With 0 the modes seen below are those the storage asked for.
    const mode_t old = ::umask(0);
    {
        auto s = SharedStorage::open("private", dir.path() + "/new/sub");
        s->set("x", "secret");
        EXPECT_TRUE(s->flush());
    }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/new/sub/private.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir.path() + "/new/sub").c_str(), &st), 0);
    // Only the bits of group and others are tested for the folder; the owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // A file left readable by others is closed up when opened.
    const std::string loose = dir.file("loose.sqlite");
    std::ofstream(loose).close();
    ::chmod(loose.c_str(), 0644);
    // The returned pointer is dropped at once. Opening without setting anything has to be enough
    // to take 0644 down to 0600.
    SharedStorage::open("loose", dir.path());
    ASSERT_EQ(::stat(loose.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SharedStorage, RefusesNamesThatLeaveTheDirectory) {
    TraceLines trace;
    // The refused names cover the empty name, path separators of both kinds, a leading dot and a
    // control character. Dots inside a name are allowed, as "a.b-c_d" below shows.
    for (const char* bad : {"", "../x", "a/b", "/etc/passwd", "..", ".hidden", "a\\b", "tab\tname"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SharedStorage::isValidName(bad));
        // A refused name gives null, unlike a folder that cannot be made, where the caller gets a
        // storage that lives in memory. Callers have to tell the two apart.
        EXPECT_EQ(SharedStorage::open(bad, "/nonexistent"), nullptr);
    }
    EXPECT_FALSE(SharedStorage::isValidName(std::string(201, 'a')));
    for (const char* good : {"BRENVO_towerPals", "quorralData", "a.b-c_d", "Ünïcode"})
        EXPECT_TRUE(SharedStorage::isValidName(good));
    EXPECT_TRUE(trace.any("SharedStorage::open: refused storage name"));
}

TEST(SharedStorage, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
    // `spoil` gets the path of a complete, closed store and leaves something there that cannot be
    // opened as one.
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> spoil;
    };
    const Case cases[] = {
        {"garbage", [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(3000, 'x'); }},
        {"cut in half",
         [](const std::string& p) {
             // The bytes are read before the ofstream opens the file, because opening with trunc
             // empties it.
             std::string bytes = tp::testing::fileBytes(p);
             std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
         }},
        {"a directory",
         [](const std::string& p) {
             // A directory cannot be opened as a database, yet it has to be moved out of the way
             // by the same path as a file.
             fs::remove(p);
             fs::create_directory(p);
         }},
        {"another program's database",
         [](const std::string& p) {
             fs::remove(p);
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             // Both tables have names that the storage uses itself, but other columns. Finding the
             // names is therefore not enough to accept a file.
             sqlite3_exec(db, "CREATE TABLE entries(x); CREATE TABLE meta(key, value);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tp::testing::TempDir dir;
        {
            auto s = SharedStorage::open("store", dir.path());
            // With 200 entries written beforehand, a size of 0 after reopening means a fresh start
            // and not a store that was empty all along.
            for (int i = 0; i < 200; ++i) s->set("key" + std::to_string(i), Value::list({i, std::string(40, 'p')}));
            ASSERT_TRUE(s->flush());
        }
        const std::string path = dir.file("store.sqlite");
        c.spoil(path);
        TraceLines trace;
        // Kept open through the checks so that the new store is used right after the move, in the
        // same run that met the damage.
        auto s = SharedStorage::open("store", dir.path());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->data().size(), 0u);
        EXPECT_TRUE(trace.any("SharedStorage::open: store cannot be read"))
            << (trace.lines.empty() ? "" : trace.lines[0]);
        EXPECT_EQ(asideFiles(dir.path(), "store").size(), 1u);
        // The application goes on: new values are kept.
        s->set("after", "ok");
        EXPECT_TRUE(s->flush());
        // Let go first, so that reopened() reads the replacement file and not this object.
        s.reset();
        EXPECT_EQ(reopened("store", dir.path()).get("after").toText(), "ok");
    }
}

// One damaged entry costs that entry only. The trace (a log file) names it by number and by
// name with its player codes masked.
TEST(SharedStorage, ADamagedEntryIsLeftOutAndTheOthersLoad) {
    // A null sql chooses the hand-made row further down, which needs a checksum computed from the
    // stored name.
    struct Case {
        const char* what;
        const char* sql;
    };
    // ord counts from 0 and the message from 1, so ord = 1 is the second entry and is reported as
    // "entry 2". Replacing 'start' by 'stXrt' keeps the length at five bytes: the value still
    // decodes, and only the checksum can tell that it was changed.
    const Case cases[] = {
        {"a byte changed inside the value",
         "UPDATE entries SET value = CAST(replace(CAST(value AS TEXT), 'start', 'stXrt') AS BLOB) WHERE ord = 1"},
        {"a value that does not decode, checksum made to fit", nullptr},
        {"no checksum", "UPDATE entries SET sum = NULL WHERE ord = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tp::testing::TempDir dir;
        {
            auto s = SharedStorage::open("store", dir.path());
            s->set("first", "kept");
            // The name carries the same eight-character code twice, so masking has to reach both
            // places and keep just the first two characters of each.
            s->set("QX7342KP_SESSION_QX7342KP", Value::record({{"startLevel", 3}}));
            // Shares a list with the damaged entry's neighbour, not with it.
            Value shared = Value::list({1, 2});
            s->set("third", Value::record({{"a", shared}, {"b", shared}}));
            ASSERT_TRUE(s->flush());
        }
        sqlite3* db = nullptr;
        sqlite3_open(dir.file("store.sqlite").c_str(), &db);
        if (c.sql) {
            sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr);
        } else {
            // A record claiming five fields with none there, under a checksum that matches.
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT name FROM entries WHERE ord = 1", -1, &st, nullptr);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
            // The checksum is 64-bit FNV-1a over the name, one 0xff byte and then the value. The
            // 0xff byte cannot occur in UTF-8 text, so it marks where the name ends: name "ab"
            // with value "c" does not hash like "a" with "bc". This must stay in step with the
            // storage, or the case would only repeat a checksum mismatch.
            std::uint64_t h = 0xcbf29ce484222325ull;
            for (unsigned char ch : name) h = (h ^ ch) * 0x100000001b3ull;
            h = (h ^ 0xffu) * 0x100000001b3ull;
            // The same two bytes that the UPDATE writes as x'5205': 0x52 is 'R' and 0x05 the
            // number of fields.
            for (unsigned char ch : std::string("R\x05")) h = (h ^ ch) * 0x100000001b3ull;
            // SQLite integers are signed 64-bit. A larger unsigned number in the SQL text would be
            // read as a floating-point value and lose digits, so the hash is written as the signed
            // number with the same bits.
            std::string sql =
                "UPDATE entries SET value = x'5205', sum = " + std::to_string(static_cast<std::int64_t>(h)) +
                " WHERE ord = 1";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);

        TraceLines trace;
        auto s = SharedStorage::open("store", dir.path());
        ASSERT_TRUE(s);
        // Two of the three entries are left, and the list shared inside "third" still has both its
        // items.
        EXPECT_EQ(s->data().size(), 2u);
        EXPECT_EQ(s->get("first").toText(), "kept");
        EXPECT_EQ(s->get("third").get("a").size(), 2u);
        EXPECT_TRUE(s->get("QX7342KP_SESSION_QX7342KP").isUndefined());
        EXPECT_TRUE(trace.any("SharedStorage::open: store: entry 2 is damaged"))
            << (trace.lines.empty() ? "" : trace.lines[0]);
        EXPECT_TRUE(trace.any("(name QX******_SESSION_QX******)"));
        // Searches every message for the part of the code that masking hides, in case another line
        // prints the name in full.
        EXPECT_FALSE(trace.any("X7342KP"));
        EXPECT_TRUE(asideFiles(dir.path(), "store").empty());
    }
}

// A damaged row may still be mended by hand: the next write copies it, as it was to the
// byte, into entries_damaged, where every later write and start leaves it. So does an entry
// left out because it refers to a damaged one's list.
TEST(SharedStorage, ADamagedRowIsKeptAsideThroughLaterWritesAndStarts) {
    tp::testing::TempDir dir;
    const std::string file = dir.file("store.sqlite");
    {
        auto s = SharedStorage::open("store", dir.path());
        s->set("first", "kept");
        Value sessions = Value::list({Value::record({{"note", "private words"}, {"start", 12}})});
        s->set("sessions", sessions);
        // "later" holds the list that "sessions" already wrote, so its row carries a reference to
        // it. Its own bytes stay intact, yet it cannot be rebuilt once "sessions" fails.
        s->set("later", Value::record({{"same", sessions}}));
        ASSERT_TRUE(s->flush());
    }
    execSql(file,
            "UPDATE entries SET value = CAST(replace(CAST(value AS TEXT), 'private', 'privXte') AS BLOB)"
            " WHERE name = 'sessions'");
    // Taken before the storage opens the file again, so these are the exact rows that have to turn
    // up in entries_damaged.
    const std::vector<std::string> damaged = rawRows(file, "entries", "name <> 'first'");
    ASSERT_EQ(damaged.size(), 2u);

    TraceLines trace;
    // The first start finds the damage and copies the rows; the two after it show that neither
    // more flushes nor the write on release add to the copies, change them or drop them.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        auto s = SharedStorage::open("store", dir.path());
        EXPECT_EQ(s->get("first").toText(), "kept");
        EXPECT_TRUE(s->get("sessions").isUndefined());
        s->set("run" + std::to_string(start), start);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(s->flush());
        EXPECT_EQ(rawRows(file, "entries_damaged"), damaged);
        s.reset();
        EXPECT_EQ(rawRows(file, "entries_damaged"), damaged);
    }
    // "first" and run0 to run2 make four; the two damaged rows have left this table.
    EXPECT_EQ(rawRows(file, "entries").size(), 4u) << "the entries themselves are written as before";
    std::size_t told = 0;
    // A comparison adds 0 or 1. Two messages over three starts means that the rows kept aside are
    // not reported again.
    for (const auto& l : trace.lines) told += l.find("is damaged") != std::string::npos;
    EXPECT_EQ(told, 2u) << "each said once, at the start that found it";
    EXPECT_TRUE(
        trace.any("entry 2 is damaged (checksum does not match) and left out; its row is kept aside (name sessions)"));
    EXPECT_TRUE(trace.any("entry 3 is damaged (reference to a list or record of a damaged entry)"));
    // The entry's text begins with "priv" before and after the damage, so this shows that no
    // message quotes a stored value.
    EXPECT_FALSE(trace.any("priv"));

    // The same name damaged again: an empty row does not take the earlier copy's place.
    {
        auto s = SharedStorage::open("store", dir.path());
        // A sound entry is written under the old name first, so that the next statement has a row
        // to empty and the name meets its copy in entries_damaged.
        s->set("sessions", Value::list({}));
        ASSERT_TRUE(s->flush());
    }
    execSql(file, "UPDATE entries SET value = x'' WHERE name = 'sessions'");
    {
        auto s = SharedStorage::open("store", dir.path());
        EXPECT_TRUE(s->get("sessions").isUndefined());
        ASSERT_TRUE(s->flush());
    }
    EXPECT_EQ(rawRows(file, "entries_damaged"), damaged);
}

TEST(SharedStorage, AFailedWriteKeepsThePreviousState) {
    tp::testing::TempDir dir;
    TraceLines trace;
    auto s = SharedStorage::open("deep", dir.path());
    s->set("kept", 1);
    ASSERT_TRUE(s->flush());
    Value deep = Value::list();
    // `at` is a handle to the innermost list. Each round puts a new list into it and moves on, so
    // `deep` ends up as 1500 lists nested inside it, too deep for flush to write.
    Value at = deep;
    for (int i = 0; i < 1500; ++i) {
        Value inner = Value::list();
        at.push(inner);
        at = inner;
    }
    // A change that could be written goes in together with the one that cannot, to see that the
    // flush fails as a whole.
    s->set("kept", 2);
    s->set("deep", deep);
    EXPECT_FALSE(s->flush());
    EXPECT_TRUE(trace.any("SharedStorage::flush: deep"));
    // Without the deep list the storage can be written again, which the release below depends on.
    s->remove("deep");
    s->set("kept", 3);
    // Read the file as it is now, behind the open storage's back.
    sqlite3* db = nullptr;
    sqlite3_open_v2(s->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The one row is "kept" from the first flush; a partly written second flush would have left
    // "deep" beside it.
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Releasing the storage writes once more, so a failed flush does not stop later ones and the
    // value 3 arrives.
    s.reset();
    EXPECT_EQ(reopened("deep", dir.path()).get("kept").number(), 3);
}

// A writer killed at any moment leaves the state before or after one of its writes, never a
// mixture or a broken file.
TEST(SharedStorage, SurvivesAWriterKilledAtRandomMoments) {
    tp::testing::TempDir dir;
    // The fixed seed repeats the same pauses on every run, though where in a write the kill lands
    // still depends on the machine. The pauses are microseconds, up to 6 ms.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> pause(0, 6000);
    double last = 0;
    for (int round = 0; round < 100; ++round) {
        // The kill comes at a random moment after the writer's first write, however slow the
        // disk is today.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            rt::Trace::setQuiet(true);
            auto s = SharedStorage::open("kill", dir.path());
            // On the first round there is no "k" yet and the missing value turns into NaN;
            // counting starts at 0. Later rounds go on from the state that the killed writer left.
            double k = s->get("k").toNumber();
            if (std::isnan(k)) k = 0;
            // The loop has no way out but the two exits and the kill. _exit is used so that the
            // child does not run the parent's test clean-up.
            for (bool first = true;; first = false) {
                ++k;
                Value items = Value::list();
                // The number of items follows from k: for k = 45 it is 45 % 40 + 1 = 6 items, each
                // 45. Any mixture of two writes breaks either the number or the contents.
                for (int i = 0; i < static_cast<int>(k) % 40 + 1; ++i) items.push(k);
                s->set("items", items);
                s->set("k", k);
                s->set("about", Value::record({{"k", k}, {"text", "state " + std::to_string(static_cast<long>(k))}}));
                if (!s->flush()) ::_exit(3);
                if (first && ::write(ready[1], "w", 1) != 1) ::_exit(4);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own writing end, so if the child dies before its first write,
        // read returns 0 and the test fails instead of waiting forever.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "round " << round << ": the writer never wrote";
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(pause(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit status 3 or 4 would mean that a flush or the signal to the parent failed. Having
        // waited, the parent also knows that the writer is gone before it opens the file.
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself, status " << status;

        const Value data = reopened("kill", dir.path());
        // An empty store is accepted only while no round has yet seen a saved state.
        if (data.size() == 0) {
            EXPECT_EQ(last, 0) << "round " << round << ": state lost";
            continue;
        }
        const double k = data.get("k").number();
        // k may not fall below what an earlier round read back, since that state was already on
        // disk.
        ASSERT_GE(k, last) << "round " << round;
        ASSERT_EQ(data.get("about").get("k").number(), k);
        ASSERT_EQ(data.get("about").get("text").toText(), "state " + std::to_string(static_cast<long>(k)));
        const Value items = data.get("items");
        ASSERT_EQ(items.size(), static_cast<std::size_t>(static_cast<int>(k) % 40 + 1));
        for (const Value& item : items.asList()) ASSERT_EQ(item.number(), k);
        last = k;
    }
    EXPECT_GT(last, 0);
}

TEST(SharedStorage, ADataDirectoryThatCannotBeMadeKeepsTheStoreInMemory) {
    tp::testing::TempDir dir;
    std::ofstream(dir.file("blocked")) << "a file where the directory should be";
    TraceLines trace;
    auto s = SharedStorage::open("store", dir.file("blocked"));
    // The caller gets a working storage and not null, so the application can run on; only flush
    // tells that nothing is kept.
    ASSERT_TRUE(s);
    s->set("k", "v");
    EXPECT_EQ(s->get("k").toText(), "v");
    EXPECT_FALSE(s->flush());
    EXPECT_TRUE(trace.any("changes cannot be saved"));
    EXPECT_TRUE(trace.any("SharedStorage::flush: store"));
    // The file in the way belongs to someone else and has to keep its contents.
    EXPECT_EQ(tp::testing::fileBytes(dir.file("blocked")), "a file where the directory should be");
}
