/*
 * Converts one presentation and its response between memory and the stored, XML and JSON forms.
 * The stored form is the complete one and is what createFromObject() reads back. The JSON form
 * leaves out the sent mark, and the XML form leaves out both that and what was heard.
 */
#include "platform/analytics/GameEvent.h"

#include "platform/analytics/LogFormat.h"

#include <cmath>

namespace platform {

using namespace logformat;

namespace {

// Keeps "not measured" apart from a measured 0: a stored 0 comes back as 0, while a missing,
// non-numeric, infinite or not-a-number value comes back empty.
std::optional<double> optionalNumber(const rt::Value& record, std::string_view key) {
    const rt::Value v = record.get(key);
    if (!v.isNumber() || !std::isfinite(v.number())) return std::nullopt;
    return v.number();
}

// Three outcomes: true, false, or empty when the record has no boolean under the key.
std::optional<bool> optionalBool(const rt::Value& record, std::string_view key) {
    const rt::Value v = record.get(key);
    if (!v.isBool()) return std::nullopt;
    return v.boolean();
}

}  // namespace

GameEvent GameEvent::createFromObject(const rt::Value& stored) {
    GameEvent e;
    e.present = textField(stored, "present");
    e.presentTime = timeField(stored, "presentTime", e.presentTime);
    e.response = textField(stored, "response");
    e.responseTime = timeField(stored, "responseTime", e.responseTime);
    e.result = boolField(stored, "result", false);
    e.metric = numberField(stored, "metric", 0);
    // A record without this field counts as unsent, so its event goes out again rather than being
    // lost.
    e.sentToServer = boolField(stored, "sentToServer", false);
    e.heard.onsetTime = optionalNumber(stored, "onsetTime");
    e.heard.playedMs = optionalNumber(stored, "playedMs");
    e.heard.led = optionalBool(stored, "led");
    e.heard.centredOverlapMs = optionalNumber(stored, "centredOverlapMs");
    e.heard.soundMs = optionalNumber(stored, "soundMs");
    // Written only when true, so absence means false here, unlike `led`, where absence means
    // unknown.
    e.heard.cutByPick = optionalBool(stored, "cutByPick").value_or(false);
    return e;
}

rt::Value GameEvent::exportToObject() const {
    rt::Value record = rt::Value::record({{"present", present},
                                          {"presentTime", static_cast<double>(presentTime.ms)},
                                          {"response", response},
                                          {"responseTime", static_cast<double>(responseTime.ms)},
                                          {"result", result},
                                          {"metric", metric},
                                          {"sentToServer", sentToServer}});
    // Measurements that are empty get no key at all, which is how optionalNumber() and
    // optionalBool() recover them as empty.
    if (heard.onsetTime) record.set("onsetTime", *heard.onsetTime);
    if (heard.playedMs) record.set("playedMs", *heard.playedMs);
    // Tests whether a value is present, not the value itself: a `led` of false is written as
    // false.
    if (heard.led) record.set("led", *heard.led);
    if (heard.centredOverlapMs) record.set("centredOverlapMs", *heard.centredOverlapMs);
    if (heard.soundMs) record.set("soundMs", *heard.soundMs);
    if (heard.cutByPick) record.set("cutByPick", true);
    return record;
}

// DataManager compares this text to see whether a session changed during an upload. Adding the
// sent mark here would make accepted sessions look changed and stay queued.
std::string GameEvent::exportToXML() const {
    std::string x = "<event><metric>" + number(metric) + "</metric>";
    x += "<present time=\"" + millis(presentTime) + "\">" + xmlText(present) + "</present>";
    x += "<response time=\"" + millis(responseTime) + "\">" + xmlText(response) + "</response>";
    x += std::string("<result>") + (result ? "1" : "0") + "</result></event>";
    return x;
}

// `result` goes out as 1 or 0, as in the XML form, while `led` and `cutByPick` are JSON booleans.
// Game::exportToJson() leaves out sent events before calling this, so the mark is not checked
// here.
nlohmann::json GameEvent::exportToJson() const {
    nlohmann::json event = {{"metric", jsonNumber(metric)},
                            {"present", {{"time", presentTime.ms}, {"value", jsonText(present)}}},
                            {"response", {{"time", responseTime.ms}, {"value", jsonText(response)}}},
                            {"result", result ? 1 : 0}};
    if (heard.onsetTime) event["onsetTime"] = jsonNumber(*heard.onsetTime);
    if (heard.playedMs) event["playedMs"] = jsonNumber(*heard.playedMs);
    if (heard.led) event["led"] = *heard.led;
    if (heard.centredOverlapMs) event["centredOverlapMs"] = jsonNumber(*heard.centredOverlapMs);
    if (heard.soundMs) event["soundMs"] = jsonNumber(*heard.soundMs);
    if (heard.cutByPick) event["cutByPick"] = true;
    return event;
}

}  // namespace platform
