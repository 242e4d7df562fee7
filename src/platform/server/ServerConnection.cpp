/*
 * Carries one exchange with the game service, over either the older remoting endpoint or the newer
 * HTTP one. A public call first claims the object through begin(), then sends with a callback that
 * holds a shared pointer to the exchange, so it outlives its caller until the answer comes.
 * Answers are parsed into a ServerResponse and leave through succeed() or fail(), which end the
 * exchange before calling back. An ended exchange can't be used again, so each further call needs
 * a new object. The choice of endpoint, usingNewApi, is shared between exchanges and is switched
 * by apiCheck().
 */
#include "platform/server/ServerConnection.h"

#include <cmath>
#include <limits>

#include "runtime/core/Int32.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/net/Json.h"

namespace platform {

namespace {

// A member's text form; absent or null gives none. Lists and records are no texts here:
// their text form could be made huge out of a small answer (shared references).
std::optional<std::string> textField(const rt::Value& v) {
    if (v.isNullish() || v.isList() || v.isRecord()) return std::nullopt;
    return v.toText();
}

// Truncated toward zero; NaN gives 0 and values past the 32-bit range stop at its ends.
std::int32_t int32Field(const rt::Value& v) { return rt::clampInt32(v.toNumber()); }

// Cuts long text for the trace: 5000 bytes appear as the first 200 followed by "... (5000 bytes)".
std::string shown(const std::optional<std::string>& text) {
    if (!text) return "none";
    constexpr std::size_t LIMIT = 200;
    if (text->size() <= LIMIT) return *text;
    return text->substr(0, LIMIT) + "... (" + std::to_string(text->size()) + " bytes)";
}

// A child's name or date of birth as the trace shows it: only whether it came, and its size.
std::string withheld(const std::optional<std::string>& text) {
    // An absent value and an empty one stay distinct in the trace: "none" against "(0 bytes)".
    if (!text) return "none";
    return "(" + std::to_string(text->size()) + " bytes)";
}

std::string numberText(double n) { return rt::Value(n).toText(); }

}  // namespace

std::shared_ptr<ServerConnection> ServerConnection::create(SuccessCallback successCallback, ErrorCallback errorCallback,
                                                           rt::HttpClient& client) {
    // The calls use shared_from_this(), which works only on an object already owned by a
    // shared_ptr, so exchanges are made here and not on the stack.
    return std::make_shared<ServerConnection>(Key{}, std::move(successCallback), std::move(errorCallback), client);
}

ServerConnection::ServerConnection(Key, SuccessCallback successCallback, ErrorCallback errorCallback,
                                   rt::HttpClient& client)
    : _client(client),
      _connection(std::make_unique<rt::NetConnection>(client)),
      _successCallback(std::move(successCallback)),
      _errorCallback(std::move(errorCallback)) {
    _connection->connect(oldEndpoint());
}

ServerConnection::~ServerConnection() {
    if (_request) _client.cancel(*_request);
}

std::string ServerConnection::baseUrl() {
    // Trailing slashes are dropped because the callers append paths that begin with one: "base//"
    // becomes "base", and the new root "base/api".
    std::string url = rt::Settings::current().serviceUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string ServerConnection::oldEndpoint() { return baseUrl() + "/api/index.php"; }

std::string ServerConnection::newRoot() { return baseUrl() + "/api"; }

bool ServerConnection::begin(const char* operation) {
    // This test has to come first: end() also clears _busy, so testing _busy alone would let a
    // finished exchange start again.
    if (_ended) {
        rt::Trace::write(std::string("ServerConnection::") + operation + ": the exchange has already ended");
        _errorCallback();  // dropped when the exchange ended, so this reports nothing more
        return false;
    }
    // A second call is refused without running a callback, and the one under way goes on
    // undisturbed.
    if (_busy) {
        rt::Trace::write(std::string("ServerConnection::") + operation + ": the exchange already has a call");
        return false;
    }
    _busy = true;
    return true;
}

void ServerConnection::apiCheck() {
    if (!begin("apiCheck")) return;
    auto self = shared_from_this();
    _request = _client.get(oldEndpoint() + "/" + SERVICE + "apiCheck", [self](const rt::HttpClient::Response& r) {
        // The request is over, so its id is forgotten before end(), which would otherwise cancel
        // it.
        self->_request.reset();
        if (r.completed()) {
            // Only these two statuses switch to the new API. Any other status, or a request that
            // never completed, leaves the flag as it was; nothing here sets it back.
            if (r.status == 404 || r.status == 503) usingNewApi = true;
            rt::Trace::write("ServerConnection::apiCheck status " + std::to_string(r.status));
            rt::Trace::write(std::string("Now using new API? ") + (usingNewApi ? "true" : "false"));
        } else {
            rt::Trace::write("ServerConnection::apiCheck failed: " + r.error);
        }
        // A check ends without running either callback; its result is the flag alone. This object
        // is then spent, and sendCode() needs another one.
        self->end();
    });
}

void ServerConnection::sendCode(const std::string& code, const std::string& applicationCode) {
    if (!begin("sendCode")) return;
    rt::Trace::write("ServerConnection::sendCode " + rt::Trace::maskCode(code) + (usingNewApi ? " (new API)" : ""));
    auto self = shared_from_this();
    if (usingNewApi) {
        _request =
            _client.postForm(newRoot() + "/game/authenticate", {{"code", code}, {"applicationCode", applicationCode}},
                             [self](const rt::HttpClient::Response& r) { self->onNewAnswer(r); });
    } else {
        _connection->call(std::string(SERVICE) + SEND_CODE, {code, applicationCode},
                          [self](const rt::NetConnection::Reply& r) { self->onRemoting(r); });
    }
}

void ServerConnection::sendData(const std::string& code, const ServerProgressData& progressData,
                                const std::string& status) {
    if (!begin("sendData")) return;
    rt::Trace::write("ServerConnection::sendData " + rt::Trace::maskCode(code) + " level " +
                     std::to_string(progressData.level) + " score " + numberText(progressData.score) +
                     (usingNewApi ? " (new API)" : ""));
    auto self = shared_from_this();
    if (usingNewApi) {
        // The new API gets null for an empty text, where the remoting call below passes the empty
        // string itself.
        auto orNull = [](const std::string& s) { return s.empty() ? rt::Value(nullptr) : rt::Value(s); };
        // Level and score travel as text here, so level 3 is sent as "3"; the remoting call sends
        // them as numbers.
        const rt::Value body = rt::Value::record({
            {"code", code},
            {"level", std::to_string(progressData.level)},
            {"score", numberText(progressData.score)},
            {"data", orNull(progressData.data)},
            {"achievements", orNull(progressData.achievements)},
            {"status", orNull(status)},
        });
        _request = _client.postJson(newRoot() + "/game/level/create", rt::Json::stringify(body),
                                    [self](const rt::HttpClient::Response& r) { self->onNewAnswer(r); });
    } else {
        // Remoting arguments are matched by position, not by name, so their order matters:
        // achievements come before data here, unlike in the record above.
        _connection->call(std::string(SERVICE) + SEND_DATA,
                          {code, rt::Value(progressData.level), rt::Value(progressData.score),
                           progressData.achievements, progressData.data, status},
                          [self](const rt::NetConnection::Reply& r) { self->onRemoting(r); });
    }
}

void ServerConnection::onRemoting(const rt::NetConnection::Reply& reply) {
    switch (reply.outcome) {
        // A result that can't be parsed still goes to the success callback, as an empty optional,
        // so that callback has to test for it.
        case rt::NetConnection::Outcome::Result: succeed(parse(reply.value, false)); break;
        case rt::NetConnection::Outcome::Fault: fail("status notice: " + reply.error); break;
        case rt::NetConnection::Outcome::Failure: fail(reply.error); break;
    }
}

// An error status with a readable answer is an answer (a refusal with the service's
// message); without one it is a failure.
void ServerConnection::onNewAnswer(const rt::HttpClient::Response& response) {
    _request.reset();
    if (!response.completed()) {
        fail(response.error);
        return;
    }
    std::optional<ServerResponse> parsed = parseJson(response.body);
    // A 403 with a readable record reaches the success callback, and a 500 with an HTML page
    // becomes a failure. A 200 with that same page is still a success, but with an empty response.
    if (response.status >= 400 && !parsed) {
        fail("HTTP status " + std::to_string(response.status));
        return;
    }
    succeed(parsed);
}

void ServerConnection::succeed(const std::optional<ServerResponse>& response) {
    // Copied because end() clears the member. Ending first also means that the callback finds the
    // exchange finished, and a close() made from inside it returns at once.
    const SuccessCallback callback = _successCallback;
    end();
    callback(response);
}

void ServerConnection::fail(const std::string& why) {
    // The reason goes to the trace only; the error callback takes no argument.
    rt::Trace::write("ServerConnection: the exchange failed: " + why);
    const ErrorCallback callback = _errorCallback;
    end();
    callback();
}

void ServerConnection::close() {
    if (_ended) return;
    // Cancelling drops the request's hold on this exchange.
    auto keep = shared_from_this();
    // The callbacks are dropped without being run, so whoever closes an exchange hears nothing
    // more from it.
    end();
}

void ServerConnection::end() {
    // Set before anything is cancelled or closed, so that a close() arriving meanwhile does
    // nothing.
    _ended = true;
    _busy = false;
    // Dropping the callbacks also lets go of whatever they captured.
    _successCallback = nullptr;
    _errorCallback = nullptr;
    if (_request) {
        // The member is emptied before the cancel, so the id is no longer recorded here while the
        // client works on it.
        const auto id = *_request;
        _request.reset();
        _client.cancel(id);
    }
    if (_connection) {
        _connection->close();
        _connection.reset();
    }
}

std::optional<ServerResponse> ServerConnection::parseJson(std::string_view body) {
    // An answer has a dozen members; far more is no answer.
    const rt::Json::Parsed parsed = rt::Json::parse(body, 1 << 16);
    if (!parsed.ok()) {
        rt::Trace::write("ServerConnection::parse: the answer is not JSON (" + parsed.error.substr(0, 200) + ")");
        return std::nullopt;
    }
    return parse(parsed.value, true);
}

std::optional<ServerResponse> ServerConnection::parse(const rt::Value& answer, bool newApi) {
    // Valid JSON is not enough: a list or a bare number is turned away here too.
    if (!answer.isRecord()) {
        rt::Trace::write("ServerConnection::parse: the answer is no record");
        return std::nullopt;
    }
    ServerResponse r;
    r.code = textField(answer.get("code"));
    r.success = textField(answer.get("success"));
    r.errorMessage = textField(answer.get("errorMessage"));
    r.playerName = textField(answer.get("playerName"));
    // The two APIs spell this member differently, which is the only use of newApi.
    r.playerDOB = textField(answer.get(newApi ? "playerDob" : "playerDOB"));
    r.playerAgeDays = int32Field(answer.get("playerAgeDays"));
    // Leap days are ignored and the fraction is kept: 730 days give 2, and 400 days about 1.096.
    r.playerAgeYears = r.playerAgeDays / 365.0;
    r.level = int32Field(answer.get("level"));
    // Kept as a double, without the truncation and 32-bit limits applied to the level.
    r.score = answer.get("score").toNumber();
    r.achievements = textField(answer.get("achievements"));
    r.data = textField(answer.get("data"));

    rt::Trace::write("ServerConnection::parse");
    // The code is masked, and the child's name and date of birth appear only as sizes, so a new
    // personal member needs the same care before it is traced.
    rt::Trace::write("code: " + (r.code ? rt::Trace::maskCode(*r.code) : std::string("none")));
    rt::Trace::write("success: " + shown(r.success));
    rt::Trace::write("errorMessage: " + shown(r.errorMessage));
    rt::Trace::write("playerName: " + withheld(r.playerName));
    rt::Trace::write("playerDOB: " + withheld(r.playerDOB));
    rt::Trace::write("playerAgeDays: " + std::to_string(r.playerAgeDays));
    rt::Trace::write("playerAgeYears: " + numberText(r.playerAgeYears));
    rt::Trace::write("level: " + std::to_string(r.level));
    rt::Trace::write("score: " + numberText(r.score));
    rt::Trace::write("achievements: " + shown(r.achievements));
    rt::Trace::write("data: " + shown(r.data));
    return r;
}

}  // namespace platform
