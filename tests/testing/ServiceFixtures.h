#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/Value.h"
#include "service/LogSession.h"

namespace tp::testing {

constexpr std::int64_t DAY_MS = 86'400'000;
// 2026-01-01 00:00 UTC.
constexpr std::int64_t JAN_1 = 1'767'225'600'000;

// A game of `rounds` presentations to one ear at one level, two seconds apart from
// `start`, the first `correct` of them answered right.
service::LogGame game(const std::string& ear, int level, std::int64_t start, int rounds, int correct,
                      double score = -1);
service::LogSession session(const std::string& code, std::int64_t time, std::vector<service::LogGame> games);

// Checks the stored presentations and correct responses of the left and right ears.
void expectEarTotals(const std::string& db, const std::string& code, long leftPresented, long leftCorrect,
                     long rightPresented, long rightCorrect);

// The older log upload's form body.
std::string oldLogForm(const std::vector<service::LogSession>& sessions);
std::string newLogBody(const service::LogSession& session);

// An AMF0 request packet with one call (response URI "/1").
std::string amfRequest(const std::string& target, std::vector<rt::Value> arguments);
struct AmfReply {
    std::string targetUri;  // "/1/onResult" or "/1/onStatus"
    rt::Value body;
    std::string error;  // when the reply is not a packet with one message
};
AmfReply amfReply(const std::string& bytes);

}  // namespace tp::testing
