/*
 * Builds a LogSession from parsed JSON, going down from the session to its games and their events.
 * Small helpers fetch a member and check its kind, throwing with the member's name, so the first
 * fault ends the whole read and no partial session is returned. Numbers are held to their limits
 * as they are read, while the texts wait for the final check.
 */
#include "service/LogJsonReader.h"

#include <cmath>
#include <string>

namespace service {

namespace {

using nlohmann::json;

// Returns a reference into the caller's JSON, good only while that JSON lives. A null member
// counts as present here and is then refused by the caller's check of its kind.
const json& member(const json& object, const char* name) {
    if (!object.is_object()) throw LogFormatError(std::string("an object was expected around ") + name);
    const auto it = object.find(name);
    if (it == object.end()) throw LogFormatError(std::string("missing member ") + name);
    return *it;
}

double number(const json& object, const char* name) {
    const json& value = member(object, name);
    if (!value.is_number()) throw LogFormatError(std::string(name) + " is not a number");
    return LogLimits::finite(value.get<double>(), name);
}

std::string text(const json& object, const char* name) {
    const json& value = member(object, name);
    if (!value.is_string()) throw LogFormatError(std::string(name) + " is not a text");
    return value.get<std::string>();
}

const json& array(const json& object, const char* name) {
    const json& value = member(object, name);
    if (!value.is_array()) throw LogFormatError(std::string(name) + " is not an array");
    return value;
}

// An optional member: absent or null is unknown.
const json* optional(const json& object, const char* name) {
    // The node is known to be an object by now, since readEvent has already fetched required
    // members from it.
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<double> optionalNumber(const json& object, const char* name) {
    const json* value = optional(object, name);
    if (!value) return std::nullopt;
    if (!value->is_number()) throw LogFormatError(std::string(name) + " is not a number");
    // Handed back without a range check; readHeard applies the limit that suits each member.
    return value->get<double>();
}

// What the ear heard: the device adds these when it knows them.
void readHeard(const json& node, LogEvent& event) {
    if (const auto onset = optionalNumber(node, "onsetTime")) {
        // Onsets come from sample frames, so a fraction of a millisecond is no fault.
        const double ms = std::round(*onset);
        // An onset of 1700.4 is stored as 1700. A value that is not finite becomes -1, which the
        // time check refuses.
        event.onsetTime = LogLimits::time(std::isfinite(ms) ? ms : -1, "onset time");
    }
    if (const auto played = optionalNumber(node, "playedMs")) event.playedMs = LogLimits::duration(*played, "playedMs");
    if (const json* led = optional(node, "led")) {
        if (!led->is_boolean()) throw LogFormatError("led is not a boolean");
        event.led = led->get<bool>();
    }
    if (const auto overlap = optionalNumber(node, "centredOverlapMs"))
        event.centredOverlapMs = LogLimits::duration(*overlap, "centredOverlapMs");
    if (const auto whole = optionalNumber(node, "soundMs")) event.soundMs = LogLimits::duration(*whole, "soundMs");
    // Absent in the logs of builds before it: no pick cut anything.
    if (const json* cut = optional(node, "cutByPick")) {
        if (!cut->is_boolean()) throw LogFormatError("cutByPick is not a boolean");
        event.cutByPick = cut->get<bool>();
    }
}

LogEvent readEvent(const json& node) {
    LogEvent event;
    event.metric = number(node, "metric");
    const json& present = member(node, "present");
    event.present = text(present, "value");
    // Unlike the onset, this time is not rounded: 1700.4 is refused here.
    event.presentTime = LogLimits::time(number(present, "time"), "presentation time");
    const json& response = member(node, "response");
    event.response = text(response, "value");
    event.responseTime = LogLimits::time(number(response, "time"), "response time");
    const json& result = member(node, "result");
    if (result.is_boolean()) {
        event.result = result.get<bool>();
    } else if (result.is_number() && (result.get<double>() == 0 || result.get<double>() == 1)) {
        // The result may come as true or false or as the numbers 0 and 1, also written 1.0; 0.5 or
        // the text "1" is refused.
        event.result = result.get<double>() == 1;
    } else {
        throw LogFormatError("result is neither 0 nor 1");
    }
    readHeard(node, event);
    return event;
}

LogGame readGame(const json& node) {
    LogGame game;
    game.gameCode = text(node, "gameCode");
    game.ear = text(node, "ear");
    const json& score = member(node, "score");
    game.score = number(score, "value");
    game.scoreTime = LogLimits::time(number(score, "time"), "score time");
    // Events keep the order of the array, and an empty array gives a game without events.
    for (const json& event : array(node, "events")) game.events.push_back(readEvent(event));
    return game;
}

}  // namespace

LogSession LogJsonReader::read(const json& node) {
    LogSession session;
    session.code = text(node, "code");
    session.time = LogLimits::time(number(node, "time"), "session time");
    const json& stuck = member(node, "stuck");
    if (!stuck.is_boolean()) throw LogFormatError("stuck is not a boolean");
    session.stuck = stuck.get<bool>();
    for (const json& game : array(node, "gameLogs")) session.games.push_back(readGame(game));
    // Has to come last, since it walks the texts of every game and event, and it replaces the
    // session's code with the normalised one.
    LogLimits::check(session);
    return session;
}

}  // namespace service
