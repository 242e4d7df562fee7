#include "platform/analytics/LogUploadPlan.h"

#include "platform/analytics/Session.h"
#include "runtime/net/HttpClient.h"

namespace platform {

namespace {

const std::string FORM_PREFIX = "action=storedata&data=";

std::size_t encodedSize(const std::string& text) { return rt::HttpClient::escape(text).size(); }

// A session element that carries only some of the session's games.
std::string partXml(const Session& session, const std::vector<std::shared_ptr<Game>>& games) {
    Session part(session.code, session.presentTime);
    part.stuck = session.stuck;
    part.games = games;
    return part.exportToXML();
}

// The form encoding escapes character by character, so the encoded size of an element is
// the sum of its pieces': a part is measured without writing it out.

// One game cut into runs of consecutive events, each of which fits `room` in a session
// element of its own; every run repeats the game's score.
std::vector<std::string> gamePieces(const Session& session, const Game& game, std::size_t room) {
    auto empty = std::make_shared<Game>(game);
    empty->events.clear();
    const std::size_t base = encodedSize(partXml(session, {empty}));
    std::vector<std::string> pieces;
    std::size_t from = 0, size = base;
    auto cut = [&](std::size_t to) {
        auto piece = std::make_shared<Game>(game);
        piece->events.assign(game.events.begin() + static_cast<std::ptrdiff_t>(from),
                             game.events.begin() + static_cast<std::ptrdiff_t>(to));
        pieces.push_back(partXml(session, {piece}));
        from = to;
        size = base;
    };
    for (std::size_t i = 0; i < game.events.size(); ++i) {
        const std::size_t eventSize = encodedSize(game.events[i].exportToXML());
        if (i > from && size + eventSize > room) cut(i);
        size += eventSize;
    }
    cut(game.events.size());
    return pieces;
}

// The session elements that carry one session within `room` each.
std::vector<std::string> sessionParts(const Session& session, std::size_t room) {
    std::string whole = session.exportToXML();
    if (encodedSize(whole) <= room) return {whole};
    const std::size_t base = encodedSize(partXml(session, {}));
    std::vector<std::string> parts;
    std::vector<std::shared_ptr<Game>> games;
    std::size_t size = base;
    auto cut = [&] {
        if (!games.empty()) parts.push_back(partXml(session, games));
        games.clear();
        size = base;
    };
    for (const auto& game : session.exportedGames()) {
        const std::size_t gameSize = encodedSize(game->exportToXML());
        if (base + gameSize > room) {
            cut();
            for (auto& piece : gamePieces(session, *game, room)) parts.push_back(std::move(piece));
            continue;
        }
        if (size + gameSize > room) cut();
        games.push_back(game);
        size += gameSize;
    }
    cut();
    return parts;
}

}  // namespace

std::string LogUploadPlan::formBody(const std::string& sessionsXml) {
    return FORM_PREFIX + rt::HttpClient::escape(UDID + sessionsXml);
}

std::vector<LogUploadPlan::Request> LogUploadPlan::oldRequests(const std::vector<std::shared_ptr<Session>>& sessions,
                                                               std::size_t maxBodyBytes) {
    const std::size_t overhead = FORM_PREFIX.size() + encodedSize(UDID);
    // Every body stays strictly under the limit.
    const std::size_t room = maxBodyBytes > overhead + 1 ? maxBodyBytes - overhead - 1 : 1;

    std::vector<Request> requests;
    std::string xml;
    std::size_t size = 0;
    std::vector<std::size_t> completes;
    auto close = [&] {
        if (xml.empty()) return;
        requests.push_back({formBody(xml), std::move(completes)});
        xml.clear();
        size = 0;
        completes.clear();
    };
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const std::vector<std::string> parts = sessionParts(*sessions[i], room);
        for (const std::string& part : parts) {
            const std::size_t partSize = encodedSize(part);
            if (!xml.empty() && size + partSize > room) close();
            xml += part;
            size += partSize;
        }
        completes.push_back(i);
    }
    close();
    return requests;
}

}  // namespace platform
