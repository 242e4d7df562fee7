/*
 * Tests how player records live in memory, reach the shared storage and come back. Several tests
 * add a user through UserManager, drop both the manager and the database with restart(), and then
 * read the list anew, so that what they compare has passed through the stored form. Others work on
 * UserData directly, to check how far a damaged record is read and how plays are kept by game
 * index. The managers are reached through static calls, so the fixture has to open and release
 * them around each test.
 */
#include <gtest/gtest.h>

#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "runtime/storage/SharedStorage.h"
#include "testing/DataDirScope.h"

using platform::DataBaseManager;
using platform::PlayData;
using platform::UserData;
using platform::UserManager;
using rt::Value;

namespace {

class UserManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The database is opened before a test first asks for the manager, whose list comes from
        // it.
        DataBaseManager::init("towerPals");
        UserManager::releaseInstance();
    }
    void TearDown() override {
        // The manager is released while the database is still open, the same order as in
        // restart().
        UserManager::releaseInstance();
        DataBaseManager::close();
    }
    // As after the application ends and starts again.
    UserManager& restart() {
        // Callers use the returned reference, or ask for instance() again, instead of going on
        // with a manager obtained before the restart.
        UserManager::releaseInstance();
        DataBaseManager::close();
        DataBaseManager::init("towerPals");
        return UserManager::instance();
    }
    // Sets only the code, so the other fields keep their initial values unless the test changes
    // them.
    static std::shared_ptr<UserData> user(const std::string& code) {
        auto u = std::make_shared<UserData>();
        u->setCode(code);
        return u;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it surrounds the
    // opening and closing of the database.
    tp::testing::DataDirScope _dataDir;
};

}  // namespace

TEST_F(UserManagerTest, NoStoredListGivesAnEmptyList) {
    EXPECT_TRUE(UserManager::instance().list().empty());
    // Opening the manager selects no player by itself.
    EXPECT_EQ(UserManager::instance().currentUser, nullptr);
    EXPECT_EQ(UserManager::instance().findUserByCode("AB12CD34"), nullptr);
}

TEST_F(UserManagerTest, StoredFormIsOneRecordPerPlayerWithItsFieldsInOrder) {
    auto u = user("AB12CD34");
    u->setSaveCode(true);
    u->setName("Mia");
    u->setDOB("2018-04-02");
    u->setAgeDays(2800);
    u->setAgeYears(7.67);
    u->setLevel(12);
    u->setScore(45300.5);
    u->setAchievements(Value::list({"0"}));
    u->setDataText("free");
    // Added so that the null last play at the end shows a play being left out of the stored form,
    // not merely a user who had none.
    u->addPlayData(std::make_shared<PlayData>());  // in memory only
    UserManager::instance().addUser(u);
    restart();

    // Reads the raw entry without UserManager. Its name starts with an underscore because the user
    // code is empty.
    auto storage = rt::SharedStorage::open("BRENVO_towerPals");
    const Value list = storage->get("_USER_LIST");
    ASSERT_EQ(list.size(), 1u);
    const Value rec = list.at(0);
    // Order is checked by position against this list; the comparison of the whole record below
    // covers the values.
    const char* order[] = {"code",          "saveCode",      "name",  "DOB",   "ageDays",      "ageYears", "totalPlay",
                           "GamePlayIndex", "SendDataIndex", "level", "score", "achievements", "data"};
    // Has to stop the test on a mismatch, since the loop indexes the record's fields by the length
    // of the list.
    ASSERT_EQ(rec.asRecord().size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(rec.asRecord().fields()[i].first, order[i]);
    // The counters totalPlay, GamePlayIndex and SendDataIndex were not set above and are stored as
    // 0, 1 and 0.
    EXPECT_TRUE(rec.deepEquals(Value::record({{"code", "AB12CD34"},
                                              {"saveCode", true},
                                              {"name", "Mia"},
                                              {"DOB", "2018-04-02"},
                                              {"ageDays", 2800},
                                              {"ageYears", 7.67},
                                              {"totalPlay", 0},
                                              {"GamePlayIndex", 1},
                                              {"SendDataIndex", 0},
                                              {"level", 12},
                                              {"score", 45300.5},
                                              {"achievements", Value::list({"0"})},
                                              {"data", "free"}})))
        << rec.debugString();

    auto& manager = UserManager::instance();
    ASSERT_EQ(manager.list().size(), 1u);
    auto back = manager.list()[0];
    EXPECT_EQ(back->name(), "Mia");
    // Compared exactly, so a fractional number must come through storage without any loss.
    EXPECT_EQ(back->ageYears(), 7.67);
    EXPECT_EQ(back->level(), 12);
    EXPECT_EQ(back->score(), 45300.5);
    EXPECT_TRUE(back->achievements().deepEquals(Value::list({"0"})));
    EXPECT_EQ(back->getLastPlayData(), nullptr);  // the play list is never stored
    // Compares pointers: the lookup must hand out the listed object itself, not a copy, or changes
    // made through it would miss the list.
    EXPECT_EQ(manager.findUserByCode("AB12CD34"), back);
}

TEST_F(UserManagerTest, AddingAListedCodeKeepsTheListedRecordButStillSaves) {
    auto& manager = UserManager::instance();
    auto first = user("AB12CD34");
    first->setName("Mia");
    manager.addUser(first);
    // Replaces the stored list with a text, so a list found there afterwards can only have been
    // written by the second addUser.
    DataBaseManager::save("USER", "LIST", "overwritten");
    auto again = user("AB12CD34");
    again->setName("Other");
    manager.addUser(again);
    ASSERT_EQ(manager.list().size(), 1u);
    // Pointer comparison again: the first object stays listed and the name "Other" is dropped with
    // the second.
    EXPECT_EQ(manager.list()[0], first);
    EXPECT_EQ(DataBaseManager::load("USER", "LIST", nullptr).size(), 1u);
    manager.addUser(user("ZZ99ZZ99"));
    // Both players must come back from storage in the order they were added.
    EXPECT_EQ(restart().list().size(), 2u);
    EXPECT_EQ(UserManager::instance().list()[0]->name(), "Mia");
    EXPECT_EQ(UserManager::instance().list()[1]->code(), "ZZ99ZZ99");
}

TEST_F(UserManagerTest, ChangesAfterSavingAreWrittenWithoutAnotherSave) {
    auto u = user("AB12CD34");
    UserManager::instance().addUser(u);  // saved with an empty name at sign-in
    u->setName("Mia");                   // the service's answer arrives afterwards
    u->setLevel(3);
    // Nothing saves between the setters and this restart, so the name and level can only arrive if
    // the stored list follows the live user.
    auto& manager = restart();
    ASSERT_EQ(manager.list().size(), 1u);
    EXPECT_EQ(manager.list()[0]->name(), "Mia");
    EXPECT_EQ(manager.list()[0]->level(), 3);

    // A player picked from the list plays a level: the upload saves under the player's
    // prefix, and the next start, reading without prefix, still sees the progress.
    auto listed = manager.list()[0];
    DataBaseManager::setUserCode("AB12CD34");
    listed->setLevel(4);
    manager.saveUser(listed);
    // The code is cleared before the restart because the list is looked up under the current
    // prefix; otherwise the name would be AB12CD34_USER_LIST.
    DataBaseManager::setUserCode("");
    EXPECT_EQ(restart().list()[0]->level(), 4);
}

TEST_F(UserManagerTest, SetDataStopsAtTheFirstUnreadableField) {
    // Builds a new record on each call, since the cases erase and overwrite fields and one case's
    // damage must not reach the next.
    auto full = [] {
        return Value::record({{"code", "AB12CD34"},
                              {"saveCode", true},
                              {"name", "Mia"},
                              {"DOB", "d"},
                              {"ageDays", 9.9},
                              {"ageYears", 6.5},
                              {"totalPlay", 2},
                              {"GamePlayIndex", 4},
                              {"SendDataIndex", 5},
                              {"level", 7},
                              {"score", 800},
                              {"achievements", Value::list({"a", "b"})},
                              {"data", "x"}});
    };
    // What is read up to the broken field; everything after it keeps its initial value.
    struct Case {
        // Names the one field to damage; the members after brokenValue are the results expected
        // from reading that record.
        const char* breakKey;  // nullptr: nothing broken
        Value brokenValue;     // undefined: the field is missing
        bool saveCode;
        const char* name;
        std::int32_t gamePlayIndex, level;
        int achievements;  // -1: still null
    };
    // With "level" broken, GamePlayIndex is already read as 4, level stays 0 and achievements stay
    // null. With saveCode stored as the number 1, which is not taken as a boolean, even the name
    // stays empty.
    const Case cases[] = {
        {nullptr, Value(), true, "Mia", 4, 7, 2},        {"saveCode", Value(1), false, "", 1, 0, -1},
        {"name", Value(), true, "", 1, 0, -1},           {"level", Value("seven"), true, "Mia", 4, 0, -1},
        {"achievements", Value(), true, "Mia", 4, 7, 0},  // emptied before its elements are read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.breakKey ? c.breakKey : "none");
        Value stored = full();
        // An undefined value means the key is removed altogether, not stored with an undefined
        // value.
        if (c.breakKey && c.brokenValue.isUndefined())
            stored.asRecord().erase(c.breakKey);
        else if (c.breakKey)
            stored.set(c.breakKey, c.brokenValue);
        // A new object for each case, so that unread fields show their initial values and not
        // those of the case before.
        UserData u;
        u.setData(stored);
        // The code is read ahead of each field broken here, so it is present in every case.
        EXPECT_EQ(u.code(), "AB12CD34");
        EXPECT_EQ(u.saveCode(), c.saveCode);
        EXPECT_EQ(u.name(), c.name);
        EXPECT_EQ(u.GamePlayIndex(), c.gamePlayIndex);
        EXPECT_EQ(u.level(), c.level);
        // Score is read after level, so a level of 0 means reading stopped too early for it; a
        // level of 7 goes with a score of 800.
        EXPECT_EQ(u.score(), c.level ? 800 : 0);
        if (c.achievements < 0) {
            EXPECT_TRUE(u.achievements().isNull());
        } else {
            ASSERT_TRUE(u.achievements().isList());
            EXPECT_EQ(u.achievements().size(), static_cast<std::size_t>(c.achievements));
        }
    }
    UserData truncated;
    truncated.setData(full());
    // The stored 9.9 becomes 9: the fraction is cut off, not rounded.
    EXPECT_EQ(truncated.ageDays(), 9);
    EXPECT_EQ(truncated.data(), "x");
}

TEST_F(UserManagerTest, PlayListKeepsPlaysByGameIndex) {
    UserData u;
    u.setGamePlayIndex(2);
    EXPECT_EQ(u.getLastPlayData(), nullptr);
    auto a = std::make_shared<PlayData>();
    a->flag = PlayData::FLAG_START_LEVEL;
    // The play takes the user's current game index when it is added: a gets 2, and b gets 3 after
    // the index moves on.
    u.addPlayData(a);
    u.setGamePlayIndex(3);
    auto b = std::make_shared<PlayData>();
    u.addPlayData(b);
    u.addPlayData(nullptr);  // traced, ignored
    EXPECT_EQ(a->index, 2);
    EXPECT_EQ(b->index, 3);
    // The null added last must not have become the last play.
    EXPECT_EQ(u.getLastPlayData(), b);
    EXPECT_EQ(u.getPlayListByIndex(2), (std::vector<std::shared_ptr<PlayData>>{a}));
    EXPECT_TRUE(u.getPlayListByIndex(4).empty());

    // A stored record that carries plays fills them in.
    UserData saved;
    saved.setCode("C");
    // Achievements start as null, so a list is set to give the stored record a readable one.
    saved.setAchievements(Value::list());
    Value stored = saved.stored();
    stored.set("playList",
               Value::list({Value::record(
                   {{"index", 1}, {"flag", 1}, {"level", 5}, {"date", rt::DateTime{42}}, {"dirty", true}})}));
    // u still holds a and b from above, yet the last play must now be the one from the record.
    u.setData(stored);
    ASSERT_NE(u.getLastPlayData(), nullptr);
    EXPECT_EQ(u.getLastPlayData()->level, 5);
    // The stored number 1 is the end-of-level flag.
    EXPECT_EQ(u.getLastPlayData()->flag, PlayData::FLAG_END_LEVEL);
    EXPECT_EQ(u.getLastPlayData()->date->ms, 42);
    EXPECT_TRUE(u.getLastPlayData()->dirty);
    EXPECT_EQ(u.getPlayListByIndex(1).size(), 1u);
}
