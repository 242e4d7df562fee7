/*
 * Parses upload text into LogSession values with pugixml, going down from the top-level elements
 * through session and game to event. The small helpers at the top turn a missing element, a
 * missing time or a malformed number into a LogFormatError, so the readers above them need no
 * error paths of their own. One bad value therefore rejects the upload as a whole, and no partial
 * list is returned.
 */
#include "service/LogXmlReader.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

#include "service/TextNumber.h"

namespace service {

namespace {

// The first child of that name is taken, wherever it stands among its siblings.
pugi::xml_node child(const pugi::xml_node& parent, const char* name) {
    pugi::xml_node node = parent.child(name);
    if (!node) throw LogFormatError(std::string("missing element ") + name);
    return node;
}

double number(std::string_view text, const char* what) {
    const auto value = parseDecimal(text);
    if (!value) throw LogFormatError(std::string(what) + " is not a number");
    return *value;
}

std::int64_t timeAttribute(const pugi::xml_node& node, const char* what) {
    const pugi::xml_attribute attribute = node.attribute("time");
    if (!attribute) throw LogFormatError(std::string(what) + " has no time");
    return LogLimits::time(number(attribute.value(), what), what);
}

LogEvent readEvent(const pugi::xml_node& node) {
    LogEvent event;
    event.metric = number(child(node, "metric").text().get(), "metric");
    const pugi::xml_node present = child(node, "present");
    event.present = present.text().get();
    event.presentTime = timeAttribute(present, "presentation");
    const pugi::xml_node response = child(node, "response");
    event.response = response.text().get();
    event.responseTime = timeAttribute(response, "response");
    const double result = number(child(node, "result").text().get(), "result");
    // Checked before the comparison below, which would otherwise turn a 2 into a plain false.
    if (result != 0 && result != 1) throw LogFormatError("result is neither 0 nor 1");
    event.result = result == 1;
    return event;
}

LogGame readGame(const pugi::xml_node& node) {
    LogGame game;
    // pugixml gives empty text for an attribute that is absent, so a missing code or ear does not
    // throw here.
    game.gameCode = node.attribute("code").value();
    game.ear = node.attribute("ear").value();
    for (const pugi::xml_node& event : node.children("event")) game.events.push_back(readEvent(event));
    const pugi::xml_node score = child(node, "score");
    game.score = LogLimits::finite(number(score.text().get(), "score"), "score");
    game.scoreTime = timeAttribute(score, "score");
    return game;
}

LogSession readSession(const pugi::xml_node& node) {
    LogSession session;
    session.time = timeAttribute(node, "session");
    // An absent attribute reads as empty text and is refused with the other wrong values.
    const std::string_view stuck = node.attribute("stuck").value();
    if (stuck != "true" && stuck != "false") throw LogFormatError("session stuck is neither true nor false");
    session.stuck = stuck == "true";
    session.code = child(child(node, "userInfo"), "code").text().get();
    // An empty gameLog gives a session without games, whereas a missing one throws.
    for (const pugi::xml_node& game : child(node, "gameLog").children("game")) session.games.push_back(readGame(game));
    // Runs last because it is given the session as a whole, with its games and events filled in.
    LogLimits::check(session);
    return session;
}

}  // namespace

std::vector<LogSession> LogXmlReader::read(std::string_view data) {
    pugi::xml_document document;
    // A DOCTYPE is kept as a node only so that it is refused below; entities are never
    // defined, let alone expanded.
    const pugi::xml_parse_result parsed =
        document.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_fragment | pugi::parse_doctype,
                             pugi::encoding_utf8);
    if (!parsed) throw LogFormatError(std::string("not well-formed XML: ") + parsed.description());

    std::vector<LogSession> sessions;
    bool sawUdid = false;
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() != pugi::node_element) throw LogFormatError("text or a declaration outside the elements");
        // A udid counts once and only ahead of the sessions. A second one, or a session that comes
        // first, falls through to the last branch and throws.
        if (std::strcmp(node.name(), "udid") == 0 && !sawUdid && sessions.empty()) {
            sawUdid = true;
        } else if (std::strcmp(node.name(), "session") == 0 && sawUdid) {
            sessions.push_back(readSession(node));
        } else {
            // The element's name stays out of the message: it is outside input.
            throw LogFormatError("unexpected element at the top level");
        }
    }
    if (!sawUdid) throw LogFormatError("no udid element");
    return sessions;
}

}  // namespace service
