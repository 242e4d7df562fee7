// The older log upload cut into requests the service accepts.
#include "platform/analytics/LogUploadPlan.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/analytics/DataManager.h"
#include "platform/analytics/LogServiceDouble.h"
#include "platform/analytics/Session.h"
#include "runtime/core/Clock.h"

using platform::LogUploadPlan;
using platform::Session;

namespace {

// Midday UTC, in epoch milliseconds.
constexpr std::int64_t T0 = 1'767'268'800'000;
constexpr std::int64_t DAY = 86'400'000;
// The same limit is handed to the planner and checked against each request in readBack.
constexpr std::size_t LIMIT = platform::DataManager::MAX_OLD_REQUEST_BYTES;

// A day's session: `levels` levels of `rounds` rounds, one game per ear and level.
std::shared_ptr<Session> day(std::int64_t start, int levels, int rounds, const std::string& code = "MIAX2345") {
    // The clock is set before the session is built, because the session takes its start time from
    // it.
    rt::Clock::setVirtualDate(rt::DateTime{start});
    auto s = std::make_shared<Session>(code);
    for (int level = 1; level <= levels; ++level) {
        s->startGame("towerPals", "L");
        s->startGame("towerPals", "R");
        for (int i = 0; i < rounds; ++i) {
            // Level and round make the label unique within an ear: level 2, round 5 gives
            // "L2_1005ms_noise_cat*". The tests rely on this to spot lost or repeated events.
            const std::string label = "L" + std::to_string(level) + "_" + std::to_string(1000 + i) + "ms_noise_cat*";
            s->present("L", label, 0.25 * (i % 5));
            s->present("R", label, 0.25 * (i % 5));
            rt::Clock::advance(3000);
            s->respond("L", "cat*_dog*", i % 3 != 0);
            s->respond("R", "cat*_dog*", i % 2 == 0);
            rt::Clock::advance(3000);
        }
        // Scores are set while the games are still active; 66.6 is stored as 66, which the split
        // test expects.
        s->score("L", 66.6);
        s->score("R", 50);
        // Both games must be stopped before the next level, since starting a second game on a busy
        // ear throws.
        s->stopGame("L");
        s->stopGame("R");
    }
    return s;
}

// An element's text over all its text and CDATA children.
std::string textOf(const pugi::xml_node& node) {
    // A code containing "]]>" is spread over several CDATA sections, so reading just the first
    // child would cut it short.
    std::string out;
    for (const auto& child : node.children()) out += child.value();
    return out;
}

// One event, together with the session and game values repeated around it in whichever request
// carried it.
struct Seen {
    std::string code;
    std::int64_t time;
    std::string ear;
    std::string present;
    double score;
};

// Every event the requests carry, in the order they carry them.
std::vector<Seen> readBack(const std::vector<LogUploadPlan::Request>& requests) {
    std::vector<Seen> seen;
    for (const auto& r : requests) {
        EXPECT_LT(r.body.size(), LIMIT);
        const std::string data = tp::testing::formData(r.body);
        pugi::xml_document doc;
        // The data text is a udid element with the sessions beside it and no root around them,
        // hence the fragment flag.
        EXPECT_TRUE(doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_fragment));
        EXPECT_STREQ(doc.first_child().name(), "udid");
        for (const auto& s : doc.children("session"))
            for (const auto& g : s.child("gameLog").children("game"))
                for (const auto& e : g.children("event"))
                    seen.push_back({textOf(s.child("userInfo").child("code")), s.attribute("time").as_llong(),
                                    g.attribute("ear").value(), e.child("present").text().get(),
                                    g.child("score").text().as_double()});
    }
    return seen;
}

class LogUploadPlanTest : public ::testing::Test {
protected:
    void SetUp() override { rt::Clock::useVirtual(0, rt::DateTime{T0}); }
    // Puts real time back, so that the virtual date does not leak into later tests.
    void TearDown() override { rt::Clock::useReal(); }
};

}  // namespace

TEST_F(LogUploadPlanTest, FifteenDaysGoInRequestsUnderTheLimitOldestFirst) {
    std::vector<std::shared_ptr<Session>> queue;
    // Each day holds 3 levels of 60 rounds for two ears, so 360 events; fifteen days make 5400.
    for (int d = 0; d < 15; ++d) queue.push_back(day(T0 + d * DAY, 3, 60));
    std::string whole;
    for (const auto& s : queue) whole += s->exportToXML();
    ASSERT_GT(LogUploadPlan::formBody(whole).size(), std::size_t{1} << 20);  // one request would be refused

    const auto requests = LogUploadPlan::oldRequests(queue, LIMIT);
    EXPECT_GT(requests.size(), 2u);
    const auto seen = readBack(requests);
    ASSERT_EQ(seen.size(), 15u * 3 * 60 * 2);
    // Oldest first, and each event exactly once.
    std::set<std::tuple<std::int64_t, std::string, std::string>> unique;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (i > 0) {
            // Equal times are allowed because the events of one session share its start time.
            EXPECT_LE(seen[i - 1].time, seen[i].time);
        }
        // Ear and label repeat from day to day, so the session time is needed to tell the events
        // apart.
        unique.insert({seen[i].time, seen[i].ear, seen[i].present});
    }
    EXPECT_EQ(unique.size(), seen.size());
    // Each session is completed by exactly one request, in order.
    std::vector<std::size_t> completed;
    // The entries of completes are positions in the queue. Joined over the requests they must read
    // 0 to 14, so a gap, a repeat or a swap shows up.
    for (const auto& r : requests) completed.insert(completed.end(), r.completes.begin(), r.completes.end());
    std::vector<std::size_t> expected(15);
    for (std::size_t i = 0; i < 15; ++i) expected[i] = i;
    EXPECT_EQ(completed, expected);
}

TEST_F(LogUploadPlanTest, ASessionOverTheLimitIsSplitByGamesAndAGameByEvents) {
    struct Case {
        const char* name;
        int levels;
        int rounds;
    };
    // The first case has 24 games and 3600 events, so cuts can fall between games. The second has
    // two games of 2500 events each, which forces cuts inside a game.
    const Case cases[] = {{"many games", 12, 150}, {"one huge game per ear", 1, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto big = day(T0, c.levels, c.rounds);
        // Makes sure the session really is too big for one request; otherwise the split would not
        // be exercised.
        ASSERT_GT(LogUploadPlan::formBody(big->exportToXML()).size(), LIMIT);
        const auto requests = LogUploadPlan::oldRequests({big}, LIMIT);
        EXPECT_GT(requests.size(), 1u);
        // The last piece is the one that completes the session, at position 0 of the queue.
        EXPECT_EQ(requests.back().completes, std::vector<std::size_t>{0});
        const auto seen = readBack(requests);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.levels * c.rounds * 2));
        std::map<std::pair<std::string, std::string>, int> count;
        for (const auto& e : seen) {
            EXPECT_EQ(e.time, T0);
            // Counts by ear and label, so an event repeated at a cut would show as 2.
            ++count[{e.ear, e.present}];
            // Every piece of a game carries the game's score.
            EXPECT_EQ(e.score, e.ear == "L" ? 66 : 50);
        }
        for (const auto& [event, n] : count) EXPECT_EQ(n, 1) << event.first << " " << event.second;
    }
}

TEST_F(LogUploadPlanTest, APlayerCodeWithMarkupCharactersIsCarriedUnchanged) {
    // Mixes characters special to XML, the CDATA terminator and characters special to form
    // encoding, so both layers of escaping are tried at once.
    const std::string code = "A<&\"]]>'B%+=";
    const auto requests = LogUploadPlan::oldRequests({day(T0, 1, 2, code)}, LIMIT);
    ASSERT_EQ(requests.size(), 1u);
    const auto seen = readBack(requests);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].code, code);
    // The form has only its two fields: nothing in the data text breaks out of it.
    EXPECT_EQ(requests[0].body.find('&'), std::string("action=storedata").size());
    // The first '&' sits at index 16, right after "action=storedata". The search resumes at 17 and
    // must find no other, as one from the player code would end the data field early.
    EXPECT_EQ(requests[0].body.find('&', 17), std::string::npos);
}
