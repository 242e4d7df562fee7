// Training-log uploads through the real service binary: both forms, re-sent sessions, and
// refusals that must store nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/LogWriter.h"
#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using nlohmann::json;

namespace {

const char* const FORM = "application/x-www-form-urlencoded";
const char* const JSON_TYPE = "application/json";

class LogUploadTest : public ::testing::TestWithParam<service::Engine> {
protected:
    void SetUp() override {
        TP_NEED_DATABASE(db);
        code = addPlayer(db, "Noa Example", "2018-07-15");
        // Short patience with other writers, so that the test of a held lock need not wait out the default.
        proc = std::make_unique<ServiceProcess>(db, "old", std::vector<std::string>{"--busy-timeout", "200"});
    }

    // The older upload; true when the answer's data/success is 1.
    bool postOld(const std::vector<service::LogSession>& sessions, long expectStatus = 200) {
        const auto r = httpPost(proc->url("/api.php"), FORM, oldLogForm(sessions));
        EXPECT_EQ(r.status, expectStatus) << r.body;
        return r.body.find("<data><success>1</success>") != std::string::npos;
    }

    json postNew(const service::LogSession& s, long expectStatus = 200) {
        const auto r = httpPost(proc->url("/api/game/log/create"), JSON_TYPE, newLogBody(s));
        EXPECT_EQ(r.status, expectStatus) << r.body;
        return json::parse(r.body);
    }

    long long count(const char* table) { return db.number(std::string("SELECT count(*) FROM ") + table); }
    long long queryNumber(const TestDatabase& on, const std::string& sql) { return on.number(sql); }

    TestDatabase db{GetParam()};
    std::string code;
    std::unique_ptr<ServiceProcess> proc;
};

TEST_P(LogUploadTest, olderResentSessionsStoreEachEventOnce) {
    // After round 3 the game uploads the whole session; after round 5 all of it again, with
    // the games scored and the left game appended twice, as two pauses leave it.
    auto s = session(code, JAN_1, {game("L", 2, JAN_1 + 1000, 3, 2), game("R", 2, JAN_1 + 1000, 3, 3)});
    ASSERT_TRUE(postOld({s}));
    EXPECT_EQ(count("events"), 6);

    s = session(code, JAN_1, {game("L", 2, JAN_1 + 1000, 5, 2, 60), game("R", 2, JAN_1 + 1000, 5, 4, 80)});
    s.games.push_back(s.games[0]);
    s.stuck = false;
    ASSERT_TRUE(postOld({s}));
    ASSERT_TRUE(postOld({s}));

    EXPECT_EQ(count("sessions"), 1);
    EXPECT_EQ(count("events"), 10);
    // One game per ear, carrying the score it ended with.
    EXPECT_EQ(count("games"), 2);
    EXPECT_EQ(queryNumber(db, "SELECT score FROM games WHERE ear = 'L'"), 60);
    EXPECT_EQ(queryNumber(db, "SELECT stuck FROM sessions"), 0);

    expectEarTotals(db, code, 5, 2, 5, 4);
}

TEST_P(LogUploadTest, newerUploadsCarryOnlyNewEventsAndContinueTheSameGames) {
    auto first = session(code, JAN_1, {game("L", 1, JAN_1, 4, 4), game("R", 1, JAN_1, 4, 1)});
    json answer = postNew(first);
    EXPECT_EQ(answer["success"], true);
    EXPECT_EQ(answer["storedEvents"], 8);

    // The next upload holds the later rounds only, and the left game's score.
    auto later = session(code, JAN_1, {game("L", 1, JAN_1, 6, 5, 83), game("R", 1, JAN_1, 6, 2)});
    for (auto& g : later.games) g.events.erase(g.events.begin(), g.events.begin() + 4);
    answer = postNew(later);
    EXPECT_EQ(answer["storedEvents"], 4);
    // An upload that repeats itself (its answer was lost) stores nothing new.
    EXPECT_EQ(postNew(later)["storedEvents"], 0);

    // The right game's score arrives after all its events went.
    auto scoreOnly = session(code, JAN_1, {game("R", 1, JAN_1, 6, 2, 34)});
    scoreOnly.games[0].events.clear();
    EXPECT_EQ(postNew(scoreOnly)["success"], true);
    // Later uploads of the session repeat its finished games, scored and without events.
    auto finished = session(code, JAN_1, {game("L", 1, JAN_1, 6, 5, 83), game("R", 1, JAN_1, 6, 2, 34)});
    for (auto& g : finished.games) g.events.clear();
    EXPECT_EQ(postNew(finished)["success"], true);
    EXPECT_EQ(postNew(finished)["success"], true);

    EXPECT_EQ(count("events"), 12);
    EXPECT_EQ(count("games"), 2);
    EXPECT_EQ(queryNumber(db, "SELECT score FROM games WHERE ear = 'L'"), 83);
    EXPECT_EQ(queryNumber(db, "SELECT score FROM games WHERE ear = 'R'"), 34);
    EXPECT_EQ(queryNumber(db, "SELECT count(DISTINCT game_id) FROM events WHERE ear = 'L'"), 1);
}

TEST_P(LogUploadTest, aLogNamingAnUnknownPlayerStoresNothingAtAll) {
    const auto good = session(code, JAN_1, {game("L", 1, JAN_1, 3, 3)});
    const auto stranger = session("ZZZZ2222", JAN_1, {game("L", 1, JAN_1, 3, 3)});
    EXPECT_FALSE(postOld({good, stranger}, 422));
    EXPECT_EQ(postNew(stranger, 422)["success"], false);
    EXPECT_EQ(count("sessions"), 0);
    EXPECT_EQ(count("events"), 0);
    // The same good session alone is taken.
    EXPECT_TRUE(postOld({good}));
    EXPECT_EQ(count("events"), 3);
}

TEST_P(LogUploadTest, aDatabaseThatCannotBeWrittenAnswersFailureAndTheRetryIsStored) {
    // Another writer holds the database past the service's patience.
    {
        service::Database holder(db);
        holder.exec(GetParam() == service::Engine::SQLite ? "BEGIN IMMEDIATE"
                                                          : "BEGIN; LOCK TABLE sessions IN EXCLUSIVE MODE");
        const auto s = session(code, JAN_1, {game("L", 1, JAN_1, 2, 2)});
        const json refused = postNew(s, 500);
        EXPECT_EQ(refused["success"], false);
        EXPECT_FALSE(postOld({s}, 500));
        holder.exec("ROLLBACK");
    }
    const auto s = session(code, JAN_1, {game("L", 1, JAN_1, 2, 2)});

    EXPECT_EQ(count("events"), 0);
    EXPECT_EQ(postNew(s)["storedEvents"], 2);
    EXPECT_TRUE(proc->alive());
}

TEST_P(LogUploadTest, labelsAreStoredAsTheyCameEvenWhenTheyLookLikeSql) {
    auto s = session(code, JAN_1, {game("L", 1, JAN_1, 1, 1)});
    s.games[0].events[0].present = "L1_x'); DROP TABLE events; --";
    s.games[0].events[0].response = "Robert\"); DELETE FROM players; --";
    EXPECT_EQ(postNew(s)["success"], true);
    EXPECT_EQ(count("players"), 1);
    EXPECT_EQ(queryNumber(db,
                          "SELECT count(*) FROM events WHERE present = 'L1_x''); DROP TABLE events; --' AND "
                          "level = 1"),
              1);
}

TEST_P(LogUploadTest, sessionsOfSeveralDaysReportPerEarByLevelAndDay) {
    ASSERT_TRUE(postOld(
        {session(code, JAN_1, {game("L", 1, JAN_1, 4, 2), game("R", 1, JAN_1, 4, 3)}),
         session(code, JAN_1 + DAY_MS, {game("L", 2, JAN_1 + DAY_MS, 5, 2), game("R", 2, JAN_1 + DAY_MS, 5, 5)})}));
    const auto r = runService({"report", code, "--db", db});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Correct responses: left 4, right 8; (8 - 4) / 12 x 100, too few to name an ear.
    EXPECT_NE(r.out.find("correct responses: +33.3 (95 % interval -21.9 to +72.4): no clear ear advantage"),
              std::string::npos)
        << r.out;
    // The older form carries no played lengths: every presentation counts as heard.
    EXPECT_NE(r.out.find("Not heard in full: 0 of which 0 never began "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  2026-01-02   R              5        5    100.0          0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  1            L              4        2     50.0          0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Noa Example"), std::string::npos);
}

TEST_P(LogUploadTest, whatEachEarHeardIsStoredFromTheNewerFormAndUnknownFromTheOlder) {
    // The left ear's first sound was stopped 400 ms into its 1200; its second played 1200 ms
    // of a recording the device says is 1250 long; the right ear's first all 995 ms of its
    // own (shorter than the label's 1200); nothing else says.
    auto s = session(code, JAN_1, {game("L", 2, JAN_1, 3, 2), game("R", 2, JAN_1, 3, 3)});
    auto& cut = s.games[0].events[0];
    cut.onsetTime = JAN_1 + 5;
    cut.playedMs = 400;
    cut.led = true;
    cut.centredOverlapMs = 12.5;
    s.games[0].events[1].playedMs = 1200;
    s.games[0].events[1].soundMs = 1250;
    s.games[1].events[0].playedMs = 995;
    s.games[1].events[0].soundMs = 995;
    // The right ear's second sound cut short by the child's own wrong pick: a wrong answer.
    auto& early = s.games[1].events[1];
    early.playedMs = 300;
    early.soundMs = 995;
    early.cutByPick = true;
    early.result = false;
    EXPECT_EQ(postNew(s)["storedEvents"], 6);
    ASSERT_TRUE(postOld({session(code, JAN_1 + DAY_MS, {game("L", 2, JAN_1 + DAY_MS, 2, 1)})}));

    EXPECT_EQ(queryNumber(db,
                          "SELECT count(*) FROM events WHERE onset_ms = 1767225600005 AND played_ms = 400 AND "
                          "led = 1 AND centred_overlap_ms = 12.5"),
              1);
    EXPECT_EQ(queryNumber(db, "SELECT count(*) FROM events WHERE played_ms = 1200 AND onset_ms IS NULL"), 1);
    EXPECT_EQ(queryNumber(db, "SELECT count(*) FROM events WHERE played_ms = 1200 AND sound_ms = 1250"), 1);
    EXPECT_EQ(queryNumber(db, "SELECT count(*) FROM events WHERE played_ms = 995 AND sound_ms = 995"), 1);
    EXPECT_EQ(queryNumber(db,
                          "SELECT count(*) FROM events WHERE onset_ms IS NULL AND played_ms IS NULL AND led IS NULL "
                          "AND centred_overlap_ms IS NULL AND sound_ms IS NULL"),
              4);
    EXPECT_EQ(queryNumber(db, "SELECT count(*) FROM events WHERE sound_ms IS NULL"), 5);
    EXPECT_EQ(queryNumber(db, "SELECT count(*) FROM events WHERE cut_by_pick = 1 AND played_ms = 300"), 1);
    EXPECT_EQ(queryNumber(db, "SELECT count(*) FROM events WHERE cut_by_pick = 0"), 7) << "the older form's too";

    // A member of the wrong kind refuses the request as any other would, storing nothing.
    auto later = session(code, JAN_1 + 2 * DAY_MS, {game("R", 2, JAN_1 + 2 * DAY_MS, 1, 1)});
    json body = service::LogWriter::json(later);
    body["gameLogs"][0]["events"][0]["led"] = "yes";
    EXPECT_EQ(httpPost(proc->url("/api/game/log/create"), JSON_TYPE, body.dump()).status, 400);
    EXPECT_EQ(count("events"), 8);

    // The report counts apart the cut trial and the one 50 ms short of its own length: left
    // 5 presented, 2 not heard, 1 of 3 found; the right ear's short sound heard whole, and
    // the one its early pick cut a wrong answer among the heard: 2 of 3.
    const auto r = runService({"report", code, "--db", db});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Not heard in full: 2 of which 0 never began "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Answered before the sound was over: 1 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("               L              5        1     33.3          2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("               R              3        2     66.7          0"), std::string::npos) << r.out;
}

TEST_P(LogUploadTest, theReportTellsEachAnimalAndTheEarThatHeardTheName) {
    const char* const rounds[][3] = {
        {"L3_2000ms_mixed_voice_Cow*", "L3_2000ms_mixed_sound_Dog*", "Cow_Pig"},
        {"L3_2000ms_mixed_sound_Cow*", "L3_2000ms_mixed_voice_Dog*", "Cow_Dog"},
        {"L3_2000ms_mixed_sound_Cat Meow*", "L3_2000ms_mixed_voice_Dog*", "Dog_Pig"},
    };
    auto s = session(code, JAN_1, {game("L", 3, JAN_1, 3, 0), game("R", 3, JAN_1, 3, 0)});
    const bool right[][2] = {{true, false}, {true, true}, {false, true}};
    for (int i = 0; i < 3; ++i)
        for (int ear = 0; ear < 2; ++ear) {
            auto& e = s.games[ear].events[i];
            e.present = rounds[i][ear];
            e.response = rounds[i][2];
            e.result = right[i][ear];
        }
    EXPECT_EQ(postNew(s)["storedEvents"], 6);
    const auto r = runService({"report", code, "--db", db});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line : {
             // The first round gave the name to the left ear, the other two to the right.
             "  name to L    L              1        1    100.0          0\n"
             "  name to L    R              1        0      0.0          0\n"
             "  name to R    L              2        1     50.0          0\n"
             "  name to R    R              2        2    100.0          0\n",
             "By animal, left ear\n"
             "  animal       presented    heard  correct  percent  answered instead\n"
             "  Cat Meow             1        1        0      0.0  Pig 1\n"
             "  Cow                  2        2        2    100.0  \n",
             "By animal, right ear\n"
             "  animal       presented    heard  correct  percent  answered instead\n"
             "  Dog                  3        3        2     66.7  Pig 1\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n---\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Engines, LogUploadTest, storeEngines(), engineName);

}  // namespace
