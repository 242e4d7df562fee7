/*
 * Keeps the training log in memory, mirrors it to two local storages and uploads it to the
 * service. Calls about a session or game go to the current session; those that alter its stored
 * form then pass through changed(), which writes the current storage and, when needed, the queue.
 * Pausing or stopping puts a session with games in the queue, from which sendDataToServer makes an
 * upload that sendNext, onAnswer and accept carry out one request at a time. Queue, current
 * session and uploads share the session objects, so a session can grow while its request is in
 * flight.
 */
#include "platform/analytics/DataManager.h"

#include <pugixml.hpp>

#include <algorithm>

#include "frameworks/core/DataError.h"
#include "frameworks/core/Engine.h"
#include "platform/analytics/LogStore.h"
#include "platform/analytics/LogUploadPlan.h"
#include "platform/analytics/Session.h"
#include "platform/data/LevelDataManager.h"
#include "platform/server/ServerConnection.h"
#include "platform/session/ShellScreens.h"
#include "platform/session/ShellState.h"
#include "runtime/core/Trace.h"
#include "runtime/net/Json.h"
#include "runtime/storage/SharedStorage.h"

namespace platform {

namespace {

const char* const FORM_TYPE = "application/x-www-form-urlencoded";

std::string popupText(const char* id) { return LevelDataManager::sharedManager().getString("popup", id); }

// Decides whether a session is worth a request; a session with no exported games is left out of an
// upload but stays in the queue.
bool hasContent(const Session& session) { return !session.exportedGames().empty(); }

}  // namespace

// load() runs last because it reads both storages. Either may be null: the reads and writes that
// need it are then skipped, and that part of the log lives in memory only.
DataManager::DataManager(rt::HttpClient& client)
    : _client(client),
      _savedData(rt::SharedStorage::open(STORAGE_NAME)),
      _savedCurrent(rt::SharedStorage::open(CURRENT_STORAGE_NAME)),
      _alive(std::make_shared<bool>(true)) {
    // The callback must hold the flag weakly: a shared copy would keep it alive after the manager
    // is gone, and the check before retry() would pass.
    std::weak_ptr<bool> alive = _alive;
    _retryCall = [this, alive](const rt::Value& v) {
        if (!alive.expired()) retry(v);
    };
    load();
}

// Completions and a scheduled retry that come later find the manager gone and do nothing;
// nothing here reaches the client or the frame loop, which may already be gone at exit.
DataManager::~DataManager() = default;

std::string DataManager::oldLogEndpoint() { return ServerConnection::baseUrl() + "/api.php"; }

std::string DataManager::newLogEndpoint() { return ServerConnection::newRoot() + "/game/log/create"; }

void DataManager::load() {
    // Appends without emptying the queue first, so it counts on starting with an empty one, as it
    // does from the constructor.
    if (_savedData)
        for (const auto& item : LogStore::get(*_savedData, KEY_SESSIONS))
            _sessions.push_back(Session::createFromObject(item));

    // A session that was still being played when the application ended without stopping
    // it (killed, or out of power) waits for upload like any finished one. A kill between
    // the two writes of a stop leaves it in both storages; the queue's copy is the later.
    const std::vector<rt::Value> stored =
        _savedCurrent ? LogStore::get(*_savedCurrent, KEY_CURRENT) : std::vector<rt::Value>();
    const rt::Value current = stored.empty() ? rt::Value() : stored.front();
    if (!current.isRecord()) return;
    auto recovered = Session::createFromObject(current);
    // currentSnapshot() adds this field to the record itself, so it is read back here; without a
    // boolean in the record, the recovered session keeps the value it has.
    if (current.get("stuck").isBool()) recovered->stuck = current.get("stuck").boolean();
    // Sessions rebuilt from two storages are different objects, so they are matched by code and
    // presentTime, not by pointer as in isWaiting().
    const bool queued = std::any_of(_sessions.begin(), _sessions.end(), [&](const auto& s) {
        return s->code == recovered->code && s->presentTime == recovered->presentTime;
    });
    rt::Trace::write("DataManager::load: a session that was not stopped " +
                     std::string(queued ? "was already queued" : "waits for upload"));
    // The queue is written before saveCurrent() empties the other storage. If that write fails,
    // saveCurrent() returns early and the stored copy survives for the next start.
    if (!queued && !recovered->games.empty()) {
        _sessions.push_back(recovered);
        saveQueue();
    }
    saveCurrent();
}

// Compares pointers: it asks whether this very object is queued, not one with equal content.
bool DataManager::isWaiting(const std::shared_ptr<Session>& session) const {
    return std::find(_sessions.begin(), _sessions.end(), session) != _sessions.end();
}

// The current session as the stored form holds a waiting one, with its games in progress
// filed as they stand.
rt::Value DataManager::currentSnapshot() const {
    if (!_session) return nullptr;
    rt::Value games = rt::Value::list();
    // Only games with an answered event count. A session just started, or one whose first
    // presentation is still unanswered, therefore gives null, which saveCurrent() takes as nothing
    // to store.
    for (const auto& game : _session->exportedGames())
        if (!game->events.empty()) games.push(game->exportToObject());
    if (games.size() == 0) return nullptr;
    rt::Value record = _session->exportToObject();
    record.set("games", games);
    record.set("stuck", _session->stuck);
    return record;
}

void DataManager::saveQueue() {
    if (!_savedData) return;
    std::vector<rt::Value> list;
    list.reserve(_sessions.size());
    for (const auto& s : _sessions) list.push_back(s->exportToObject());
    LogStore::put(*_savedData, list, KEY_SESSIONS);
    // The flag outlives this call: while it is set, changed() tries the whole queue again and
    // saveCurrent() leaves its storage alone.
    _queueUnsaved = !_savedData->flush();
    if (_queueUnsaved) rt::Trace::write("DataManager::save: the log could not be written; it stays in memory");
}

void DataManager::saveCurrent() {
    // Until the queue is on disk, what the current store holds may be the only copy there
    // of a session that has since stopped.
    if (!_savedCurrent || _queueUnsaved) return;
    const rt::Value current = currentSnapshot();
    if (current.isNull()) {
        // With nothing to store and nothing stored, the write and flush are skipped.
        if (!LogStore::holdsAny(*_savedCurrent, KEY_CURRENT)) return;
        LogStore::put(*_savedCurrent, {}, KEY_CURRENT);
    } else {
        LogStore::put(*_savedCurrent, {current}, KEY_CURRENT);
    }
    if (!_savedCurrent->flush())
        rt::Trace::write("DataManager::saveCurrent: the session could not be written; it stays in memory");
}

// The queue first: a kill between the two writes then leaves a session in both places,
// never in neither.
void DataManager::save() {
    saveQueue();
    saveCurrent();
}

void DataManager::changed() {
    if (_holding > 0) {
        _held = true;
        return;
    }
    // A paused session is both current and queued, so its changes must reach both storages.
    // Otherwise the queue is rewritten only to repeat a failed write, which keeps an ordinary
    // answer cheap.
    if (_queueUnsaved || (_session && isWaiting(_session))) saveQueue();
    saveCurrent();
}

Session& DataManager::requireSession(const char* message) const {
    if (!_session) throw fw::DataError(message);
    return *_session;
}

// Writes nothing, since a session without answered events has no stored form yet.
void DataManager::startSession(const std::string& code) {
    if (_session) throw fw::DataError("Unable to start session because session already in progress.");
    _session = std::make_shared<Session>(code);
}

// pauseSession() first writes the queue with the session in it; only then is the session dropped
// and its copy in the current storage cleared. If the queue could not be written, that copy stays.
void DataManager::stopSession() {
    pauseSession();
    _session.reset();
    saveCurrent();
}

// The session remains current and can be resumed. One with an empty games list is not queued, but
// both storages are still written.
void DataManager::pauseSession() {
    Session& s = requireSession("Unable to stop session because session not started.");
    if (!s.games.empty()) _sessions.push_back(_session);
    save();
}

void DataManager::resumeSession() {
    requireSession("Unable to resume session because session not started.");
    // The session may be missing from the queue, because it had no games when paused or was
    // uploaded meanwhile; resuming then just goes on with it.
    auto it = std::find(_sessions.begin(), _sessions.end(), _session);
    if (it != _sessions.end()) _sessions.erase(it);
    save();
}

// No write is needed: currentSnapshot() skips a game until it has an answered event.
void DataManager::startGame(const std::string& gameCode, const std::string& ear) {
    requireSession("Unable to start game because session not started.").startGame(gameCode, ear);
}

void DataManager::stopGame(const std::string& ear) {
    requireSession("Unable to stop game because session not started.").stopGame(ear);
    changed();
}

void DataManager::pauseGame(const std::string& ear) {
    requireSession("Unable to pause game because session not started.").pauseGame(ear);
    changed();
}

void DataManager::resumeGame(const std::string& ear) {
    requireSession("Unable to resume game because session not started.").resumeGame(ear);
    changed();
}

void DataManager::cancelGame(const std::string& ear) {
    requireSession("Unable to cancel game because session not started.").cancelGame(ear);
    changed();
}

// Not written yet, because Game keeps an unanswered presentation apart from its events and exports
// only the events. The matching respond() writes both at once.
void DataManager::present(const std::string& ear, const std::string& value, double metric) {
    requireSession("Unable to present because session not started.").present(ear, value, metric);
}

void DataManager::respond(const std::string& ear, const std::string& value, bool result) {
    requireSession("Unable to respond because session not started.").respond(ear, value, result);
    changed();
}

void DataManager::hear(const std::string& ear, const Heard& heard) {
    requireSession("Unable to set what was heard because session not started.").hear(ear, heard);
}

// Drops only the unanswered presentation, which was never stored, so there is nothing to write.
void DataManager::cancel(const std::string& ear) {
    requireSession("Unable to cancel because session not started.").cancel(ear);
}

void DataManager::score(const std::string& ear, double value) {
    requireSession("Unable to set score because session not started.").score(ear, value);
    changed();
}

void DataManager::together(const std::function<void()>& changes) {
    struct Hold {
        DataManager& log;
        explicit Hold(DataManager& l) : log(l) { ++log._holding; }
        ~Hold() {
            // Nested calls write once, at the outermost end: going from 2 to 1 returns before
            // _held is touched, going from 1 to 0 clears it and calls changed(), which by then
            // sees no hold and writes. Being a destructor, this also runs when `changes` throws.
            if (--log._holding > 0 || !std::exchange(log._held, false)) return;
            log.changed();
        }
    } hold(*this);
    if (changes) changes();
}

// Empties the queue only; the current session stays and is written again by save().
void DataManager::clearSessions() {
    _sessions.clear();
    save();
}

void DataManager::sendDataToServer(const SuccessCallback& successCallback, bool ignorePopup) {
    std::vector<std::shared_ptr<Session>> chosen;
    if (!_sessions.empty())
        chosen = _sessions;
    else if (_session)
        chosen.push_back(_session);
    // Filtered before the requests are made, so the indexes used for the older interface below
    // refer to this reduced list.
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [](const auto& s) { return !hasContent(*s); }),
                 chosen.end());
    if (chosen.empty()) {
        // Nothing to send is nothing left to wait for.
        rt::Trace::write("DataManager::sendDataToServer: nothing to send");
        successCallback();
        return;
    }

    Upload upload;
    // Kept with the upload, so that its later requests and the reading of its answers follow one
    // interface even if the setting changes meanwhile.
    upload.newApi = ServerConnection::usingNewApi;
    upload.callback = successCallback;
    upload.showedPopup = !ignorePopup && !ShellState::current().sessionHasFinished;
    if (upload.newApi) {
        // One request per session, oldest first, each built when it goes.
        for (const auto& s : chosen) {
            Part part;
            part.jsonSession = s;
            upload.parts.push_back(std::move(part));
        }
    } else {
        // These bodies are all built now, and the XML form is taken at the same moment, so
        // accept() can tell whether a session has changed since. `completes` holds positions in
        // `chosen`.
        for (auto& request : LogUploadPlan::oldRequests(chosen, MAX_OLD_REQUEST_BYTES)) {
            Part part;
            part.body = std::move(request.body);
            for (const std::size_t i : request.completes)
                part.completes.emplace_back(chosen[i], chosen[i]->exportToXML());
            upload.parts.push_back(std::move(part));
        }
    }
    rt::Trace::write("DataManager::sendDataToServer: " + std::to_string(chosen.size()) + " sessions in " +
                     std::to_string(upload.parts.size()) + " requests" + (upload.newApi ? " (new API)" : ""));
    if (upload.showedPopup) ShellScreens::current().showLoading(popupText("loading"));
    // Ids are counted up and not reused, so a late answer cannot be taken for one to a newer
    // upload.
    const std::uint64_t id = _nextUpload++;
    _uploads.emplace(id, std::move(upload));
    sendNext(id);
}

void DataManager::sendNext(std::uint64_t id) {
    auto it = _uploads.find(id);
    if (it == _uploads.end()) return;
    Upload& upload = it->second;
    if (upload.next == upload.parts.size()) {
        // What is still needed is copied out and the upload erased before the callback runs, so
        // the callback finds it finished and may start another.
        const SuccessCallback callback = upload.callback;
        const bool hide = upload.showedPopup;
        _uploads.erase(it);
        if (hide) ShellScreens::current().hidePopup();
        callback();
        return;
    }
    Part& part = upload.parts[upload.next];
    std::weak_ptr<bool> alive = _alive;
    // Bound to the id rather than to the Upload, whose map entry may be gone when the answer
    // comes; onAnswer() looks it up again.
    auto done = [this, id, alive](const rt::HttpClient::Response& r) {
        if (!alive.expired()) onAnswer(id, r);
    };
    if (upload.newApi) {
        // Body, XML form and event counts are taken together, just before sending, so all three
        // describe the same state. Events logged while earlier requests were under way are thus
        // included.
        const Session& s = *part.jsonSession;
        part.body = s.exportToJson().dump();
        part.completes.assign(1, {part.jsonSession, s.exportToXML()});
        part.marks.clear();
        for (const auto& game : s.exportedGames()) part.marks.emplace_back(game, game->events.size());
        upload.request = _client.postJson(newLogEndpoint(), part.body, done);
    } else {
        upload.request = _client.post(oldLogEndpoint(), FORM_TYPE, part.body, done);
    }
}

bool DataManager::accepted(const Upload& upload, const rt::HttpClient::Response& response) const {
    if (upload.newApi) {
        const rt::Json::Parsed parsed = rt::Json::parse(response.body, 1 << 16);
        // Only a boolean true counts; a missing field, another type or an unreadable body is a
        // refusal. The HTTP status is traced but does not decide.
        const rt::Value success = parsed.ok() ? parsed.value.get("success") : rt::Value();
        if (success.isBool() && success.boolean()) return true;
        rt::Trace::write("DataManager: the log upload was not accepted (HTTP " + std::to_string(response.status) + ")");
        return false;
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(response.body.data(), response.body.size());
    if (!parsed) {
        rt::Trace::write(std::string("An error occured trying to decode the XML response from the server (") +
                         parsed.description() + "). Please check on the server if the data has been received.");
        return false;
    }
    // A missing element reads as empty text in pugixml and so counts as a refusal. Whitespace is
    // removed first: " 1\n" becomes "1" and is accepted.
    std::string success = document.document_element().child("data").child("success").text().get();
    success.erase(std::remove_if(success.begin(), success.end(),
                                 [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                  success.end());
    if (success == "1") return true;
    rt::Trace::write("An error occured on the server (success=0). The data has not been sent.");
    return false;
}

void DataManager::accept(Part& part) {
    // With 5 events sent and 7 logged by now, the first 5 are marked and the other 2 go next time.
    // Marking before the comparison below is harmless, as the events' XML does not contain the
    // mark.
    for (const auto& [game, count] : part.marks)
        for (std::size_t i = 0; i < count && i < game->events.size(); ++i) game->events[i].markDataAsSent();
    for (const auto& [session, xml] : part.completes) {
        if (session->exportToXML() != xml) continue;  // grew while in flight: it goes again
        _sessions.erase(std::remove(_sessions.begin(), _sessions.end(), session), _sessions.end());
    }
}

void DataManager::onAnswer(std::uint64_t id, const rt::HttpClient::Response& response) {
    auto it = _uploads.find(id);
    if (it == _uploads.end()) return;
    Upload& upload = it->second;
    upload.request = 0;
    if (!response.completed()) {
        rt::Trace::write("DataManager: the log upload failed: " + response.error);
        fail(id, false);
        return;
    }
    if (!accepted(upload, response)) {
        // fail() erases the upload, so `upload` must not be used after it.
        fail(id, true);
        return;
    }
    // Progress is saved after each accepted request. If the second of three fails, what the first
    // completed has already left the queue and is not sent again.
    accept(upload.parts[upload.next]);
    ++upload.next;
    save();
    sendNext(id);
}

// What was not accepted stays where it is for the next upload. An upload that showed the
// loading popup always ends in the popup with retry, so the player is never left waiting.
void DataManager::fail(std::uint64_t id, bool refused) {
    auto it = _uploads.find(id);
    if (it == _uploads.end()) return;
    // A refusal by the older interface shows the popup even for an upload that ran without one; a
    // failed connection does not.
    const bool popup = it->second.showedPopup || (refused && !it->second.newApi);
    // The retry goes on as this upload would have, whatever uploads came since.
    SuccessCallback callback = it->second.callback;
    _uploads.erase(it);
    if (!popup) return;
    std::weak_ptr<bool> alive = _alive;
    ShellScreens::current().showOkOnly(popupText("checkinternet"), [this, alive, callback] {
        if (alive.expired()) return;
        _retryCallback = callback;
        // The popup hides itself after this; the retry's own popup comes on the next frame.
        fw::Engine::removeNextFrameCallback(_retryCall);
        // Removed and added again, so confirming two popups before the next frame leads to one
        // retry.
        fw::Engine::addNextFrameCallback(_retryCall);
    });
}

// Chooses the sessions afresh from the queue as it is now, and empties the kept callback as it
// takes it.
void DataManager::retry(const rt::Value&) { sendDataToServer(std::exchange(_retryCallback, {}), false); }

}  // namespace platform
