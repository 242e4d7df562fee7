/*
 * Exercises the store behind DataBaseManager: how entries are named by user code, category and
 * key, which values survive a restart, and how the version entry decides whether old contents are
 * kept. Its state is reached through static calls, so the fixture closes it and restores the
 * settings after each test. Entries are read through load or, where the raw contents matter,
 * directly from SharedStorage. Saving and loading need init first, and one test leaves it out to
 * pin down what happens then.
 */
#include "platform/database/DataBaseManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/storage/SharedStorage.h"
#include "testing/TempDir.h"

using platform::DataBaseManager;
using rt::Value;

namespace {

class DataBaseManagerTest : public ::testing::Test {
protected:
    // Does not call init: the tests open the database themselves, because some need to prepare the
    // storage or call the manager before that.
    void SetUp() override {
        rt::Trace::setQuiet(true);
        _saved = rt::Settings::current();
        rt::Settings s = _saved;
        // Must be set before a storage is opened, so that the test's files go to the temporary
        // directory.
        s.dataDir = _dir.path();
        rt::Settings::setCurrent(s);
    }
    void TearDown() override {
        // Closes while the settings still point to the temporary directory, and only then puts the
        // old ones back.
        DataBaseManager::close();
        rt::Settings::setCurrent(_saved);
        rt::Trace::setQuiet(false);
    }
    // As after the application ends and starts again.
    void restart() {
        DataBaseManager::close();
        DataBaseManager::init("towerPals");
    }

    tp::testing::TempDir _dir;
    rt::Settings _saved;
};

}  // namespace

TEST_F(DataBaseManagerTest, FirstStartLeavesOnlyTheVersionEntry) {
    DataBaseManager::init("towerPals");
    EXPECT_EQ(DataBaseManager::version(), 1);
    restart();
    auto storage = rt::SharedStorage::open("BRENVO_towerPals");
    ASSERT_TRUE(storage);
    // Counted after a second start, so neither start may leave another entry behind.
    EXPECT_EQ(storage->data().size(), 1u);
    EXPECT_EQ(storage->get("VERSION").number(), 1);
}

TEST_F(DataBaseManagerTest, AStorageWithoutVersionIsEmptied) {
    {
        // The inner scope lets go of this handle before init opens the same storage.
        auto storage = rt::SharedStorage::open("BRENVO_towerPals");
        storage->set("_USER_LIST", Value::list({1}));
        storage->set("stray", "x");
    }
    DataBaseManager::init("towerPals");
    // The old list is gone right after init, before any restart.
    EXPECT_TRUE(DataBaseManager::load("USER", "LIST", "none").toText() == "none");
    restart();
    auto storage = rt::SharedStorage::open("BRENVO_towerPals");
    EXPECT_EQ(storage->data().size(), 1u);
    EXPECT_EQ(storage->get("VERSION").number(), 1);
}

TEST_F(DataBaseManagerTest, EntriesAreFiledUnderUserCategoryAndKey) {
    DataBaseManager::init("towerPals");
    DataBaseManager::save("USER", "LIST", "shared list");
    DataBaseManager::setUserCode("AB12CD34");
    // The three parts are joined by underscores; the code appears twice because it also serves as
    // the key here.
    EXPECT_EQ(DataBaseManager::entryName("SESSION", "AB12CD34"), "AB12CD34_SESSION_AB12CD34");
    EXPECT_EQ(DataBaseManager::load("USER", "LIST", "default").toText(), "default");
    DataBaseManager::save("SCORE", "RECORD", 120);
    DataBaseManager::setUserCode("ZZ99ZZ99");
    // The same category and key under another code is a separate entry, so 120 stays hidden here
    // and the 45 saved next does not replace it.
    EXPECT_EQ(DataBaseManager::load("SCORE", "RECORD", 0).number(), 0);
    DataBaseManager::save("SCORE", "RECORD", 45);
    DataBaseManager::setUserCode("AB12CD34");
    EXPECT_EQ(DataBaseManager::load("SCORE", "RECORD", 0).number(), 120);
    DataBaseManager::setUserCode("");
    EXPECT_EQ(DataBaseManager::entryName("USER", "LIST"), "_USER_LIST");
    EXPECT_EQ(DataBaseManager::load("USER", "LIST", "default").toText(), "shared list");
    // The default -1 differs from both saved scores, so a value leaking from either player would
    // show.
    EXPECT_EQ(DataBaseManager::load("SCORE", "RECORD", -1).number(), -1);
}

TEST_F(DataBaseManagerTest, LoadGivesTheDefaultOnlyForNothingNullOrEmptyText) {
    DataBaseManager::init("towerPals");
    struct Case {
        const char* key;
        Value stored;
        bool expectDefault;
    };
    // False and 0 count as stored values and must not be mistaken for absent ones.
    const Case cases[] = {
        {"FALSE", Value(false), false}, {"ZERO", Value(0), false},  {"TEXT", Value("x"), false},
        {"NULL", Value(nullptr), true}, {"EMPTY", Value(""), true}, {"UNDEF", Value(), true},
    };
    for (const auto& c : cases) DataBaseManager::save("TUTORIAL", c.key, c.stored);
    // The cases are judged after a restart, so the rule holds for values read back from storage.
    restart();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Value got = DataBaseManager::load("TUTORIAL", c.key, "dflt");
        if (c.expectDefault)
            EXPECT_EQ(got.toText(), "dflt");
        else
            EXPECT_TRUE(got.deepEquals(c.stored) || got == c.stored);
    }
    // This key was never saved, whereas UNDEF was saved with an undefined value; both lead to the
    // default.
    EXPECT_EQ(DataBaseManager::load("TUTORIAL", "NEVER", true).boolean(), true);
}

TEST_F(DataBaseManagerTest, ASavedListIsWrittenInItsChangedState) {
    DataBaseManager::init("towerPals");
    Value players = Value::list();
    Value player = Value::record({{"code", "AB12CD34"}});
    players.push(player);
    DataBaseManager::save("USER", "LIST", players);
    // The store keeps hold of the saved list instead of a snapshot, so these fields and the second
    // player, all added after save, are expected after the restart.
    player.set("name", "Mia");
    player.set("level", 3);
    players.push(Value::record({{"code", "QQ11QQ11"}}));
    restart();
    Value back = DataBaseManager::load("USER", "LIST", Value::list());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(0).get("name").toText(), "Mia");
    EXPECT_EQ(back.at(0).get("level").number(), 3);
    EXPECT_EQ(back.at(1).get("code").toText(), "QQ11QQ11");
}

TEST_F(DataBaseManagerTest, BeforeInitNothingIsStoredAndLoadGivesNull) {
    DataBaseManager::save("SCORE", "RECORD", 5);
    // With no storage open the result is null, not the default 7.
    EXPECT_TRUE(DataBaseManager::load("SCORE", "RECORD", 7).isNull());
    EXPECT_EQ(DataBaseManager::version(), DataBaseManager::DB_VERSION);
    // Both calls must return normally when nothing is open.
    DataBaseManager::flush();
    DataBaseManager::deleteDB();
    DataBaseManager::init("towerPals");
    // Gives 7 and not 5: the value saved before init was dropped, not held back for later.
    EXPECT_EQ(DataBaseManager::load("SCORE", "RECORD", 7).number(), 7);
}

TEST_F(DataBaseManagerTest, DeleteAndResetClearEverything) {
    DataBaseManager::init("towerPals");
    DataBaseManager::save("SCORE", "RECORD", 5);
    DataBaseManager::deleteDB();
    EXPECT_EQ(DataBaseManager::load("SCORE", "RECORD", 0).number(), 0);
    // The version entry is deleted too, which makes the version NaN; NaN equals nothing, itself
    // included, hence isnan.
    EXPECT_TRUE(std::isnan(DataBaseManager::version()));
    DataBaseManager::flush();
    restart();  // no version entry on disk: reset at start
    EXPECT_EQ(DataBaseManager::version(), 1);

    DataBaseManager::save("SCORE", "RECORD", 5);
    // Unlike deleteDB, reset writes the version entry again, so the version reads 1 at once.
    DataBaseManager::reset();
    EXPECT_EQ(DataBaseManager::load("SCORE", "RECORD", 0).number(), 0);
    EXPECT_EQ(DataBaseManager::version(), 1);
}

TEST_F(DataBaseManagerTest, AGameCodeThatWouldLeaveTheDataDirectoryOpensNothing) {
    DataBaseManager::init("../../elsewhere");
    DataBaseManager::save("SCORE", "RECORD", 5);
    // Null instead of the default 0 is the same answer as before init, which shows that no storage
    // was opened.
    EXPECT_TRUE(DataBaseManager::load("SCORE", "RECORD", 0).isNull());
}
