/*
 * Checks how a session collects games by ear and gives them out as XML, JSON and a stored object.
 * The tests drive the same path: start a game, present, respond, perhaps score, then pause, stop
 * or cancel, and compare the exports. A virtual clock makes the expected times exact. A
 * presentation stays pending until it is answered or cancelled, and calls out of that order throw
 * a DataError. Events already sent leave the JSON form but stay in the XML.
 */
#include <gtest/gtest.h>

#include <expat.h>

#include <pugixml.hpp>
#include <string>

#include "frameworks/core/DataError.h"
#include "platform/analytics/Session.h"
#include "runtime/core/Clock.h"

using platform::Game;
using platform::Session;

namespace {

constexpr std::int64_t T0 = 1'767'225'600'000;  // 2026-01-01 00:00 UTC

class SessionTest : public ::testing::Test {
protected:
    // Time starts at T0 and the tests move it with advance, so an expected time is a plain sum
    // such as T0 + 10.
    void SetUp() override { rt::Clock::useVirtual(0, rt::DateTime{T0}); }
    // The clock is shared by the whole process, so the real one is put back for tests that run
    // later.
    void TearDown() override { rt::Clock::useReal(); }
};

// Runs `f` and gives the DataError's message, or "" when nothing was thrown.
template <class F>
std::string dataErrorOf(F&& f) {
    // Only DataError is turned into text. An exception of another type passes through and fails
    // the test that called this.
    try {
        f();
    } catch (const fw::DataError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST_F(SessionTest, XmlOfASmallSessionIsExact) {
    Session s("AB12CD34");
    s.startGame("towerPals", "L");
    s.startGame("towerPals", "R");
    // The three steps add up from T0, which ends in 600000: presents at 601000, responses at
    // 603500 and the score at 604000.
    rt::Clock::advance(1000);
    s.present("L", "L1_5000ms__Cow*", 0.5);
    s.present("R", "L1_5000ms__Dog*", 0.5);
    rt::Clock::advance(2500);
    s.respond("L", "Cow_Pig", true);
    s.respond("R", "Cow_Pig", false);
    rt::Clock::advance(500);
    // The fraction is cut off, so 87.9 is exported as 87. The right ear is never scored and keeps
    // -1 with the time its game started.
    s.score("L", 87.9);
    s.stopGame("L");
    // R stays active and is exported after the filed games.
    const std::string expected =
        "<session time=\"1767225600000\" stuck=\"true\">"
        "<userInfo><code><![CDATA[AB12CD34]]></code></userInfo>"
        "<gameLog>"
        "<game code=\"towerPals\" ear=\"L\">"
        "<event><metric>0.5</metric><present time=\"1767225601000\">L1_5000ms__Cow*</present>"
        "<response time=\"1767225603500\">Cow_Pig</response><result>1</result></event>"
        "<score time=\"1767225604000\">87</score></game>"
        "<game code=\"towerPals\" ear=\"R\">"
        "<event><metric>0.5</metric><present time=\"1767225601000\">L1_5000ms__Dog*</present>"
        "<response time=\"1767225603500\">Cow_Pig</response><result>0</result></event>"
        "<score time=\"1767225600000\">-1</score></game>"
        "</gameLog></session>";
    EXPECT_EQ(s.exportToXML(), expected);

    // A new session counts as stuck until this is cleared. The opening tag with "false" is exactly
    // 44 characters long, so the comparison covers that tag alone.
    s.stuck = false;
    EXPECT_EQ(s.exportToXML().substr(0, 44), "<session time=\"1767225600000\" stuck=\"false\">");
}

TEST_F(SessionTest, CodeWithCdataTerminatorCannotBreakTheXml) {
    // Within CDATA only "]]>" ends the section, while "<b>&amp;" has to come back literally,
    // without its entity being decoded.
    for (std::string code : {"]]>", "A]]>B]]>C", "x]]]>y", "<b>&amp;"}) {
        Session s(code);
        s.startGame("towerPals", "L");
        const std::string xml = s.exportToXML();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
        std::string read;
        // A code that contains the terminator is spread over several CDATA nodes, so their values
        // are joined before the comparison.
        for (auto c : doc.child("session").child("userInfo").child("code").children()) read += c.value();
        EXPECT_EQ(read, code) << xml;
        // Reading the game that follows shows that the code did not swallow or cut off the rest of
        // the document.
        EXPECT_EQ(std::string(doc.child("session").child("gameLog").child("game").attribute("ear").value()), "L");
    }
    // Nor can characters that XML cannot carry, in the code or in a label.
    Session hostile(
        std::string("AB\x01"
                    "CD\x1b"));
    hostile.startGame("towerPals", "L");
    hostile.present("L", "L1_5000ms__<Cow>&\x02*", 0);
    hostile.respond("L", "\"Cow\"", true);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(hostile.exportToXML().c_str())) << hostile.exportToXML();
    // The control characters are dropped and nothing takes their place, so the letters on both
    // sides close up to "ABCD".
    EXPECT_STREQ(doc.select_node("//code").node().child_value(), "ABCD");
    EXPECT_STREQ(doc.select_node("//present").node().child_value(), "L1_5000ms__<Cow>&*");
    EXPECT_STREQ(doc.select_node("//response").node().child_value(), "\"Cow\"");

    // The terminator is split between two sections: the first holds "A]]" and the second ">B", so
    // "]]>" never stands whole inside one of them.
    EXPECT_NE(Session("A]]>B").exportToXML().find("<code><![CDATA[A]]]]><![CDATA[>B]]></code>"), std::string::npos);
}

// Broken UTF-8 in a code or a label (a truncated sequence, a stray byte, an overlong form, a
// surrogate) reaches neither form: each broken byte is U+FFFD, and a reader that checks the
// encoding takes the whole upload.
TEST_F(SessionTest, BrokenUtf8LeavesAsReplacementCharactersInBothForms) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        std::string sent;
    };
    // One mark stands for each broken byte: C3 before "(" gives one and keeps the "(", the
    // overlong C0 AF gives two, and the surrogate ED A0 80 gives three. The last case is valid
    // UTF-8 and must pass unchanged.
    const Case cases[] = {
        {"AB\xC3(", "AB" + R + "("},
        {"\xFFZ", R + "Z"},
        {"x\xC0\xAF", "x" + R + R},
        {"\xED\xA0\x80!", R + R + R + "!"},
        {"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Session s(c.text);
        // The same text also serves as the ear, so present and respond must find the game by the
        // raw bytes, while the exports show the repaired form.
        s.startGame("towerPals", c.text);
        s.present(c.text, c.text, 0);
        s.respond(c.text, c.text, true);
        const std::string xml = s.exportToXML();

        // Expat refuses malformed UTF-8, so a successful parse is itself the proof that the XML is
        // well encoded.
        XML_Parser parser = XML_ParserCreate("UTF-8");
        std::string code;
        XML_SetUserData(parser, &code);
        // Expat may hand over one text in several pieces, so they are appended. Text from all
        // elements lands in the same string, in document order.
        XML_SetCharacterDataHandler(parser, [](void* out, const XML_Char* text, int length) {
            static_cast<std::string*>(out)->append(text, static_cast<std::size_t>(length));
        });
        const bool parsed = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
        EXPECT_TRUE(parsed) << XML_ErrorString(XML_GetErrorCode(parser)) << ": " << xml;
        XML_ParserFree(parser);
        // The code comes first, then the metric, present and response.
        EXPECT_EQ(code.substr(0, c.sent.size()), c.sent);
        // The metric is 0 and is followed directly by the present and the response, so both labels
        // are checked in one search.
        EXPECT_NE(code.find("0" + c.sent + c.sent), std::string::npos) << code;

        const nlohmann::json json = s.exportToJson();
        std::string strict;
        // With its default error handling dump throws on invalid UTF-8, so not throwing proves the
        // JSON strings are valid.
        EXPECT_NO_THROW(strict = json.dump());
        EXPECT_EQ(json["code"], c.sent);
        EXPECT_EQ(json["gameLogs"][0]["ear"], c.sent);
        EXPECT_EQ(json["gameLogs"][0]["events"][0]["present"]["value"], c.sent);
        EXPECT_EQ(json["gameLogs"][0]["events"][0]["response"]["value"], c.sent);
    }
}

TEST_F(SessionTest, JsonFormListsOnlyUnsentEvents) {
    Session s("AB12CD34");
    s.startGame("towerPals", "L");
    s.present("L", "p1", 0);
    rt::Clock::advance(10);
    s.respond("L", "r1", true);
    // Pausing files the game but also leaves it active, which is how it could be exported twice.
    s.pauseGame("L");

    nlohmann::json j = s.exportToJson();
    EXPECT_EQ(j["code"], "AB12CD34");
    EXPECT_EQ(j["time"], T0);
    EXPECT_EQ(j["stuck"], true);
    ASSERT_EQ(j["gameLogs"].size(), 1u);  // filed by the pause and still active: once
    const auto& g = j["gameLogs"][0];
    EXPECT_EQ(g["gameCode"], "towerPals");
    EXPECT_EQ(g["ear"], "L");
    // No score was set, so the value is -1 and the time is that of the start, not the later
    // response.
    EXPECT_EQ(g["score"], (nlohmann::json{{"time", T0}, {"value", -1}}));
    ASSERT_EQ(g["events"].size(), 1u);
    EXPECT_EQ(g["events"][0], (nlohmann::json{{"metric", 0},
                                              {"present", {{"time", T0}, {"value", "p1"}}},
                                              {"response", {{"time", T0 + 10}, {"value", "r1"}}},
                                              {"result", 1}}));

    // Whole numbers go out as integers.
    EXPECT_NE(j.dump().find("\"score\":{\"time\":1767225600000,\"value\":-1}"), std::string::npos) << j.dump();
    // The search is in the dumped text because JSON values compare equal as 0 and 0.0, so the
    // comparison above could not tell an integer from a float.
    EXPECT_NE(j.dump().find("\"metric\":0,"), std::string::npos) << j.dump();

    // Marking changes the events, not the list of games: the game is still exported, with an empty
    // event list.
    s.markDataAsSent();
    j = s.exportToJson();
    EXPECT_TRUE(j["gameLogs"][0]["events"].empty());
    EXPECT_NE(s.exportToXML().find("<present time="), std::string::npos);  // XML keeps every event

    // Events logged after the upload are the next upload's.
    s.resumeGame("L");
    // The game now holds p1, marked as sent, and p2, so the next export has one event and not two.
    s.present("L", "p2", 0.25);
    s.respond("L", "r2", false);
    j = s.exportToJson();
    ASSERT_EQ(j["gameLogs"][0]["events"].size(), 1u);
    EXPECT_EQ(j["gameLogs"][0]["events"][0]["present"]["value"], "p2");
    EXPECT_EQ(j["gameLogs"][0]["events"][0]["result"], 0);
}

TEST_F(SessionTest, StoredFormRoundTripsAndLeavesActiveGamesOut) {
    // The start lies 5 seconds before the virtual time, so a stored time taken from the clock by
    // mistake would show.
    Session s("AB12CD34", rt::DateTime{T0 - 5000});
    s.stuck = false;
    s.startGame("towerPals", "L");
    s.present("L", "L2_4000ms_voice_Dog*", 0.75);
    rt::Clock::advance(1234);
    s.respond("L", "Dog_Cow", true);
    s.score("L", 50);
    s.stopGame("L");
    // Set by hand on the one event, to see that the mark survives storing and reading back.
    s.games.front()->events.front().sentToServer = true;
    s.startGame("towerPals", "R");  // active: not stored
    s.present("R", "x", 0);
    s.respond("R", "y", true);

    const rt::Value stored = s.exportToObject();
    // The session's time is stored as a date value, whereas the times of events and scores below
    // are plain numbers.
    EXPECT_TRUE(stored.get("presentTime").isDateTime());
    EXPECT_EQ(stored.get("presentTime").dateTime().ms, T0 - 5000);
    ASSERT_EQ(stored.get("games").size(), 1u);
    const rt::Value game = stored.get("games").at(0);
    EXPECT_EQ(game.get("code").text(), "towerPals");
    EXPECT_EQ(game.get("ear").text(), "L");
    EXPECT_EQ(game.get("score").number(), 50);
    EXPECT_EQ(game.get("scoreTime").number(), static_cast<double>(T0 + 1234));
    const rt::Value event = game.get("events").at(0);
    EXPECT_TRUE(event.deepEquals(rt::Value::record({{"present", "L2_4000ms_voice_Dog*"},
                                                    {"presentTime", static_cast<double>(T0)},
                                                    {"response", "Dog_Cow"},
                                                    {"responseTime", static_cast<double>(T0 + 1234)},
                                                    {"result", true},
                                                    {"metric", 0.75},
                                                    {"sentToServer", true}})))
        << event.debugString();

    auto back = Session::createFromObject(stored);
    // The session was stored with stuck set to false, yet it reads back as true: a restored
    // session always counts as stuck.
    EXPECT_TRUE(back->stuck);
    EXPECT_EQ(back->activeGame("R"), nullptr);
    EXPECT_TRUE(back->exportToObject().deepEquals(stored));
    // Brings the original into line with the restored copy, which is stuck and has no active game,
    // so that the two XML texts can match.
    s.stuck = true;
    s.cancelGame("R");
    EXPECT_EQ(back->exportToXML(), s.exportToXML());
    // A broken stored record gives an empty session, not a crash.
    auto garbled = Session::createFromObject(rt::Value::record({{"games", "nope"}, {"code", 7}}));
    // A games field that is not a list is read as no games, and the number 7 given as code becomes
    // the text "7".
    EXPECT_TRUE(garbled->games.empty());
    EXPECT_EQ(garbled->code, "7");
}

TEST_F(SessionTest, PauseResumeStopAndCancelFileGamesAsTheyShould) {
    Session s("C");
    s.startGame("g", "L");
    s.stopGame("L");  // no events: not filed
    EXPECT_TRUE(s.games.empty());
    EXPECT_EQ(s.activeGame("L"), nullptr);

    s.startGame("g", "L");
    s.pauseGame("L");  // still no events
    EXPECT_TRUE(s.games.empty());
    s.present("L", "a", 0);
    s.respond("L", "b", true);
    // Each pause files the active game again without looking for an earlier copy, so two pauses
    // leave two entries for the same object.
    s.pauseGame("L");
    s.pauseGame("L");
    ASSERT_EQ(s.games.size(), 2u);
    EXPECT_EQ(s.games[0], s.games[1]);
    EXPECT_EQ(s.exportToJson()["gameLogs"].size(), 2u);  // both copies exported
    s.resumeGame("L");
    // A resume takes out one filed copy at a time, from two to one here and to none with the next.
    // A further resume changes nothing and does not throw while the game is active.
    EXPECT_EQ(s.games.size(), 1u);
    s.resumeGame("L");
    s.resumeGame("L");  // nothing left to take out
    EXPECT_TRUE(s.games.empty());
    EXPECT_NE(s.activeGame("L"), nullptr);
    // An active game with no filed copy is still exported.
    EXPECT_EQ(s.exportToJson()["gameLogs"].size(), 1u);

    s.pauseGame("L");
    s.cancelGame("L");  // the earlier pause keeps it
    EXPECT_EQ(s.games.size(), 1u);
    // Cancelling has freed the ear, so a new game may start on it. Without that, startGame would
    // throw.
    s.startGame("g", "L");
    s.present("L", "c", 0);
    s.respond("L", "d", false);
    s.cancelGame("L");  // dropped
    EXPECT_EQ(s.games.size(), 1u);
    EXPECT_EQ(s.exportToJson()["gameLogs"].size(), 1u);

    // An active game with no events is exported with none.
    s.startGame("g", "B");
    EXPECT_NE(s.exportToXML().find("<game code=\"g\" ear=\"B\"><score time="), std::string::npos);
}

TEST_F(SessionTest, EveryMisuseThrowsItsDataError) {
    Session s("C");
    s.startGame("g", "L");
    // All these calls share one session, so a call that throws must leave it as it was: later
    // cases need L active with nothing presented. Stopping an unknown ear reports the same text as
    // pausing it.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { s.startGame("g", "L"); }, "Data Error: Unable to start game because game already in progress."},
        {[&] { s.pauseGame("R"); }, "Data Error: Unable to pause game because game with ear (R) does not exist."},
        {[&] { s.stopGame("R"); }, "Data Error: Unable to pause game because game with ear (R) does not exist."},
        {[&] { s.resumeGame("M"); }, "Data Error: Unable to resume game because game with ear (M) does not exist."},
        {[&] { s.cancelGame("B"); }, "Data Error: Unable to cancel game because game with ear (B) does not exist."},
        {[&] { s.present("R", "x", 0); }, "Data Error: Unable to present because no game with ear (R) started."},
        {[&] { s.respond("R", "x", true); }, "Data Error: Unable to respond because no game with ear (R) started."},
        {[&] { s.score("R", 1); }, "Data Error: Unable to set score because no game with ear (R) started."},
        {[&] { s.respond("L", "x", true); }, "Data Error: Unable to set response because present not received."},
        {[&] { s.hear("R", {}); }, "Data Error: Unable to set what was heard because no game with ear (R) started."},
        {[&] { s.hear("L", {}); }, "Data Error: Unable to set what was heard because present not received."},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(dataErrorOf(call), message);
    // Finding the prefix at position 0 means only the start of this message is fixed, not its
    // wording.
    EXPECT_EQ(dataErrorOf([&] { s.cancel("R"); }).rfind("Data Error: ", 0), 0u);

    // The refused second presentation must not overwrite the pending one: the response below
    // completes "first", with its metric of 1.
    s.present("L", "first", 1);
    EXPECT_EQ(dataErrorOf([&] { s.present("L", "second", 0); }),
              "Data Error: Unable to present because response not received.");
    s.respond("L", "answer", true);
    ASSERT_EQ(s.activeGame("L")->events.size(), 1u);
    EXPECT_EQ(s.activeGame("L")->events[0].present, "first");  // the first presentation kept
    EXPECT_EQ(s.activeGame("L")->events[0].metric, 1);

    // Cancelling discards the unanswered presentation but keeps the game, so a response afterwards
    // fails as if nothing had been presented.
    s.present("L", "dropped", 0);
    s.cancel("L");
    EXPECT_FALSE(s.activeGame("L")->hasPending());
    EXPECT_EQ(dataErrorOf([&] { s.respond("L", "x", true); }),
              "Data Error: Unable to set response because present not received.");
}

// Past 32 bits a score stops at the range's ends, as every other 32-bit number does.
TEST_F(SessionTest, ScoreIsTruncatedToAWholeNumber) {
    // Fractions are cut towards zero, so -3.7 gives -3. Not-a-number gives 0, and infinity gives
    // the upper end. 4294967297 is 2^32 + 1, which would wrap round to 1 but has to stop at
    // 2147483647.
    const std::pair<double, double> cases[] = {
        {87.9, 87},
        {-3.7, -3},
        {100, 100},
        {0.0 / 0.0, 0},
        {1.0 / 0.0, 2147483647},
        {4294967297.0, 2147483647},
        {2147483648.0, 2147483647},
        {-1e12, -2147483648.0},
    };
    for (const auto& [in, out] : cases) {
        Game g;
        // Time moves between creating the game and scoring it, so the check on scoreTime proves
        // that setScore takes a new time.
        rt::Clock::advance(7);
        g.setScore(in);
        EXPECT_EQ(g.score, out) << in;
        EXPECT_EQ(g.scoreTime, rt::Clock::now());
    }
    // Whole scores keep plain digits in the XML form, however many trailing zeros.
    for (const auto& [in, text] :
         {std::pair<double, const char*>{100000, ">100000</score>"}, {-2000000, ">-2000000</score>"}}) {
        Game g;
        // Default stream formatting would turn -2000000 into -2e+06, so the export has to write
        // the digits out.
        g.setScore(in);
        EXPECT_NE(g.exportToXML().find(text), std::string::npos) << g.exportToXML();
    }
    Game never;
    EXPECT_EQ(never.score, -1);
    EXPECT_EQ(never.exportToXML(),
              "<game code=\"\" ear=\"\"><score time=\"" + std::to_string(rt::Clock::now().ms) + "\">-1</score></game>");
}

TEST_F(SessionTest, WhatEachEarHeardGoesIntoTheStoredAndJsonFormsOnlyWhenKnown) {
    const platform::Heard all{1767225601234.567, 1999.977, true, 120.5, 2000.023};
    // The cases keep unknown apart from zero and false: the ear that never sounded has no onset,
    // but its 0.0 and false are known values and must be written.
    struct Case {
        const char* what;
        platform::Heard heard;
    } cases[] = {
        {"all five known", all},
        {"a build that knew four: no whole length", {1767225601234.567, 1999.977, true, 120.5, std::nullopt}},
        {"a record of an earlier build: none known", {}},
        {"an ear that never sounded: nothing played, no onset, not leading", {std::nullopt, 0.0, false, 0.0, 850.0}},
        {"an ear whose sound a wrong pick cut short", {1767225601234.567, 412.5, true, 0.0, 2000.0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s("AB12CD34");
        s.startGame("towerPals", "L");
        s.present("L", "L1_2000ms__Cow*", 0.5);
        // What was heard belongs to the pending presentation, so this call has to come after
        // present and before respond.
        s.hear("L", c.heard);
        rt::Clock::advance(10);
        s.respond("L", "Cow", true);
        s.stopGame("L");

        // Stored: after the other fields, each only when known; read back the same.
        const rt::Value event = s.exportToObject().get("games").at(0).get("events").at(0);
        // A field that was never written is not a number, so these checks cover both presence and
        // kind. led is tested as a bool for the same reason.
        EXPECT_EQ(event.get("onsetTime").isNumber(), c.heard.onsetTime.has_value());
        EXPECT_EQ(event.get("playedMs").isNumber(), c.heard.playedMs.has_value());
        EXPECT_EQ(event.get("led").isBool(), c.heard.led.has_value());
        EXPECT_EQ(event.get("centredOverlapMs").isNumber(), c.heard.centredOverlapMs.has_value());
        EXPECT_EQ(event.get("soundMs").isNumber(), c.heard.soundMs.has_value());
        // Only a cut is written: absent reads as no cut, as in every record of before.
        EXPECT_EQ(event.get("cutByPick").isBool(), c.heard.cutByPick);
        EXPECT_EQ(event.get("present").text(), "L1_2000ms__Cow*") << "the fields of before stay";
        auto back = Session::createFromObject(s.exportToObject());
        ASSERT_EQ(back->games.size(), 1u);
        EXPECT_EQ(back->games[0]->events[0].heard, c.heard);
        EXPECT_TRUE(back->exportToObject().deepEquals(s.exportToObject()));

        // JSON: the same members, only when known.
        const nlohmann::json j = s.exportToJson()["gameLogs"][0]["events"][0];
        // Each name is paired with its own optional; the last branch stands for soundMs, so a name
        // added to this list needs a branch too.
        for (const char* member : {"onsetTime", "playedMs", "led", "centredOverlapMs", "soundMs"}) {
            const bool known = std::string(member) == "onsetTime"          ? c.heard.onsetTime.has_value()
                               : std::string(member) == "playedMs"         ? c.heard.playedMs.has_value()
                               : std::string(member) == "led"              ? c.heard.led.has_value()
                               : std::string(member) == "centredOverlapMs" ? c.heard.centredOverlapMs.has_value()
                                                                           : c.heard.soundMs.has_value();
            EXPECT_EQ(j.contains(member), known) << member;
        }
        if (c.heard.onsetTime) {
            EXPECT_DOUBLE_EQ(j["onsetTime"].get<double>(), *c.heard.onsetTime);
        }
        if (c.heard.led) {
            EXPECT_EQ(j["led"].get<bool>(), *c.heard.led);
        }
        if (c.heard.soundMs) {
            EXPECT_DOUBLE_EQ(j["soundMs"].get<double>(), *c.heard.soundMs);
        }
        EXPECT_EQ(j.contains("cutByPick"), c.heard.cutByPick);
        if (c.heard.cutByPick) {
            EXPECT_EQ(j["cutByPick"], true);
        }
        EXPECT_EQ(j["present"]["value"], "L1_2000ms__Cow*");

        // XML: exactly the older form, as if nothing had been heard.
        const std::string withHeard = s.exportToXML();
        // Clears the heard values in the same session and exports it again, so a difference
        // between the two texts could come only from them.
        for (auto& e : s.games[0]->events) e.heard = {};
        EXPECT_EQ(withHeard, s.exportToXML());
        // These are searched as bare substrings, which works because neither the labels of this
        // test nor the XML's own names contain one of them.
        for (const char* member : {"onset", "played", "led", "centred", "sound", "cut"})
            EXPECT_EQ(withHeard.find(member), std::string::npos) << member;
    }
    // A stored field of the wrong kind reads as unknown.
    const rt::Value odd = rt::Value::record({{"present", "p"},
                                             {"onsetTime", "soon"},
                                             {"led", 1.0},
                                             {"playedMs", 5.0},
                                             {"soundMs", true},
                                             {"cutByPick", 1.0}});
    // Kinds are not converted: the number 1.0 does not count as true for led or cutByPick, nor
    // does true count as a number for soundMs.
    const platform::GameEvent e = platform::GameEvent::createFromObject(odd);
    EXPECT_FALSE(e.heard.soundMs);
    EXPECT_FALSE(e.heard.onsetTime);
    EXPECT_FALSE(e.heard.led);
    EXPECT_FALSE(e.heard.cutByPick);
    // One bad field does not spoil its neighbours: the valid 5.0 is still read.
    EXPECT_EQ(e.heard.playedMs, 5.0);
}
