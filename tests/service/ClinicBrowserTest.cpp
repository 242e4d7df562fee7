// A specialist's browser on the real service: headless Chromium signs in, opens a player's
// page and keeps a screenshot of it; a browser that has not signed in is sent away.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "testing/ClinicClient.h"
#include "testing/HeadlessChromium.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using nlohmann::json;

namespace {

// Four weeks of play with a few days off: the left ear starts weak and catches up, and
// does worst when both ears hear at once.
std::vector<service::LogSession> fourWeeks(const std::string& code) {
    std::vector<service::LogSession> sessions;
    // One row for each kind of presentation, with the left ear's tag first. The lone underscore of
    // the first row makes a label like L1_2000ms__Cow*, whose empty part marks it as noise.
    const char* tags[][2] = {{"_", "_"}, {"voice_", "voice_"}, {"mixed_sound_", "mixed_voice_"}};
    for (int d = 0; d < 28; ++d) {
        // Leaves out days 5, 12, 19 and 26 as well as day 10, so 23 of the 28 days have a session.
        if (d % 7 == 5 || d == 10) continue;
        const std::int64_t start = JAN_1 + d * DAY_MS + 16 * 3600'000;
        std::vector<service::LogGame> games;
        for (int ear = 0; ear < 2; ++ear) {
            service::LogGame g = game(ear == 0 ? "L" : "R", 1 + d / 5, start, 0, 0);
            for (int i = 0; i < 40; ++i) {
                // Goes through 0, 0.25, 0.5, 0.75 and 1 with four events at each, then starts
                // again: i = 7 gives 0.25 and i = 20 is back at 0. The forty events hold each
                // value eight times.
                const double overlap = 0.25 * ((i / 4) % 5);
                // The percentage meant to be right. Without overlap the left ear climbs from 40 on
                // day 0 to 94 on day 27, and full overlap costs it 25. The right ear stays at 82
                // and loses at most 8.
                const int chance =
                    ear == 0 ? 40 + d * 2 - static_cast<int>(overlap * 25) : 82 - static_cast<int>(overlap * 8);
                service::LogEvent e;
                e.metric = overlap;
                e.present = "L" + std::to_string(1 + d / 5) + "_2000ms_" + tags[i % 3][ear] + (ear ? "Dog*" : "Cow*");
                e.presentTime = start + i * 7000;
                // A fixed sequence in place of random numbers, so that each run uploads the same
                // logs. As 37 and 100 share no factor, the forty events of a game give forty
                // different values below 100, and d * 11 shifts them from day to day. On day 0, i
                // = 1 gives 37, below the left ear's 40, and counts as right.
                e.result = (i * 37 + d * 11) % 100 < chance;
                e.response = e.result ? (ear ? "Dog*" : "Cow*") : "Pig*";
                e.responseTime = e.presentTime + 3000;
                g.events.push_back(e);
            }
            games.push_back(g);
        }
        sessions.push_back(session(code, start, games));
    }
    return sessions;
}

}  // namespace

class ClinicBrowserTestOnEngines : public ::testing::TestWithParam<service::Engine> {};

TEST_P(ClinicBrowserTestOnEngines, aSignedInSpecialistSeesThePlayersPlotsAndTables) {
    if (HeadlessChromium::binary().empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    TempDir dir;
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const std::string password = addSpecialist(db, "Dr Ada Lind");
    // A code of our own: the pages that show it are pictured.
    const std::string code = "MIAE2345";
    setPlayerCode(db, addPlayer(db, "Mia Example", "2019-05-02", 0, "Dr Ada Lind"), code);
    // The times uploads were received, and the children's ages, are shown: a clock of our own.
    ServiceProcess proc(db, "new", {}, {}, wallClockFrom("2026-03-02 10:00:00"));
    for (const auto& s : fourWeeks(code))
        ASSERT_EQ(httpPost(proc.url("/api/game/log/create"), "application/json", newLogBody(s)).status, 200);
    for (int level = 1; level <= 5; ++level) {
        const json progress{{"code", code}, {"level", std::to_string(level)}, {"score", std::to_string(level * 1450)}};
        ASSERT_EQ(httpPost(proc.url("/api/game/level/create"), "application/json", progress.dump()).status, 200);
    }

    std::filesystem::create_directories(dir.file("profile"));
    HeadlessChromium chromium(dir.file("profile"));
    const std::string page = chromium.openPage();
    chromium.navigate(page, proc.url("/clinic/players/" + code));
    // Signed out, the player's page sends the browser to the sign-in.
    EXPECT_EQ(chromium.evaluate(page, "location.pathname"), "/clinic/sign-in");

    chromium.evaluate(page, "document.querySelector('input[name=name]').value = " + json("Dr Ada Lind").dump() +
                                "; document.querySelector('input[name=password]').value = " + json(password).dump() +
                                "; document.querySelector('form.signin').submit(); true");
    chromium.waitFor("Page.loadEventFired", page);
    // The one-time password is replaced first.
    ASSERT_EQ(chromium.evaluate(page, "location.pathname"), "/clinic/password")
        << chromium.evaluate(page, "document.body.textContent") << proc.errors();
    chromium.evaluate(page,
                      "for (const f of ['password', 'repeat']) document.querySelector(`input[name=${f}]`).value"
                      " = 'my own clinic password'; document.querySelector('form.signin').submit(); true");
    chromium.waitFor("Page.loadEventFired", page);
    ASSERT_EQ(chromium.evaluate(page, "location.pathname"), "/clinic/players")
        << chromium.evaluate(page, "document.body.textContent");
    EXPECT_EQ(chromium.evaluate(page, "document.querySelectorAll('table.players tbody tr').length"), 1);
    // The session cookie is out of the page's reach.
    EXPECT_EQ(chromium.evaluate(page, "document.cookie"), "");

    chromium.evaluate(page, "document.querySelector('table.players a').click(); true");
    chromium.waitFor("Page.loadEventFired", page);
    EXPECT_EQ(chromium.evaluate(page, "location.pathname"), "/clinic/players/" + code);
    const json found = chromium.evaluate(
        page,
        "JSON.stringify({title: document.querySelector('h1').textContent,"
        " plots: [...document.querySelectorAll('svg.plot')].map(s => s.querySelector('title').textContent),"
        " drawn: [...document.querySelectorAll('svg.plot')].map(s => s.getBBox().width > 500),"
        " days: document.querySelectorAll('#daily tbody tr').length,"
        " overlaps: document.querySelectorAll('#overlap tbody tr').length,"
        " kinds: document.querySelectorAll('#kinds tbody tr').length,"
        " uploads: document.querySelectorAll('#progress tbody tr').length,"
        " scripts: document.scripts.length,"
        " styled: getComputedStyle(document.querySelector('header.bar')).display})");
    const json f = json::parse(found.get<std::string>());
    EXPECT_EQ(f["title"], "Mia Example");
    EXPECT_EQ(f["plots"], json({"Percent correct per ear over the days", "Laterality index over the days",
                                "Percent correct per ear by overlap"}));
    EXPECT_EQ(f["drawn"], json({true, true, true}));
    EXPECT_EQ(f["days"], 23);
    EXPECT_EQ(f["overlaps"], 5);
    EXPECT_EQ(f["kinds"], 3);
    EXPECT_EQ(f["uploads"], 5);
    EXPECT_EQ(f["scripts"], 0);
    EXPECT_EQ(f["styled"], "flex");

    const std::string png = chromium.screenshot(page);
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const std::filesystem::path snapshots = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(snapshots);
    std::ofstream(snapshots / "clinic-player.png", std::ios::binary) << png;

    // On paper, and to an eye without colour: the navigation and forms go, the plots stay.
    chromium.call("Emulation.setEmulatedMedia", {{"media", "print"}}, page);
    chromium.call("Emulation.setEmulatedVisionDeficiency", {{"type", "achromatopsia"}}, page);
    EXPECT_EQ(chromium.evaluate(page, "getComputedStyle(document.querySelector('header.bar')).display"), "none");
    EXPECT_EQ(chromium.evaluate(page, "getComputedStyle(document.querySelector('form.range')).display"), "none");
    std::ofstream(snapshots / "clinic-player-print-grey.png", std::ios::binary) << chromium.screenshot(page);

    // A later change of the password asks for the current one first.
    chromium.call("Emulation.setEmulatedMedia", {{"media", ""}}, page);
    chromium.call("Emulation.setEmulatedVisionDeficiency", {{"type", "none"}}, page);
    chromium.navigate(page, proc.url("/clinic/password"));
    EXPECT_EQ(chromium.evaluate(page,
                                "[...document.querySelectorAll('form.signin input:not([type=hidden])')]"
                                ".map(i => i.name).join()"),
              "current,password,repeat");
    std::ofstream(snapshots / "clinic-password.png", std::ios::binary) << chromium.screenshot(page);

    // Another browser, never signed in, is sent to the sign-in and sees nothing of the player.
    const std::string stranger = chromium.openPage(true);
    chromium.navigate(stranger, proc.url("/clinic/players/" + code));
    EXPECT_EQ(chromium.evaluate(stranger, "location.pathname"), "/clinic/sign-in");
    EXPECT_EQ(chromium.evaluate(stranger, "document.body.textContent.includes('Mia')"), false);
    ClinicClient plain(proc.port());
    EXPECT_EQ(plain.get("/clinic/players/" + code)->status, 303);
}

INSTANTIATE_TEST_SUITE_P(Engines, ClinicBrowserTestOnEngines, storeEngines(), engineName);
