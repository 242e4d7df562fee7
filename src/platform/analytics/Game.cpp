/*
 * Records presentations and their answers for one game and converts the record to and from its
 * stored, XML and JSON forms. present() opens a pending event, hear() may add to it, and respond()
 * completes it and moves it into the events; at most one is pending, and the exports leave it out.
 * The stored and XML forms carry all events, the JSON form only those not yet sent.
 */
#include "platform/analytics/Game.h"

#include <cmath>

#include "frameworks/core/DataError.h"
#include "platform/analytics/LogFormat.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Int32.h"

namespace platform {

using namespace logformat;

// Gives a game without a score a real time to export beside its -1.
Game::Game() : scoreTime(rt::Clock::now()) {}

void Game::present(const std::string& value, double metric) {
    if (_pending) throw fw::DataError("Unable to present because response not received.");
    GameEvent e;
    e.present = value;
    e.presentTime = rt::Clock::now();
    e.metric = metric;
    _pending = std::move(e);
}

void Game::respond(const std::string& value, bool result) {
    if (!_pending) throw fw::DataError("Unable to set response because present not received.");
    _pending->response = value;
    _pending->responseTime = rt::Clock::now();
    _pending->result = result;
    events.push_back(std::move(*_pending));
    // Moving the event out does not empty the optional; without this reset the next present()
    // would throw.
    _pending.reset();
}

void Game::hear(const Heard& heard) {
    if (!_pending) throw fw::DataError("Unable to set what was heard because present not received.");
    // Replaces the whole value, so the last call before the response counts.
    _pending->heard = heard;
}

void Game::setScore(double newScore) {
    score = rt::clampInt32(newScore);
    // Renewed even when the score is the same. As the XML form contains this time, scoring during
    // an upload normally makes the session differ and keeps it queued.
    scoreTime = rt::Clock::now();
}

// Marks every event, including any logged after a request was built; DataManager::accept() marks
// by count instead.
void Game::markDataAsSent() {
    for (auto& e : events) e.markDataAsSent();
}

Game Game::createFromObject(const rt::Value& stored) {
    Game g;
    g.code = textField(stored, "code");
    g.ear = textField(stored, "ear");
    g.score = numberField(stored, "score", -1);
    g.scoreTime = timeField(stored, "scoreTime", g.scoreTime);
    rt::Value list = stored.get("events");
    if (list.isList())
        for (const auto& item : list.asList()) g.events.push_back(GameEvent::createFromObject(item));
    return g;
}

rt::Value Game::exportToObject() const {
    rt::Value list = rt::Value::list();
    for (const auto& e : events) list.push(e.exportToObject());
    return rt::Value::record({{"code", code},
                              {"ear", ear},
                              {"score", score},
                              {"scoreTime", static_cast<double>(scoreTime.ms)},
                              {"events", list}});
}

std::string Game::exportToXML() const {
    std::string x = "<game code=\"" + xmlText(code) + "\" ear=\"" + xmlText(ear) + "\">";
    for (const auto& e : events) x += e.exportToXML();
    x += "<score time=\"" + millis(scoreTime) + "\">" + number(score) + "</score></game>";
    return x;
}

// When all events are sent, the list is an empty array and the score still goes.
nlohmann::json Game::exportToJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : events)
        if (!e.sentToServer) list.push_back(e.exportToJson());
    return {{"gameCode", jsonText(code)},
            {"ear", jsonText(ear)},
            {"score", {{"time", scoreTime.ms}, {"value", jsonNumber(score)}}},
            {"events", list}};
}

}  // namespace platform
