/*
 * Converts one presentation and its response between memory and the stored form, and writes the
 * XML and JSON forms for upload. The sent mark travels only in the stored form, so it survives a
 * reload, while neither upload form mentions it. Game decides by that mark which events its JSON
 * includes.
 */
#include "platform/analytics/GameEvent.h"

#include "platform/analytics/LogFormat.h"

namespace platform {

using namespace logformat;

GameEvent GameEvent::createFromObject(const rt::Value& stored) {
    GameEvent e;
    e.present = textField(stored, "present");
    e.presentTime = timeField(stored, "presentTime", e.presentTime);
    e.response = textField(stored, "response");
    e.responseTime = timeField(stored, "responseTime", e.responseTime);
    e.result = boolField(stored, "result", false);
    e.metric = numberField(stored, "metric", 0);
    // A record without the mark counts as unsent, so its event goes into the next JSON export
    // rather than being skipped.
    e.sentToServer = boolField(stored, "sentToServer", false);
    return e;
}

rt::Value GameEvent::exportToObject() const {
    return rt::Value::record({{"present", present},
                              {"presentTime", static_cast<double>(presentTime.ms)},
                              {"response", response},
                              {"responseTime", static_cast<double>(responseTime.ms)},
                              {"result", result},
                              {"metric", metric},
                              {"sentToServer", sentToServer}});
}

std::string GameEvent::exportToXML() const {
    std::string x = "<event><metric>" + number(metric) + "</metric>";
    x += "<present time=\"" + millis(presentTime) + "\">" + xmlText(present) + "</present>";
    x += "<response time=\"" + millis(responseTime) + "\">" + xmlText(response) + "</response>";
    x += std::string("<result>") + (result ? "1" : "0") + "</result></event>";
    return x;
}

nlohmann::json GameEvent::exportToJson() const {
    // The result goes out as the number 1 or 0, matching the digits in the XML, although the
    // stored form keeps a boolean.
    return {{"metric", jsonNumber(metric)},
            {"present", {{"time", presentTime.ms}, {"value", jsonText(present)}}},
            {"response", {{"time", responseTime.ms}, {"value", jsonText(response)}}},
            {"result", result ? 1 : 0}};
}

}  // namespace platform
