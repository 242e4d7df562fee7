// A database file made by an earlier version of the service is brought up to date in
// place, its players kept; one made by a later version is refused untouched.
#include <gtest/gtest.h>

#include "service/ClinicianAccounts.h"
#include "service/Database.h"
#include "service/Schema.h"
#include "service/Store.h"
#include "testing/TempDir.h"

using namespace service;

namespace {

int versionOf(const std::string& path) {
    Database db(path);
    Statement st(db, "PRAGMA user_version");
    const int v = st.step() ? static_cast<int>(st.integer(0)) : -1;
    st.reset();
    return v;
}

}  // namespace

TEST(SchemaTest, aFirstVersionFileKeepsItsPlayersWhoBelongToNoOne) {
    tp::testing::TempDir dir;
    const std::string path = dir.file("service.sqlite");
    {
        // The tables as the first version wrote them, with one player and one specialist.
        Database db(path);
        db.exec(
            "CREATE TABLE players(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL, dob TEXT NOT "
            "NULL, level INTEGER NOT NULL, score REAL NOT NULL DEFAULT 0, achievements TEXT NOT NULL DEFAULT '', data "
            "TEXT NOT NULL DEFAULT '', completed INTEGER NOT NULL DEFAULT 0, created_ms INTEGER NOT NULL);"
            "INSERT INTO players(code, name, dob, level, created_ms) VALUES('ABCD2345', 'Mia', '2019-05-02', 4, 1);"
            "CREATE TABLE clinicians(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, "
            "failed_signins INTEGER NOT NULL DEFAULT 0, locked_until_ms INTEGER NOT NULL DEFAULT 0, must_change "
            "INTEGER NOT NULL DEFAULT 1, created_ms INTEGER NOT NULL);"
            "INSERT INTO clinicians(name, password_hash, created_ms) VALUES('Dr Ada', 'x', 1);"
            "PRAGMA user_version = 1;");
    }
    {
        Store store(path);
        const auto mia = store.findPlayer("ABCD2345");
        ASSERT_TRUE(mia);
        EXPECT_EQ(mia->name, "Mia");
        EXPECT_EQ(mia->level, 4);
        EXPECT_FALSE(mia->specialistId);
        EXPECT_FALSE(mia->archived);
        ClinicianAccounts accounts(path);
        const auto list = accounts.list();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FALSE(list[0].admin);
        // The new columns take values.
        ASSERT_TRUE(store.assignPlayer(mia->id, list[0].id));
        EXPECT_EQ(store.findPlayer("ABCD2345")->specialistId, list[0].id);
    }
    EXPECT_EQ(versionOf(path), Schema::VERSION);
    // Opening it again takes no step twice.
    EXPECT_NO_THROW(Store{path});
}

TEST(SchemaTest, aFreshFileAndOneOfALaterVersion) {
    tp::testing::TempDir dir;
    const std::string fresh = dir.file("fresh.sqlite");
    {
        ClinicianAccounts accounts(fresh);  // the first to open it need not be the store
        accounts.add("Dr Ada", 1, true);
    }
    {
        Store store(fresh);
        const auto id = ClinicianAccounts(fresh).idOf("Dr Ada");
        ASSERT_TRUE(id);
        const Player p = store.addPlayer("Mia", "2019-05-02", -1, *id);
        EXPECT_EQ(p.specialistId, *id);
        EXPECT_TRUE(ClinicianAccounts(fresh).list().at(0).admin);
    }
    EXPECT_EQ(versionOf(fresh), Schema::VERSION);

    const std::string later = dir.file("later.sqlite");
    {
        Database db(later);
        db.exec("CREATE TABLE players(id INTEGER PRIMARY KEY); PRAGMA user_version = 99;");
    }
    EXPECT_THROW(Store{later}, DatabaseError);
    EXPECT_EQ(versionOf(later), 99);
}
