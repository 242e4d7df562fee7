/*
 * Builds log data for service tests, packs it into request bodies and checks what was stored or
 * answered. Games go into sessions, and LogWriter turns sessions into escaped XML for the older
 * form or JSON for the newer body. Afterwards expectEarTotals opens the database itself and reads
 * the report for one code, while amfRequest and amfReply form the two ends of an AMF0 exchange.
 */
#include "testing/ServiceFixtures.h"

#include <gtest/gtest.h>

#include "runtime/net/Amf0.h"
#include "service/LogWriter.h"
#include "service/Store.h"
#include "testing/ServiceHarness.h"

namespace tp::testing {

// Round i is presented at start + 2000 * i and answered 1500 ms later. With 10 rounds the last
// answer falls at start + 19500 and a score of 0 or more is timed at start + 20500; a negative
// score leaves the score time at start.
service::LogGame game(const std::string& ear, int level, std::int64_t start, int rounds, int correct, double score) {
    service::LogGame g;
    g.gameCode = "towerPals";
    g.ear = ear;
    g.score = score;
    g.scoreTime = score < 0 ? start : start + rounds * 2000 + 500;
    for (int i = 0; i < rounds; ++i) {
        service::LogEvent e;
        e.metric = 0.25 * (i % 5);
        e.present = "L" + std::to_string(level) + "_1200ms_noise_cat*";
        e.presentTime = start + i * 2000;
        e.response = i < correct ? "cat*" : "dog*";
        e.responseTime = start + i * 2000 + 1500;
        e.result = i < correct;
        g.events.push_back(e);
    }
    return g;
}

service::LogSession session(const std::string& code, std::int64_t time, std::vector<service::LogGame> games) {
    service::LogSession s;
    s.code = code;
    s.time = time;
    s.games = std::move(games);
    return s;
}

void expectEarTotals(const std::string& db, const std::string& code, long leftPresented, long leftCorrect,
                     long rightPresented, long rightCorrect) {
    service::Store store(db);
    const auto report = store.report(code);
    // A failed ASSERT leaves this function but not the calling test; the size check keeps the
    // indexing below within bounds.
    ASSERT_TRUE(report);
    ASSERT_EQ(report->totals.size(), 2u);
    EXPECT_EQ(report->totals[0].ear, "L");
    EXPECT_EQ(report->totals[0].presentations, leftPresented);
    EXPECT_EQ(report->totals[0].correct, leftCorrect);
    EXPECT_EQ(report->totals[1].ear, "R");
    EXPECT_EQ(report->totals[1].presentations, rightPresented);
    EXPECT_EQ(report->totals[1].correct, rightCorrect);
}

std::string oldLogForm(const std::vector<service::LogSession>& sessions) {
    return "action=storedata&data=" + formEscape(service::LogWriter::xml(sessions));
}

std::string newLogBody(const service::LogSession& session) { return service::LogWriter::json(session).dump(); }

std::string amfRequest(const std::string& target, std::vector<rt::Value> arguments) {
    rt::Value args = rt::Value::list();
    for (auto& a : arguments) args.push(std::move(a));
    rt::Amf0::Packet packet;
    packet.messages.push_back(rt::Amf0::Message{target, "/1", args});
    return rt::Amf0::encodePacket(packet);
}

AmfReply amfReply(const std::string& bytes) {
    const auto decoded = rt::Amf0::decodePacket(bytes);
    if (!decoded.ok()) return AmfReply{{}, {}, decoded.error};
    if (decoded.packet.messages.size() != 1) return AmfReply{{}, {}, "not one message"};
    return AmfReply{decoded.packet.messages[0].targetUri, decoded.packet.messages[0].body, {}};
}

}  // namespace tp::testing
