#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frameworks/core/Callbacks.h"
#include "runtime/core/Function.h"
#include "runtime/core/Value.h"
#include "runtime/net/HttpClient.h"

namespace rt {
class SharedStorage;
}

namespace platform {

class Game;
class Session;
struct Heard;

// The training-log manager: the current log session, the finished sessions waiting for
// upload, and the upload in the older interface's XML form or the newer one's JSON form.
//
// The storage "quorralData" holds the waiting sessions, one entry per game (LogStore; the
// earlier single `sessions` entry is read and replaced at the next write); a second, small
// one holds the current session with its games in progress, so that every answer can be
// written at once without rewriting the whole queue. Each write is one transaction: a kill
// at any moment loses at most a presentation still waiting for its answer. The next start
// files a current session found there among the waiting ones (once, even when the kill
// came between the two writes of a stop).
//
// A session leaves the queue only when the service has accepted it as it stands now:
// events logged while its request was in flight keep it waiting (and, under the newer
// interface, unmarked) for the next upload.
class DataManager {
public:
    static constexpr const char* EAR_LEFT = "L";
    static constexpr const char* EAR_RIGHT = "R";
    static constexpr const char* EAR_MIXED = "M";
    static constexpr const char* EAR_BOTH = "B";
    static constexpr const char* GESTURE_TAP_LEFT = "TapL";
    static constexpr const char* GESTURE_TAP_RIGHT = "TapR";
    static constexpr const char* GESTURE_TAP_UP = "TapU";
    static constexpr const char* GESTURE_TAP_DOWN = "TapD";
    static constexpr const char* GESTURE_SWIPE_RIGHT = "SwipeR";
    static constexpr const char* GESTURE_SWIPE_LEFT = "SwipeL";
    static constexpr const char* GESTURE_SWIPE_UP = "SwipeU";
    static constexpr const char* GESTURE_SWIPE_DOWN = "SwipeD";

    static constexpr const char* STORAGE_NAME = "quorralData";
    static constexpr const char* KEY_SESSIONS = "sessions";
    static constexpr const char* CURRENT_STORAGE_NAME = "quorralCurrent";
    static constexpr const char* KEY_CURRENT = "session";
    // The service refuses bodies over 1 MB; older-interface requests stay under half of it.
    static constexpr std::size_t MAX_OLD_REQUEST_BYTES = 512 * 1024;

    using SuccessCallback = rt::Function<void()>;

    // Opens the storage and loads what it holds.
    explicit DataManager(rt::HttpClient& client = rt::HttpClient::shared());
    ~DataManager();
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    const std::vector<std::shared_ptr<Session>>& sessions() const { return _sessions; }
    const std::shared_ptr<Session>& session() const { return _session; }

    void load();
    // Writes the queue and the current session now; a failed write is only traced.
    void save();
    // Writes only the current session (after each answer, score and game change).
    void saveCurrent();

    void startSession(const std::string& code);
    void stopSession();
    void pauseSession();
    void resumeSession();

    void startGame(const std::string& gameCode, const std::string& ear);
    void stopGame(const std::string& ear);
    void pauseGame(const std::string& ear);
    void resumeGame(const std::string& ear);
    void cancelGame(const std::string& ear);
    void present(const std::string& ear, const std::string& value, double metric);
    void respond(const std::string& ear, const std::string& value, bool result);
    // What the ear heard of the presentation waiting for its response (written with it).
    void hear(const std::string& ear, const Heard& heard);
    void cancel(const std::string& ear);
    void score(const std::string& ear, double value);

    void clearSessions();

    // Runs `changes` (both ears' answers of a round) and writes what they changed once,
    // after the last of them, even when one fails: a kill between them keeps none of them.
    void together(const std::function<void()>& changes);

    // Sends the waiting sessions, or the current one when none waits.
    void sendDataToServer(const SuccessCallback& successCallback = {}, bool ignorePopup = false);

    static std::string oldLogEndpoint();
    static std::string newLogEndpoint();

    // Uploads started and not yet finished.
    std::size_t uploadsInFlight() const { return _uploads.size(); }

private:
    // What one request of an upload carries.
    struct Part {
        std::string body;  // built when sent, for the newer interface
        std::shared_ptr<Session> jsonSession;
        // Sessions whose last part this request carries, with their XML form when chosen:
        // they leave the queue only if still unchanged when the request is accepted.
        std::vector<std::pair<std::shared_ptr<Session>, std::string>> completes;
        // Newer interface: each game's event count when sent; those events get marked.
        std::vector<std::pair<std::shared_ptr<Game>, std::size_t>> marks;
    };
    struct Upload {
        bool newApi = false;
        bool showedPopup = false;
        SuccessCallback callback;
        std::vector<Part> parts;
        std::size_t next = 0;
        rt::HttpClient::RequestId request = 0;
    };

    Session& requireSession(const char* message) const;
    void sendNext(std::uint64_t id);
    void onAnswer(std::uint64_t id, const rt::HttpClient::Response& response);
    bool accepted(const Upload& upload, const rt::HttpClient::Response& response) const;
    void accept(Part& part);
    void fail(std::uint64_t id, bool refused);
    void retry(const rt::Value&);
    rt::Value currentSnapshot() const;
    bool isWaiting(const std::shared_ptr<Session>& session) const;
    void saveQueue();
    // Every change to the current session; the queue too while the session is in it.
    // Held back while `together` runs.
    void changed();

    rt::HttpClient& _client;
    std::shared_ptr<rt::SharedStorage> _savedData;
    std::shared_ptr<rt::SharedStorage> _savedCurrent;
    std::vector<std::shared_ptr<Session>> _sessions;
    std::shared_ptr<Session> _session;
    // The callback of the failed upload whose retry the popup scheduled.
    SuccessCallback _retryCallback;
    // The last write of the queue failed.
    bool _queueUnsaved = false;
    // Inside `together`: how deep, and whether anything waits to be written.
    int _holding = 0;
    bool _held = false;
    std::map<std::uint64_t, Upload> _uploads;
    std::uint64_t _nextUpload = 1;
    fw::ArgsCallback _retryCall;
    // Held only by the manager: what outlives it checks this before reaching it.
    std::shared_ptr<bool> _alive;
};

}  // namespace platform
