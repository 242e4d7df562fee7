// Every page of the specialists' area through the W3C validator (vnu) and the accessibility
// engine (axe-core in headless Chromium), filled with a log that uses every table: trials
// cut short, rounds of a noise and a name, double rounds and names that need escaping.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "service/LogWriter.h"
#include "testing/ClinicClient.h"
#include "testing/HeadlessChromium.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;
using nlohmann::json;

namespace {

// Where scripts/setup puts the npm packages, or TP_NODE_DIR.
std::filesystem::path nodeDir() {
    if (const char* dir = std::getenv("TP_NODE_DIR")) return dir;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache && *cache) return std::filesystem::path(cache) / "towerpals" / "node";
    return std::filesystem::path(home ? home : "/") / ".cache" / "towerpals" / "node";
}

std::filesystem::path vnuJar() { return nodeDir() / "node_modules" / "vnu-jar" / "build" / "dist" / "vnu.jar"; }
std::filesystem::path axeScript() { return nodeDir() / "node_modules" / "axe-core" / "axe.min.js"; }

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two days of play: noises, names, and one of each; a double round; the left ear's sound
// cut short now and then.
std::vector<service::LogSession> days(const std::string& code) {
    std::vector<service::LogSession> out;
    const char* rounds[][3] = {
        {"L4_2000ms__Cow*", "L4_2000ms__Dog*", "Cow_Dog"},
        {"L4_2000ms_voice_Cat Meow*", "L4_2000ms_voice_Pig*", "Cat Meow_Owl"},
        {"L4_2000ms_mixed_voice_Owl*", "L4_2000ms_mixed_sound_Seal*", "Seal_Owl"},
        {"L4_2000ms_mixed_sound_Bee*", "L4_2000ms_mixed_voice_HorseRun*", "Craw_HorseRun"},
        {"L5_1000ms__Owl*_Pig*", "L5_1000ms__Dog*_Cow*", "Owl_Dog_Pig_Cow"},
    };
    for (int d = 0; d < 2; ++d) {
        const std::int64_t start = JAN_1 + d * DAY_MS + 15 * 3600'000;
        service::LogGame ears[2] = {game("L", 4, start, 0, 0), game("R", 4, start, 0, 0)};
        for (int i = 0; i < 20; ++i) {
            const auto& r = rounds[i % 5];
            for (int ear = 0; ear < 2; ++ear) {
                service::LogEvent e;
                e.metric = 0.5 * (i % 3);
                e.present = r[ear];
                e.presentTime = start + i * 6000;
                e.response = r[2];
                e.responseTime = e.presentTime + 4000;
                const std::string picks = std::string("_") + r[2] + "_";
                const std::string own = e.present.substr(e.present.rfind('_') + 1);
                e.result = picks.find("_" + own.substr(0, own.size() - 1) + "_") != std::string::npos;
                e.onsetTime = e.presentTime + (ear ? 1000 : 0);
                e.playedMs = ear == 0 && i % 4 == 1 ? 350 : 2000;
                e.led = ear == 0;
                e.centredOverlapMs = i % 2 ? 120 : 0;
                ears[ear].events.push_back(e);
            }
        }
        out.push_back(session(code, start, {ears[0], ears[1]}));
    }
    return out;
}

}  // namespace

class ClinicPageChecksTestOnEngines : public ::testing::TestWithParam<service::Engine> {};

TEST_P(ClinicPageChecksTestOnEngines, everyPageIsValidHtmlAndBreaksNoAccessibilityRule) {
    const bool haveVnu = std::filesystem::exists(vnuJar());
    const bool haveAxe = std::filesystem::exists(axeScript()) && !HeadlessChromium::binary().empty();
    if (!haveVnu && !haveAxe)
        GTEST_SKIP() << "vnu-jar and axe-core are not installed in " << nodeDir() << " (scripts/setup installs them)";

    TempDir dir;
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    // An administrator, whose pages hold every form a specialist's do and more.
    const std::string password = addSpecialist(db, "Dr Ada Lind", true);
    // A code of our own: a page that shows it is pictured.
    const std::string code = "MIAB2345";
    setPlayerCode(db, addPlayer(db, "Mia \"Bee\" <Example> & Co", "2019-05-02", 3, "Dr Ada Lind"), code);
    addPlayer(db, "Ola Nordmann", "2020-11-30", -1, "Dr Ada Lind");
    // The times uploads were received, and the children's ages, are shown: a clock of our own.
    ServiceProcess proc(db, "new", {}, {}, wallClockFrom("2026-03-02 10:00:00"));
    for (const auto& s : days(code))
        ASSERT_EQ(httpPost(proc.url("/api/game/log/create"), "application/json", newLogBody(s)).status, 200);
    const json progress{{"code", code}, {"level", "4"}, {"score", "5800"}};
    ASSERT_EQ(httpPost(proc.url("/api/game/level/create"), "application/json", progress.dump()).status, 200);

    ClinicClient client(proc.port());
    // The sign-in as a stranger sees it, and with the message of a failed attempt.
    std::vector<std::pair<std::string, std::string>> pages;
    pages.emplace_back("sign-in", client.get("/clinic/sign-in")->body);
    // (From an address of its own: the one it signs in from must not wait.)
    ClinicClient stranger(proc.port(), "127.0.0.9");
    pages.emplace_back("sign-in-failed", stranger.signIn("Dr Nobody", "wrong")->body);
    pages.emplace_back("sign-in-wait", stranger.signIn("Dr Nobody", "wrong again")->body);
    ASSERT_EQ(client.signIn("Dr Ada Lind", password)->status, 303);
    pages.emplace_back("one-time-password", client.get("/clinic/password")->body);
    const std::string own = "a long one, of my own";
    client.get("/clinic/password");
    ASSERT_EQ(client
                  .post("/clinic/password", "form=" + client.cookies["tp_clinic_form"] +
                                                "&password=" + formEscape(own) + "&repeat=" + formEscape(own))
                  ->status,
              303);
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"password", "/clinic/password"},
        {"players", "/clinic/players"},
        {"player", "/clinic/players/" + code},
        {"player-one-day", "/clinic/players/" + code + "?from=2026-01-02&to=2026-01-02"},
        {"player-no-days", "/clinic/players/" + code + "?from=2027-01-01"},
        {"unknown-player", "/clinic/players/ZZZZ2222"},
        {"enrol", "/clinic/enrol"},
        {"handout", "/clinic/players/" + code + "/handout"},
        {"edit", "/clinic/players/" + code + "/edit"},
        {"erase", "/clinic/players/" + code + "/erase"},
        {"specialists", "/clinic/specialists"},
        {"audit", "/clinic/audit"},
        {"archived", "/clinic/players?archived=1"},
    };
    for (const auto& [name, path] : paths) {
        const auto r = client.get(path);
        ASSERT_TRUE(r) << path;
        pages.emplace_back(name, r->body);
    }
    // The pages a post answers with: the new child's code, a refused enrolment, a one-time
    // password.
    std::smatch token;
    ASSERT_TRUE(std::regex_search(pages.back().second, token, std::regex("name=\"form\" value=\"([0-9a-f]{64})\"")));
    const std::string form = "form=" + token.str(1);
    std::vector<std::pair<std::string, std::string>> posted = {
        {"enrolled", client.post("/clinic/enrol", form + "&name=Nils&dob=2020-02-02&level=-1")->body},
        {"enrol-refused", client.post("/clinic/enrol", form + "&name=Nils&dob=2999-02-02&level=-1")->body},
        {"one-time-password", client.post("/clinic/specialists", form + "&name=Dr+Bea")->body},
    };
    for (const auto& p : posted) {
        EXPECT_NE(p.second.find("<h1>"), std::string::npos) << p.first << ": " << p.second;
        pages.push_back(p);
    }
    // The player's page has every table this log can fill.
    const std::string& player = pages[6].second;
    for (const char* part : {"<th>not heard in full</th>", "id=\"levels\"", "id=\"animals\"", "name to the left ear",
                             "Cat Meow", "Wilson"})
        EXPECT_NE(player.find(part), std::string::npos) << part;

    if (haveVnu) {
        std::vector<std::string> args = {"/usr/bin/java", "-jar",     vnuJar().string(),
                                         "--errors-only", "--format", "json"};
        for (const auto& [name, body] : pages) {
            const std::string file = dir.file(name + ".html");
            std::ofstream(file, std::ios::binary) << body;
            args.push_back(file);
        }
        const auto r = runProgram(args);
        const json report = json::parse(r.err, nullptr, false);
        ASSERT_FALSE(report.is_discarded()) << r.err;
        EXPECT_TRUE(report["messages"].empty()) << report["messages"].dump(2);
        EXPECT_EQ(r.exitCode, 0);
    } else {
        ADD_FAILURE() << "vnu-jar is missing from " << nodeDir() << " while axe-core is there";
    }

    if (!haveAxe) {
        ADD_FAILURE() << "axe-core or chromium is missing while vnu-jar is there";
        return;
    }
    std::filesystem::create_directories(dir.file("profile"));
    HeadlessChromium chromium(dir.file("profile"));
    const std::string page = chromium.openPage();
    chromium.call("Network.enable", json::object(), page);
    chromium.call("Network.setCookie",
                  {{"name", "tp_clinic_session"},
                   {"value", client.cookies["tp_clinic_session"]},
                   {"url", proc.url("/clinic/")},
                   {"httpOnly", true}},
                  page);
    // The pages allow no script; the engine is let in for the check alone.
    chromium.call("Page.setBypassCSP", {{"enabled", true}}, page);
    const std::string axe = readFile(axeScript());
    // The engine run on the page as it is now: no violation of its rules.
    const auto checkAxe = [&](const std::string& what) {
        chromium.call("Runtime.evaluate", {{"expression", axe}}, page);
        const json r = chromium.call(
            "Runtime.evaluate",
            {{"expression",
              "axe.run(document).then(r => JSON.stringify(r.violations.map(v => ({id: v.id, help: v.help, nodes: "
              "v.nodes.map(n => n.target.join(' '))}))))"},
             {"awaitPromise", true},
             {"returnByValue", true}},
            page);
        ASSERT_TRUE(r["result"].contains("value")) << what << ": " << r.dump();
        const json violations = json::parse(r["result"]["value"].get<std::string>());
        EXPECT_TRUE(violations.empty()) << what << ": " << violations.dump(2);
    };
    std::vector<std::string> checked = {"/clinic/sign-in"};
    for (const auto& [name, path] : paths) checked.push_back(path);
    for (const std::string& path : checked) {
        chromium.navigate(page, proc.url(path));
        checkAxe(path);
        if (HasFatalFailure()) return;
    }
    // The answers of posts, put in place of a page of the area so that its stylesheet applies.
    for (const auto& [name, body] : posted) {
        chromium.navigate(page, proc.url("/clinic/players"));
        const std::string frame = chromium.call("Page.getFrameTree", json::object(), page)["frameTree"]["frame"]["id"];
        chromium.call("Page.setDocumentContent", {{"frameId", frame}, {"html", body}}, page);
        checkAxe(name);
        if (HasFatalFailure()) return;
    }
    // For looking at: the page with every table filled.
    chromium.navigate(page, proc.url(paths[2].second));
    const std::filesystem::path snapshots = std::filesystem::path(TP_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(snapshots);
    std::ofstream(snapshots / "clinic-player-heard.png", std::ios::binary) << chromium.screenshot(page);
}

INSTANTIATE_TEST_SUITE_P(Engines, ClinicPageChecksTestOnEngines, storeEngines(), engineName);
