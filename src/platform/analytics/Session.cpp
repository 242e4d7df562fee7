/*
 * Records games as they are played and writes the session out in its stored, XML and JSON forms.
 * Each ear has at most one game in progress, and calls that present, respond or score go to that
 * game and throw when there is none. Pausing files the game into the finished list while it stays
 * in progress, and resuming takes it out again. Both places share one object, which the exports
 * recognise by its pointer.
 */
#include "platform/analytics/Session.h"

#include <algorithm>

#include "frameworks/core/DataError.h"
#include "platform/analytics/LogFormat.h"
#include "runtime/core/Clock.h"

namespace platform {

using namespace logformat;

namespace {
constexpr const char* NOT_STARTED = ") started.";
constexpr const char* NOT_EXISTING = ") does not exist.";
}  // namespace

Session::Session(std::string code_, std::optional<rt::DateTime> presentTime_)
    : code(std::move(code_)), presentTime(presentTime_ ? *presentTime_ : rt::Clock::now()) {}

// Joins the message around the ear: for ear "left", present gives "Unable to present because no
// game with ear (left) started."
Game& Session::requireActive(const std::string& ear, const std::string& detailStart, const char* detailEnd) const {
    auto it = _activeGames.find(ear);
    if (it == _activeGames.end()) throw fw::DataError(detailStart + ear + detailEnd);
    return *it->second;
}

std::shared_ptr<Game> Session::activeGame(const std::string& ear) const {
    auto it = _activeGames.find(ear);
    return it == _activeGames.end() ? nullptr : it->second;
}

// A paused game is still in progress, so it blocks a new start on its ear until it is stopped or
// cancelled.
void Session::startGame(const std::string& gameCode, const std::string& ear) {
    if (_activeGames.count(ear)) throw fw::DataError("Unable to start game because game already in progress.");
    auto game = std::make_shared<Game>();
    game->code = gameCode;
    game->ear = ear;
    _activeGames[ear] = game;
}

void Session::pauseGame(const std::string& ear) {
    // Called only for its throw. Without it, the [] lookup below would insert a null game for an
    // unknown ear.
    requireActive(ear, "Unable to pause game because game with ear (", NOT_EXISTING);
    auto game = _activeGames[ear];
    if (!game->events.empty()) games.push_back(game);
}

void Session::resumeGame(const std::string& ear) {
    requireActive(ear, "Unable to resume game because game with ear (", NOT_EXISTING);
    auto game = _activeGames[ear];
    auto it = std::find(games.begin(), games.end(), game);
    // A game paused before its first event was not filed, so finding nothing is no error. A
    // resumed game is filed at the end when it is next paused or stopped.
    if (it != games.end()) games.erase(it);
}

void Session::stopGame(const std::string& ear) {
    requireActive(ear, "Unable to pause game because game with ear (", NOT_EXISTING);
    // Filing comes before the erase, because pauseGame looks the game up among those in progress.
    // A game without events is not filed and ends here.
    pauseGame(ear);
    _activeGames.erase(ear);
}

// Ends the game without filing it; one that was never paused leaves no trace in the exports.
void Session::cancelGame(const std::string& ear) {
    requireActive(ear, "Unable to cancel game because game with ear (", NOT_EXISTING);
    _activeGames.erase(ear);
}

void Session::present(const std::string& ear, const std::string& value, double metric) {
    requireActive(ear, "Unable to present because no game with ear (", NOT_STARTED).present(value, metric);
}

void Session::respond(const std::string& ear, const std::string& value, bool result) {
    requireActive(ear, "Unable to respond because no game with ear (", NOT_STARTED).respond(value, result);
}

void Session::hear(const std::string& ear, const Heard& heard) {
    requireActive(ear, "Unable to set what was heard because no game with ear (", NOT_STARTED).hear(heard);
}

void Session::cancel(const std::string& ear) {
    requireActive(ear, "Unable to cancel because no game with ear (", NOT_STARTED).cancel();
}

void Session::score(const std::string& ear, double value) {
    requireActive(ear, "Unable to set score because no game with ear (", NOT_STARTED).setScore(value);
}

std::vector<std::shared_ptr<Game>> Session::exportedGames() const {
    std::vector<std::shared_ptr<Game>> out = games;
    // Compares pointers, so a paused game, which is in both places, comes out once. Unfiled games
    // follow in the order of their ear names.
    for (const auto& [ear, game] : _activeGames)
        if (std::find(games.begin(), games.end(), game) == games.end()) out.push_back(game);
    return out;
}

// `stuck` is not part of this form; LogStore::put stores it only if the caller has added it to the
// record.
rt::Value Session::exportToObject() const {
    rt::Value list = rt::Value::list();
    for (const auto& g : games) list.push(g->exportToObject());
    return rt::Value::record({{"code", code}, {"games", list}, {"presentTime", presentTime}});
}

std::string Session::exportToXML() const {
    // LogUploadPlan adds the size of this wrapper without games to the size of each game's
    // element, so the wrapper's text must not depend on which games it holds.
    std::string x = "<session time=\"" + millis(presentTime) + "\" stuck=\"" + (stuck ? "true" : "false") + "\">";
    x += "<userInfo><code>" + cdata(code) + "</code></userInfo><gameLog>";
    for (const auto& g : exportedGames()) x += g->exportToXML();
    x += "</gameLog></session>";
    return x;
}

nlohmann::json Session::exportToJson() const {
    nlohmann::json logs = nlohmann::json::array();
    for (const auto& g : exportedGames()) logs.push_back(g->exportToJson());
    return {{"code", jsonText(code)}, {"time", presentTime.ms}, {"stuck", stuck}, {"gameLogs", logs}};
}

void Session::markDataAsSent() {
    // Covers the same games as the XML and JSON forms, including those still in progress.
    for (const auto& g : exportedGames()) g->markDataAsSent();
}

// A missing time becomes the current one, and a missing list gives no games. The result has no
// game in progress, and `stuck` keeps its initial true until the caller sets it.
std::shared_ptr<Session> Session::createFromObject(const rt::Value& stored) {
    auto s = std::make_shared<Session>(textField(stored, "code"), timeField(stored, "presentTime", rt::Clock::now()));
    rt::Value list = stored.get("games");
    if (list.isList())
        for (const auto& item : list.asList()) s->games.push_back(std::make_shared<Game>(Game::createFromObject(item)));
    return s;
}

}  // namespace platform
