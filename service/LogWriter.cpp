/*
 * Turns sessions back into upload text, either as one string of XML for a list of sessions or as
 * one JSON object for a single session. Both forms walk the same nesting, session to games to
 * events, and share no state between calls. The XML form has a fixed set of elements that
 * LogXmlReader::read accepts, while the JSON form also carries the optional measurements of an
 * event.
 */
#include "service/LogWriter.h"

#include <cmath>
#include <cstdio>

namespace service {

namespace {

std::string number(double v) {
    // The bound keeps the cast within long long, and a whole value such as 3.0 becomes "3". Other
    // values get 17 significant digits, enough to read the same double back: 0.1 becomes
    // "0.10000000000000001".
    if (std::nearbyint(v) == v && std::fabs(v) < 9e15) return std::to_string(static_cast<long long>(v));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

}  // namespace

std::string LogWriter::xml(const std::vector<LogSession>& sessions) {
    // The reader refuses a session that has no udid before it, so this stands first even when the
    // list is empty.
    std::string out = "<udid>no_longer_used</udid>";
    for (const LogSession& s : sessions) {
        out += "<session time=\"" + number(static_cast<double>(s.time)) + "\" stuck=\"" + (s.stuck ? "true" : "false") +
               "\"><userInfo><code><![CDATA[" + s.code + "]]></code></userInfo><gameLog>";
        for (const LogGame& g : s.games) {
            out += "<game code=\"" + g.gameCode + "\" ear=\"" + g.ear + "\">";
            for (const LogEvent& e : g.events) {
                out += "<event><metric>" + number(e.metric) + "</metric><present time=\"" +
                       number(static_cast<double>(e.presentTime)) + "\">" + e.present + "</present><response time=\"" +
                       number(static_cast<double>(e.responseTime)) + "\">" + e.response + "</response><result>" +
                       (e.result ? "1" : "0") + "</result></event>";
            }
            out += "<score time=\"" + number(static_cast<double>(g.scoreTime)) + "\">" + number(g.score) +
                   "</score></game>";
        }
        out += "</gameLog></session>";
    }
    return out;
}

nlohmann::json LogWriter::json(const LogSession& s) {
    nlohmann::json games = nlohmann::json::array();
    for (const LogGame& g : s.games) {
        nlohmann::json events = nlohmann::json::array();
        for (const LogEvent& e : g.events) {
            nlohmann::json event{{"metric", e.metric},
                                 {"present", {{"time", e.presentTime}, {"value", e.present}}},
                                 {"response", {{"time", e.responseTime}, {"value", e.response}}},
                                 {"result", e.result ? 1 : 0}};
            // An unset measurement leaves its key out rather than writing null, so a reader has to
            // test for the key.
            if (e.onsetTime) event["onsetTime"] = *e.onsetTime;
            if (e.playedMs) event["playedMs"] = *e.playedMs;
            if (e.led) event["led"] = *e.led;
            if (e.centredOverlapMs) event["centredOverlapMs"] = *e.centredOverlapMs;
            if (e.soundMs) event["soundMs"] = *e.soundMs;
            if (e.cutByPick) event["cutByPick"] = true;
            events.push_back(std::move(event));
        }
        games.push_back({{"gameCode", g.gameCode},
                         {"ear", g.ear},
                         {"score", {{"time", g.scoreTime}, {"value", g.score}}},
                         {"events", events}});
    }
    return {{"code", s.code}, {"time", s.time}, {"stuck", s.stuck}, {"gameLogs", games}};
}

}  // namespace service
