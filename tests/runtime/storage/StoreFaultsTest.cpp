/*
 * Puts the storage, the instance lock and the preparation of the data folder under faults that
 * come from outside: held locks, missing permissions, a full disk, an older table layout and
 * damaged files or entries. A typical case writes a small store, breaks it, opens it again and
 * checks what was kept, moved aside and told. A changed user id or file size limit would last for
 * the whole process, so those cases run in a forked child that reports through its exit status.
 * The notice handler, the quiet flag and the settings are shared by the process and are put back
 * once a case is done with them.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/storage/DataDirectory.h"
#include "runtime/storage/InstanceLock.h"
#include "runtime/storage/SharedStorage.h"
#include "testing/TempDir.h"

using rt::SharedStorage;
using rt::Value;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> asideFiles(const std::string& dir) {
    std::vector<std::string> out;
    // Counts files of any store in the folder, since ".corrupt-" may stand anywhere in the name.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path().string());
    return out;
}

// Leaves a closed store on disk: the pointer is gone on return, so the next open has to read the
// file. The cases below look for "Ada" and level 4 to see that it survived.
void writeStore(const std::string& dir) {
    auto s = SharedStorage::open("store", dir);
    s->set("player", Value::record({{"name", "Ada"}, {"level", 4}}));
    ASSERT_TRUE(s->flush());
}

// A short wait for another program's lock while it lives, so that a held lock costs the test
// little time.
class ShortLockWait {
public:
    // Changes a copy of the current settings, so everything but the lock wait stays as it was. It
    // has to stand before the open whose wait it shortens.
    ShortLockWait() {
        rt::Settings s = _saved;
        s.storeLockWaitMs = 100;
        rt::Settings::setCurrent(s);
    }
    ~ShortLockWait() { rt::Settings::setCurrent(_saved); }
    // A copy would put the settings back a second time, when it is itself destroyed.
    ShortLockWait(const ShortLockWait&) = delete;
    ShortLockWait& operator=(const ShortLockWait&) = delete;

private:
    // Set before the constructor body runs, so it holds the settings from before the change.
    rt::Settings _saved = rt::Settings::current();
};

// Runs `body` in a child process as an ordinary user (as root, permissions would not bite);
// the child's exit status is the number of failed checks.
int asOrdinaryUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        rt::Trace::setQuiet(true);
        // The group goes first: once the process has given up user id 0 it may no longer change
        // its group. Status 100 says that this failed, and 200 below that the child did not exit
        // by itself, so a body has to return fewer than 100 failures.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

}  // namespace

// Not damage: a lock held by another program, a file or folder that may not be written.
// The file stays where it is, what can be read is read, nothing is written.
TEST(StoreFaults, ALockedOrReadOnlyStoreIsKeptAndNeverMovedAside) {
    {
        SCOPED_TRACE("locked by another connection");
        const ShortLockWait shortWait;
        tp::testing::TempDir dir;
        writeStore(dir.path());
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(dir.file("store.sqlite").c_str(), &other), SQLITE_OK);
        // An exclusive transaction keeps other connections from writing until the ROLLBACK below.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::vector<SharedStorage::Notice::Kind> notices;
        // The handler refers to the local vector, so it is taken off before the vector goes out of
        // scope.
        SharedStorage::setNoticeHandler([&](const SharedStorage::Notice& n) { notices.push_back(n.kind); });
        rt::Trace::setQuiet(true);
        {
            auto s = SharedStorage::open("store", dir.path());
            ASSERT_TRUE(s);
            EXPECT_TRUE(s->readOnly());
            // The new value reaches memory only. Two flushes and the release that follows try to
            // save it, and together they may give one notice.
            s->set("player", "overwritten");
            EXPECT_FALSE(s->flush());
            EXPECT_FALSE(s->flush());
        }
        rt::Trace::setQuiet(false);
        SharedStorage::setNoticeHandler(nullptr);
        EXPECT_EQ(notices, std::vector{SharedStorage::Notice::Kind::CannotKeep}) << "said once";
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_TRUE(asideFiles(dir.path()).empty());
        // The read-only storage is gone by now and the lock is free, so this opens the file
        // afresh. "Ada" shows that "overwritten" never got there.
        auto again = SharedStorage::open("store", dir.path());
        EXPECT_EQ(again->get("player").get("name").toText(), "Ada");
    }
    {
        SCOPED_TRACE("a read-only file");
        tp::testing::TempDir dir;
        writeStore(dir.path());
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(dir.file("store.sqlite").c_str(), 0644);
        const std::string& path = dir.path();
        // The folder can be entered by everyone and the file read by everyone, but only the owner
        // may write it. After the change of user the child is neither owner nor group, so it can
        // load the store and not save it.
        EXPECT_EQ(asOrdinaryUser([path] {
                      int failed = 0;
                      auto s = SharedStorage::open("store", path);
                      failed += !s;
                      if (!s) return failed;
                      failed += !s->readOnly();
                      failed += s->get("player").get("name").toText() != "Ada";
                      // flush returns true on success, which counts as a failed check here.
                      failed += s->flush();
                      return failed;
                  }),
                  0);
        EXPECT_TRUE(asideFiles(dir.path()).empty());
        EXPECT_EQ(SharedStorage::open("store", dir.path())->get("player").get("level").toNumber(), 4);
    }
    {
        SCOPED_TRACE("a read-only folder");
        tp::testing::TempDir dir;
        writeStore(dir.path());
        ::chmod(dir.path().c_str(), 0555);
        ::chmod(dir.file("store.sqlite").c_str(), 0666);
        const std::string& path = dir.path();
        // Here the file itself may be written by anyone, but no new file can be made beside it.
        // The store therefore loads, and the fault shows only when it is written.
        EXPECT_EQ(asOrdinaryUser([path] {
                      int failed = 0;
                      auto s = SharedStorage::open("store", path);
                      failed += !s;
                      if (!s) return failed;
                      failed += s->get("player").get("name").toText() != "Ada";
                      s->set("player", "lost?");
                      failed += s->flush();  // the journal cannot be made beside it
                      return failed;
                  }),
                  0);
        ::chmod(dir.path().c_str(), 0700);
        // The folder has its write permission back by now, which the next open and the removal of
        // the temporary folder both need.
        EXPECT_TRUE(asideFiles(dir.path()).empty());
        EXPECT_EQ(SharedStorage::open("store", dir.path())->get("player").get("name").toText(), "Ada");
    }
}

// A disk that is full at the very first start leaves an empty file behind: next time that is
// a new store, not a damaged one, and nothing piles up.
TEST(StoreFaults, AFullDiskAtTheFirstStartIsNotDamage) {
    tp::testing::TempDir dir;
    const std::string& path = dir.path();
    // Three starts in a row, because a file moved aside each time would show as a growing number
    // and not as one mistake.
    for (int start = 0; start < 3; ++start) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rt::Trace::setQuiet(true);
            // By default the signal for passing the size limit ends the process. Ignored, it lets
            // the write fail with an error that the storage has to handle, as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);  // every write past 0 bytes fails: a full disk
            auto s = SharedStorage::open("store", path);
            s->set("k", "v");
            ::_exit(s->flush() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // The child exits with 0 when flush reported failure.
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a write cannot have succeeded";
    }
    EXPECT_TRUE(asideFiles(path).empty());
    // The limit was set in the children only, so the parent can now write to what they left
    // behind.
    auto s = SharedStorage::open("store", path);
    s->set("k", "v");
    EXPECT_TRUE(s->flush());
    s.reset();
    EXPECT_EQ(SharedStorage::open("store", path)->get("k").toText(), "v");
}

// A store written before entries had checksums loads whole and is brought up to date.
TEST(StoreFaults, AStoreOfTheEarlierFormatLoadsAndIsUpgraded) {
    tp::testing::TempDir dir;
    writeStore(dir.path());
    sqlite3* db = nullptr;
    sqlite3_open(dir.file("store.sqlite").c_str(), &db);
    // Builds the earlier layout out of a current store: the columns for the checksum and the
    // containers are left behind with the old table, and meta is set to 1. The entries keep their
    // ord, name and value.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE old(ord INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, value BLOB NOT NULL);"
                           "INSERT INTO old SELECT ord, name, value FROM entries; DROP TABLE entries;"
                           "ALTER TABLE old RENAME TO entries; UPDATE meta SET value = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    {
        auto s = SharedStorage::open("store", dir.path());
        EXPECT_EQ(s->get("player").get("name").toText(), "Ada");
        s->set("more", 1);
        // The flush has to work on the loaded old layout. The open after it shows that the old and
        // the new entry came through together.
        EXPECT_TRUE(s->flush());
    }
    auto s = SharedStorage::open("store", dir.path());
    EXPECT_EQ(s->get("player").get("level").toNumber(), 4);
    EXPECT_EQ(s->get("more").toNumber(), 1);
}

// One running copy per data folder.
TEST(StoreFaults, ASecondCopyOnTheSameDataFolderIsRefused) {
    tp::testing::TempDir dir;
    std::string error;
    bool held = false;
    // `held` tells a folder that is in use from a folder that cannot be locked for another reason;
    // it is false after a success and true after the refusal below.
    auto first = rt::InstanceLock::acquire(dir.path(), error, &held);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(held);
    EXPECT_FALSE(rt::InstanceLock::acquire(dir.path(), error, &held));
    EXPECT_TRUE(held);
    // Another process too, and the lock goes with the holder.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child inherits `first` through the fork but leaves by _exit, which runs no
        // destructors, so it does not let go of the parent's lock. It reports 0 only if it was
        // refused because the lock is held.
        std::string e;
        bool h = false;
        ::_exit(!rt::InstanceLock::acquire(dir.path(), e, &h) && h ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Giving up the object frees the folder at once, while the process goes on running.
    first.reset();
    EXPECT_TRUE(rt::InstanceLock::acquire(dir.path(), error, &held));
}

// The data folder's mode is ours to set only where we made the folder; the log is the
// user's alone.
TEST(StoreFaults, OnlyAFolderMadeHereGetsItsModeAndTheLogIsPrivate) {
    tp::testing::TempDir dir;
    const std::string shared = dir.file("shared");
    // The umask may take bits away from mkdir, so the chmod that follows sets the exact mode: open
    // to all, with the sticky bit.
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ::chmod(shared.c_str(), 01777);
    std::string error;
    ASSERT_TRUE(rt::prepareDataDirectory(shared, error)) << error;
    struct stat st {};
    ::stat(shared.c_str(), &st);
    // The mask 07777 takes in the sticky bit, which 0777 would miss.
    EXPECT_EQ(st.st_mode & 07777, 01777u);

    // Neither "new" nor "inner" exists, so parent folders have to be made as well.
    const std::string made = dir.file("new/inner");
    ASSERT_TRUE(rt::prepareDataDirectory(made, error)) << error;
    ::stat(made.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(dir.file("afile")) << "x";
    EXPECT_FALSE(rt::prepareDataDirectory(dir.file("afile"), error));

    // With a umask of 0 nothing but the log's own request keeps it from group and others.
    const mode_t old = ::umask(0);
    ASSERT_TRUE(rt::Trace::openLogFile(made + "/towerpals.log"));
    ::umask(old);
    rt::Trace::closeLogFile();
    ::stat((made + "/towerpals.log").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file cut to nothing is damage like any other: moved aside, said, and the store starts
// empty and writable. A file that is missing is simply new.
TEST(StoreFaults, AFileCutToNothingIsMovedAsideAndTold) {
    // Both cases start from the same written store, and in both it comes back empty. Only the cut
    // file is a loss that the user has to hear about.
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut to 0 bytes" : "missing");
        tp::testing::TempDir dir;
        writeStore(dir.path());
        if (cut)
            ::truncate(dir.file("store.sqlite").c_str(), 0);
        else
            fs::remove(dir.file("store.sqlite"));
        std::vector<SharedStorage::Notice::Kind> notices;
        SharedStorage::setNoticeHandler([&](const SharedStorage::Notice& n) { notices.push_back(n.kind); });
        {
            auto s = SharedStorage::open("store", dir.path());
            EXPECT_FALSE(s->readOnly());
            EXPECT_EQ(s->data().size(), 0u);
            s->set("k", "v");
            EXPECT_TRUE(s->flush());
        }
        SharedStorage::setNoticeHandler(nullptr);
        // One file moved aside and one Damaged notice for the cut store, neither for the missing
        // one.
        EXPECT_EQ(asideFiles(dir.path()).size(), cut ? 1u : 0u);
        EXPECT_EQ(notices,
                  cut ? std::vector{SharedStorage::Notice::Kind::Damaged} : std::vector<SharedStorage::Notice::Kind>{});
        EXPECT_EQ(SharedStorage::open("store", dir.path())->get("k").toText(), "v");
        // The name of a file used on the way to a new store; it may not stay behind once the store
        // has been written.
        EXPECT_FALSE(fs::exists(dir.file("store.sqlite.new")));
    }
}

// Of an entry that fails its check or its decoding, what can still be read is offered; the
// other entries load as they are.
TEST(StoreFaults, ADamagedEntryOffersWhatCanStillBeRead) {
    // `damage` gets the stored bytes of the list and returns those to store in their place. The
    // checksum is left as it was, so it no longer fits.
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        int items;  // items of the list that come back (the one cut short among them); -1: nothing
    };
    // The byte count decides what comes back. A flipped byte keeps the length, so all five items
    // can be read. Cut after the "it" of "item-2", the bytes hold items 0 and 1 whole and the
    // start of a third, which makes 3. With an unknown first byte reading cannot begin at all.
    const Case cases[] = {
        {"a byte flipped in a text of the third item",
         [](std::string b) {
             // Offset 5 is the digit: '2' is 0x32, and with its lowest bit flipped it is 0x33, so
             // the label reads "item-3". This is valid text that only the checksum can find fault
             // with.
             b[b.find("item-2") + 5] ^= 0x01;
             return b;
         },
         5},
        {"cut in the middle of the third item", [](std::string b) { return b.substr(0, b.find("item-2") + 2); }, 3},
        {"an unknown first byte",
         [](std::string b) {
             b[0] = 'X';
             return b;
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tp::testing::TempDir dir;
        {
            auto s = SharedStorage::open("store", dir.path());
            Value list = Value::list();
            for (int i = 0; i < 5; ++i) list.push(Value::record({{"label", "item-" + std::to_string(i)}, {"n", i}}));
            s->set("before", "kept");
            // Stands between two sound entries, so that a reader thrown off by the damage would
            // show on either side.
            s->set("list", list);
            s->set("after", 7);
            ASSERT_TRUE(s->flush());
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.file("store.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE name = 'list'", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // Copied before the statement is finalized, because SQLite's pointer to the blob is no
        // longer valid afterwards.
        const std::string bytes(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        const std::string damaged = c.damage(bytes);
        sqlite3_prepare_v2(db, "UPDATE entries SET value = ? WHERE name = 'list'", -1, &st, nullptr);
        // SQLITE_STATIC makes SQLite use the bytes where they are, so `damaged` has to outlive the
        // step. Binding them as a blob keeps the column's type and any NUL bytes.
        sqlite3_bind_blob(st, 1, damaged.data(), static_cast<int>(damaged.size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);

        rt::Trace::setQuiet(true);
        auto s = SharedStorage::open("store", dir.path());
        rt::Trace::setQuiet(false);
        EXPECT_EQ(s->get("before").toText(), "kept");
        EXPECT_EQ(s->get("after").toNumber(), 7);
        // What was salvaged is offered apart and not put back among the data, so a partial list
        // cannot pass for the saved one.
        EXPECT_FALSE(s->data().has("list"));
        ASSERT_EQ(s->salvaged().size(), 1u);
        EXPECT_EQ(s->salvaged()[0].name, "list");
        const Value& got = s->salvaged()[0].value;
        if (c.items < 0) {
            // Even when nothing could be read the entry is listed under its name, with an
            // undefined value.
            EXPECT_TRUE(got.isUndefined());
            continue;
        }
        ASSERT_TRUE(got.isList());
        ASSERT_EQ(got.size(), static_cast<std::size_t>(c.items));
        // The first two items lie before the damage in both remaining cases, so they have to be
        // exact. The third label is left out, as it was changed or cut.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(got.at(i).get("label").toText(), "item-" + std::to_string(i));
        if (c.items == 3) {
            // "label" is written before "n", so a cut inside the label means that "n" was never
            // reached.
            EXPECT_FALSE(got.at(2).get("n").isNumber()) << "the third item is cut short";
        }
    }
}
