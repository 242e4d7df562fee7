// What an operator watches the running service by: its health, its counts as a Prometheus
// scraper reads them, and the access lines it writes only when asked.
#include <httplib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "service/Store.h"
#include "testing/ServiceFixtures.h"
#include "testing/ServiceHarness.h"
#include "testing/TestDatabase.h"

using namespace tp::testing;

namespace {

// Runs the real service as a process against each store engine and checks it from outside, over
// HTTP and through its error output. The first test sends a known mix of requests, then compares
// the metrics page with exact counts, so a request added before that page is fetched shifts the
// expected figures. The second starts a process for each allow-list case and varies the address
// the client calls from. The third runs with and without the access log option and reads the trace
// after the process has stopped.
const char* const FORM = "application/x-www-form-urlencoded";

// Every sample of a metrics page as the Prometheus client library's own parser reads it,
// keyed "name{label=value,...}".
std::map<std::string, double> parsedByPrometheus(const std::string& page, TempDir& dir) {
    const std::string file = dir.file("metrics.txt");
    // The temporary stream is closed at the end of this statement, so the whole page is on disk
    // before Python opens it.
    std::ofstream(file, std::ios::binary) << page;
    // Prints one sample a line, key then value. Labels are sorted, so a key does not depend on the
    // order the page lists them in.
    const char* script = R"(import sys
from prometheus_client.parser import text_string_to_metric_families
for family in text_string_to_metric_families(open(sys.argv[1]).read()):
    for s in family.samples:
        labels = ",".join(k + "=" + v for k, v in sorted(s.labels.items()))
        print(s.name + "{" + labels + "} " + repr(float(s.value)))
)";
    const CommandResult r = runProgram({"/usr/bin/python3", "-c", script, file});
    EXPECT_EQ(r.exitCode, 0) << r.err << page;
    std::map<std::string, double> samples;
    std::istringstream lines(r.out);
    // Splits on whitespace, which holds only while no label value contains a space.
    for (std::string key; lines >> key;) lines >> samples[key];
    return samples;
}

class OperatorRoutesTestOnEngines : public ::testing::TestWithParam<service::Engine> {};

TEST_P(OperatorRoutesTestOnEngines, healthAndCountsAreAnsweredAndTheCountsParseAsPrometheusText) {
    TempDir dir;
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const std::string code = addPlayer(db, "Eli Example", "2017-01-20", 2);
    ServiceProcess proc(db);

    const HttpResult health = httpGet(proc.url("/healthz"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    // Each upload is dated a day after the last, so the three are separate sessions and all their
    // events count as newly stored.
    for (int day = 0; day < 3; ++day)
        ASSERT_EQ(
            httpPost(proc.url("/api.php"), FORM,
                     oldLogForm({session(code, JAN_1 + day * DAY_MS, {game("L", 1, JAN_1 + day * DAY_MS, 4, 2)})}))
                .status,
            200);
    ASSERT_EQ(httpPost(proc.url("/api/game/log/create"), "application/json",
                       newLogBody(session(code, JAN_1 + 9 * DAY_MS, {game("R", 1, JAN_1 + 9 * DAY_MS, 5, 5)})))
                  .status,
              200);
    // A path of the client's making is counted under one name, never its own.
    EXPECT_EQ(httpGet(proc.url("/players/" + code)).status, 404);
    // A form without its data stores nothing, yet the refusal is still counted under its route.
    EXPECT_EQ(httpPost(proc.url("/api.php"), FORM, "action=storedata").status, 400);

    const HttpResult page = httpGet(proc.url("/metrics"));
    ASSERT_EQ(page.status, 200);
    // Only the start is compared, since parameters may follow the media type.
    EXPECT_EQ(page.contentType.rfind("text/plain", 0), 0u) << page.contentType;
    EXPECT_EQ(page.body.find(code), std::string::npos);
    auto samples = parsedByPrometheus(page.body, dir);
    ASSERT_FALSE(samples.empty()) << page.body;

    // The 7 requests are 1 health check, 3 old-form uploads, 1 new-form upload, 1 unknown path and
    // 1 refused form. The stored events are 3 * 4 + 5 = 17.
    const struct {
        const char* key;
        double value;
    } expected[] = {
        {"towerpals_requests_total{route=/api.php,status=200}", 3},
        {"towerpals_requests_total{route=/api.php,status=400}", 1},
        {"towerpals_requests_total{route=/api/game/log/create,status=200}", 1},
        {"towerpals_requests_total{route=/healthz,status=200}", 1},
        {"towerpals_requests_total{route=other,status=404}", 1},
        {"towerpals_events_stored_total{}", 3 * 4 + 5},
        // Everything answered before this page.
        {"towerpals_request_duration_seconds_count{}", 7},
        {"towerpals_request_duration_seconds_bucket{le=+Inf}", 7},
        {"towerpals_queue_depth{}", 0},
    };
    for (const auto& e : expected) {
        // Looked up before indexing, because operator[] would insert a missing key as 0 and the
        // queue depth, expected to be 0, would pass without being on the page.
        ASSERT_TRUE(samples.count(e.key)) << e.key << "\n" << page.body;
        EXPECT_EQ(samples[e.key], e.value) << e.key;
    }
    // This page's own connection at least; the earlier ones may not have been seen to close yet.
    EXPECT_GE(samples["towerpals_connections_open{}"], 1);
    // Seven earlier requests and this one give 8, the most there can be with one connection each.
    EXPECT_LE(samples["towerpals_connections_open{}"], 8);
    // The buckets only grow.
    double previous = 0;
    // Buckets are cumulative, so from the smallest bound to +Inf each count is at least the one
    // before; equal neighbours are fine.
    for (const char* le : {"0.001", "0.01", "0.1", "1", "5", "+Inf"}) {
        const std::string key = std::string("towerpals_request_duration_seconds_bucket{le=") + le + "}";
        ASSERT_TRUE(samples.count(key)) << key;
        EXPECT_GE(samples[key], previous) << key;
        previous = samples[key];
    }
    EXPECT_EQ(proc.stop(), 0);
}

TEST_P(OperatorRoutesTestOnEngines, countsAnswerOnlyTheAddressesAllowed) {
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    addPlayer(db, "Eli Example", "2017-01-20", 2);
    const struct {
        std::vector<std::string> options;
        const char* from;
        int status;
    } cases[] = {
        {{}, "127.0.0.1", 200},
        {{}, "127.0.0.7", 200},
        {{"--metrics-allow", "127.0.0.9"}, "127.0.0.1", 404},
        {{"--metrics-allow", "127.0.0.9"}, "127.0.0.9", 200},
        {{"--metrics-allow", "127.0.0.8", "--metrics-allow", "127.0.0.9"}, "127.0.0.8", 200},
    };
    for (const auto& c : cases) {
        ServiceProcess proc(db, "old", c.options);
        httplib::Client client("127.0.0.1", proc.port());
        // Binds the client's end of the connection to this address, which is what the service sees
        // as the caller.
        client.set_interface(c.from);
        const auto r = client.Get("/metrics");
        // The result is empty when no response came, so it must be checked before it is
        // dereferenced.
        ASSERT_TRUE(r) << c.from;
        EXPECT_EQ(r->status, c.status) << c.from << " " << (c.options.empty() ? "" : c.options.back());
        EXPECT_EQ(r->body.find("towerpals_requests_total") != std::string::npos, c.status == 200) << r->body;
        EXPECT_EQ(proc.stop(), 0);
    }
}

TEST_P(OperatorRoutesTestOnEngines, accessLinesAreWrittenOnlyWhenAskedFor) {
    TestDatabase database(GetParam());
    TP_NEED_DATABASE(database);
    const std::string db = database.location();
    const std::string code = addPlayer(db, "Eli Example", "2017-01-20", 2);
    for (const bool asked : {false, true}) {
        ServiceProcess proc(db, "old", asked ? std::vector<std::string>{"--access-log"} : std::vector<std::string>{});
        // asked counts as 0 or 1 here, so the second run uploads a session a day later than the
        // one the first run left in the shared database.
        EXPECT_EQ(httpPost(proc.url("/api.php"), FORM,
                           oldLogForm({session(code, JAN_1 + asked * DAY_MS, {game("L", 1, JAN_1, 2, 1)})}))
                      .status,
                  200);
        EXPECT_EQ(httpGet(proc.url("/api/index.php/ZorevodazAvurOvazadu/apiCheck")).status, 200);
        // Stopped before the trace is read, so lines written late are not missed.
        ASSERT_EQ(proc.stop(), 0);
        const std::string trace = proc.errors();
        for (const char* line :
             {"Service: POST /api.php 200", "Service: GET /api/index.php/ZorevodazAvurOvazadu/apiCheck 200"})
            EXPECT_EQ(trace.find(line) != std::string::npos, asked) << line << "\n" << trace;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OperatorRoutesTestOnEngines, storeEngines(), engineName);

}  // namespace
