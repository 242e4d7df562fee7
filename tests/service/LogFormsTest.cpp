// The two upload forms read into sessions, and the small readers under the routes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "service/CivilDate.h"
#include "service/FormBody.h"
#include "service/JsonBody.h"
#include "service/LogJsonReader.h"
#include "service/LogWriter.h"
#include "service/LogXmlReader.h"
#include "service/PlayerCode.h"
#include "testing/ServiceFixtures.h"

using namespace tp::testing;
using service::LogFormatError;
using service::LogSession;

namespace {

// Compares two sessions member by member, so a failure names the member that differs. The sizes
// are asserted before the loops index into both sides: a missing game or event ends the comparison
// instead of reading past the end of the shorter list. ASSERT returns from this helper only, so
// the calling test carries on with its next check.
void expectSame(const LogSession& a, const LogSession& b) {
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.stuck, b.stuck);
    ASSERT_EQ(a.games.size(), b.games.size());
    for (std::size_t g = 0; g < a.games.size(); ++g) {
        EXPECT_EQ(a.games[g].gameCode, b.games[g].gameCode);
        EXPECT_EQ(a.games[g].ear, b.games[g].ear);
        EXPECT_EQ(a.games[g].score, b.games[g].score);
        EXPECT_EQ(a.games[g].scoreTime, b.games[g].scoreTime);
        ASSERT_EQ(a.games[g].events.size(), b.games[g].events.size());
        for (std::size_t e = 0; e < a.games[g].events.size(); ++e) {
            const auto &x = a.games[g].events[e], &y = b.games[g].events[e];
            EXPECT_EQ(x.metric, y.metric);
            EXPECT_EQ(x.present, y.present);
            EXPECT_EQ(x.presentTime, y.presentTime);
            EXPECT_EQ(x.response, y.response);
            EXPECT_EQ(x.responseTime, y.responseTime);
            EXPECT_EQ(x.result, y.result);
            EXPECT_EQ(x.onsetTime, y.onsetTime);
            EXPECT_EQ(x.playedMs, y.playedMs);
            EXPECT_EQ(x.led, y.led);
            EXPECT_EQ(x.centredOverlapMs, y.centredOverlapMs);
            EXPECT_EQ(x.soundMs, y.soundMs);
            EXPECT_EQ(x.cutByPick, y.cutByPick);
        }
    }
}

// The session most tests here start from: a left game with a score given and a right game without
// one. The metric 0.125 is a power of two, exact in binary and short in decimal, so it can be
// compared for equality after a trip through text.
LogSession sample() {
    auto s = session("AB23CD45", JAN_1, {game("L", 3, JAN_1 + 10, 3, 2, 66), game("R", 3, JAN_1 + 10, 3, 1)});
    s.stuck = false;
    s.games[0].events[1].metric = 0.125;
    return s;
}

TEST(LogFormsTest, bothFormsReadBackWhatTheGameWrites) {
    const LogSession s = sample();
    // The same session goes in twice, so the reader has to give back one entry for each element,
    // even when they are equal.
    const auto fromXml = service::LogXmlReader::read(service::LogWriter::xml({s, s}));
    ASSERT_EQ(fromXml.size(), 2u);
    expectSame(fromXml[0], s);
    expectSame(service::LogJsonReader::read(service::LogWriter::json(s)), s);
    // The udid alone is an upload with nothing in it.
    EXPECT_TRUE(service::LogXmlReader::read("<udid>no_longer_used</udid>").empty());
}

// The sample with what each ear heard on the left game's events: the first cut short,
// the second with a centred sound over it; the right game tells nothing.
LogSession heardSample() {
    LogSession s = sample();
    auto& events = s.games[0].events;
    events[0].onsetTime = JAN_1 + 10;
    events[0].playedMs = 412.5;
    events[0].led = true;
    // A known zero, which has to stay apart from unknown: the newer form must write it as 0 and
    // not leave it out.
    events[0].centredOverlapMs = 0;
    events[0].soundMs = 1200;
    events[0].cutByPick = true;
    events[1].onsetTime = JAN_1 + 2610;
    events[1].playedMs = 1200;
    events[1].led = false;
    // The sound's length stays unset on this event, and no pick cut it, so one sample covers both
    // an event with every member and one with some missing.
    events[1].centredOverlapMs = 85.25;
    return s;
}

TEST(LogFormsTest, theNewerFormCarriesWhatEachEarHeardAndTheOlderNothingOfIt) {
    const LogSession s = heardSample();
    const nlohmann::json written = service::LogWriter::json(s);
    // The document is const, and indexing a const json object by a key it lacks is undefined.
    // Members expected to be there are indexed; those expected to be absent are asked for with
    // contains.
    const auto& heard = written["gameLogs"][0]["events"][0];
    EXPECT_EQ(heard["onsetTime"], JAN_1 + 10);
    EXPECT_EQ(heard["playedMs"], 412.5);
    EXPECT_EQ(heard["led"], true);
    EXPECT_EQ(heard["centredOverlapMs"], 0);
    EXPECT_EQ(heard["soundMs"], 1200);
    EXPECT_EQ(heard["cutByPick"], true);
    EXPECT_FALSE(written["gameLogs"][0]["events"][1].contains("cutByPick")) << "no pick cut it: absent";
    EXPECT_FALSE(written["gameLogs"][0]["events"][1].contains("soundMs")) << "an event of a build without it";
    // Unknown is absent, not null or zero.
    for (const char* member : {"onsetTime", "playedMs", "led", "centredOverlapMs", "soundMs"})
        EXPECT_FALSE(written["gameLogs"][1]["events"][0].contains(member)) << member;
    expectSame(service::LogJsonReader::read(written), s);
    // Without the members the same session reads as before, every one unknown.
    expectSame(service::LogJsonReader::read(service::LogWriter::json(sample())), sample());

    // The older form stays as it was: none of the members, and none read back.
    const std::string xml = service::LogWriter::xml({s});
    // The two sessions differ only in what was heard, so equal text shows that none of it reaches
    // the older form.
    EXPECT_EQ(xml, service::LogWriter::xml({sample()}));
    expectSame(service::LogXmlReader::read(xml).at(0), sample());
}

// Types are held strictly: a number in quotes or a boolean is no duration, and 1 is no boolean.
// The upper bound for playedMs is inclusive, with 3,600,000 accepted and 3,600,001 refused.
TEST(LogFormsTest, whatEachEarHeardIsCheckedLikeEveryOtherMember) {
    const struct {
        const char* member;
        nlohmann::json value;
        bool accepted;
    } cases[] = {
        {"playedMs", 0, true},
        {"playedMs", 1999.5, true},
        {"playedMs", 3'600'000, true},
        {"playedMs", nullptr, true},  // unknown
        {"playedMs", -1, false},
        {"playedMs", 3'600'001, false},
        {"playedMs", "1200", false},
        {"playedMs", true, false},
        {"centredOverlapMs", -0.5, false},
        {"centredOverlapMs", nlohmann::json::array(), false},
        {"soundMs", 850.5, true},
        {"soundMs", -1, false},
        {"soundMs", "850", false},
        {"led", false, true},
        {"led", 1, false},
        {"led", "true", false},
        {"cutByPick", true, true},
        {"cutByPick", false, true},
        {"cutByPick", nullptr, true},  // as absent: no pick cut it
        {"cutByPick", 1, false},
        {"cutByPick", "true", false},
        {"onsetTime", JAN_1 + 5, true},
        {"onsetTime", 1767225601000.4, true},  // a fraction of a sample frame
        {"onsetTime", -5, false},
        {"onsetTime", 1e300, false},
        {"onsetTime", "1767225601000", false},
    };
    for (const auto& c : cases) {
        nlohmann::json body = service::LogWriter::json(sample());
        // The body is built afresh for each case and only this one member is set, so a refusal can
        // come from nothing else and no case leaks into the next.
        body["gameLogs"][0]["events"][1][c.member] = c.value;
        SCOPED_TRACE(std::string(c.member) + " " + c.value.dump());
        if (!c.accepted) {
            EXPECT_THROW(service::LogJsonReader::read(body), LogFormatError);
            continue;
        }
        // The event is copied out, because the session it belongs to is a temporary that is gone
        // at the end of this statement; a reference would dangle.
        const auto event = service::LogJsonReader::read(body).games[0].events[1];
        // This member is tested before the null branch because null means something else here: it
        // reads as false, not as unknown. The is_boolean check keeps get from throwing on that
        // null.
        if (std::string_view(c.member) == "cutByPick") {
            EXPECT_EQ(event.cutByPick, c.value.is_boolean() && c.value.get<bool>());
        } else if (c.value.is_null()) {
            // The one other null in the table belongs to playedMs; a null row for another member
            // would need its own check here.
            EXPECT_FALSE(event.playedMs);
        } else if (std::string_view(c.member) == "onsetTime") {
            // Onset times are rounded to whole milliseconds: 1767225601000.4 reads as
            // 1767225601000.
            EXPECT_EQ(event.onsetTime, std::llround(c.value.get<double>()));
        } else if (std::string_view(c.member) == "led") {
            EXPECT_EQ(event.led, c.value.get<bool>());
        } else if (std::string_view(c.member) == "soundMs") {
            EXPECT_EQ(event.soundMs, c.value.get<double>());
        } else {
            // Among the accepted rows only playedMs gets this far. The centredOverlapMs rows are
            // all refusals, so an accepted one would need a branch of its own.
            EXPECT_EQ(event.playedMs, c.value.get<double>());
        }
    }
}

TEST(LogFormsTest, theOlderFormAsTheGameSpellsIt) {
    // Byte for byte what the game sends: code in CDATA, score after the events, an active
    // game without events.
    const std::string data =
        "<udid>no_longer_used</udid><session time=\"1767225600000\" stuck=\"true\"><userInfo><code><![CDATA[ab23cd45]]>"
        "</code></userInfo><gameLog><game code=\"towerPals\" ear=\"L\"><event><metric>0.5</metric><present "
        "time=\"1767225601000\">L2_1500ms_noise_cow*</present><response time=\"1767225603500\">cow*</response>"
        "<result>1</result></event><score time=\"1767225600000\">-1</score></game><game code=\"towerPals\" "
        "ear=\"R\"><score time=\"1767225600000\">-1</score></game></gameLog></session>";
    const auto sessions = service::LogXmlReader::read(data);
    ASSERT_EQ(sessions.size(), 1u);
    // The code was sent in lower case and is read in upper case.
    EXPECT_EQ(sessions[0].code, "AB23CD45");
    ASSERT_EQ(sessions[0].games.size(), 2u);
    EXPECT_EQ(sessions[0].games[0].events[0].present, "L2_1500ms_noise_cow*");
    EXPECT_EQ(sessions[0].games[0].events[0].responseTime, 1767225603500);
    // A game without events is kept as an empty game, not dropped from the session.
    EXPECT_TRUE(sessions[0].games[1].events.empty());
}

TEST(LogFormsTest, malformedXmlIsRefusedWithAReason) {
    const std::string good = service::LogWriter::xml({sample()});
    // In turn: empty input, a second udid, a session ahead of the udid, a session without its
    // gameLog, a time too large for a double, a code of four characters, and a processing
    // instruction with bare CDATA.
    const char* const bad[] = {
        "",
        "<udid/><udid/>",
        "<session time=\"1\" stuck=\"true\"/><udid/>",
        "<udid/><session time=\"1\" stuck=\"true\"><userInfo><code>AB23CD45</code></userInfo></session>",
        "<udid/><session time=\"1e400\" stuck=\"true\"><userInfo><code>AB23CD45</code></userInfo><gameLog/></session>",
        "<udid/><session time=\"1\" stuck=\"true\"><userInfo><code>AB23</code></userInfo><gameLog/></session>",
        "<udid/><?xml-stylesheet href=\"x\"?><![CDATA[x]]>",
    };
    for (const char* data : bad) EXPECT_THROW(service::LogXmlReader::read(data), LogFormatError) << data;
    // The counterpart to the refusals: a reader that threw at everything would pass the loop above
    // but fail here.
    EXPECT_NO_THROW(service::LogXmlReader::read(good));
}

// The limit lies between 16 and 17 nested arrays. Text after the closing brace is refused too, as
// are the bytes C0 AF, an overlong form of the slash that is not valid UTF-8.
TEST(LogFormsTest, jsonBodiesDeeperThanTheFormsAreRefused) {
    EXPECT_TRUE(service::parseJsonBody(std::string(16, '[') + std::string(16, ']')));
    EXPECT_FALSE(service::parseJsonBody(std::string(17, '[') + std::string(17, ']')));
    EXPECT_FALSE(service::parseJsonBody("{\"a\":1} trailing"));
    EXPECT_FALSE(service::parseJsonBody("\"\xc0\xaf\""));
}

TEST(FormBodyTest, decodesFieldsAndRefusesWhatIsNotAForm) {
    // One body covers the decoding rules: %3C becomes <, + becomes a space, the empty pair between
    // the two ampersands is skipped, and a name with nothing after its equals sign is kept with an
    // empty value.
    const auto form = service::parseFormBody("action=storedata&data=%3Cudid%3Ea+b%3C%2Fudid%3E&&empty=");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->at("action"), "storedata");
    EXPECT_EQ(form->at("data"), "<udid>a b</udid>");
    EXPECT_EQ(form->at("empty"), "");
    // Refused are escapes cut off after no digit or one, an escape with a digit that is not
    // hexadecimal, a field without a name, and a name given twice.
    for (const char* bad : {"a=%", "a=%4", "a=%G0", "=x", "a=1&a=2"}) EXPECT_FALSE(service::parseFormBody(bad)) << bad;
}

TEST(PlayerCodeTest, codesAreDistinctAndDrawnFromTheReadableAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string code = service::PlayerCode::generate();
        ASSERT_EQ(code.size(), 8u);
        for (const char c : code) ASSERT_NE(service::PlayerCode::ALPHABET.find(c), std::string::npos) << code;
        seen.insert(code);
    }
    // The set drops repeats, so a full count means that no code was drawn twice.
    EXPECT_EQ(seen.size(), 2000u);
    // Every symbol turns up: the draw is not stuck on part of the alphabet.
    std::set<char> symbols;
    for (const auto& code : seen) symbols.insert(code.begin(), code.end());
    // Each character was found in the alphabet above, so equal sizes mean the whole alphabet was
    // seen. This relies on the alphabet listing no symbol twice.
    EXPECT_EQ(symbols.size(), service::PlayerCode::ALPHABET.size());
}

// Letters are raised to upper case and outer spaces dropped, but a space inside the code is
// refused, not closed up. Seven or nine characters are refused as well, as are characters such as
// quotes and dashes.
TEST(PlayerCodeTest, typedCodesAreNormalisedOrRefused) {
    const struct {
        const char* typed;
        const char* code;  // null: refused
    } cases[] = {
        {"ab23cd45", "AB23CD45"}, {" AB23CD45 ", "AB23CD45"}, {"AB23 D45", nullptr}, {"AB23CD4", nullptr},
        {"AB23CD456", nullptr},   {"AB23CD4é", nullptr},      {"AB'--;45", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto code = service::PlayerCode::normalise(c.typed);
        if (c.code)
            EXPECT_EQ(code, std::optional<std::string>(c.code)) << c.typed;
        else
            EXPECT_FALSE(code) << c.typed;
    }
}

// 2024 is a leap year and 2023 is not, so 29 February reads in the first only. A missing leading
// zero, slashes, or a time after the date are refused.
TEST(CivilDateTest, onlyRealDatesInTheExactFormRead) {
    EXPECT_TRUE(service::CivilDate::parse("2024-02-29"));
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-1-01", "2024/01/01", "2024-01-01 10:00:00", "20240101xx"})
        EXPECT_FALSE(service::CivilDate::parse(bad)) << bad;
    // The span crosses the leap day: 28 to 29 February is one day, and on to 1 March the second.
    EXPECT_EQ(service::CivilDate::parse("2024-02-28")->daysUntil(*service::CivilDate::parse("2024-03-01")), 2);
    EXPECT_EQ(service::CivilDate::parse("1970-01-02")->daysSinceEpoch(), 1);
}

}  // namespace
