/*
 * Answers the HTTP requests of both game generations, the clinic pages, the health check and the
 * metrics. HttpCore does the listening and calls back through the handlers set in the constructor:
 * a check of the host name, answer() for the request itself, a refusal text, and a note of the
 * finished reply. answer() wraps route(), which picks a handler by method and path; the handlers
 * read the body and pass the work to Protocol, Remoting, Clinic or the Store. Errors left without
 * a body, and exceptions, are put into words in one place, describeFailure(). bind() sets up TLS
 * before it opens the port.
 */
#include "service/Service.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "runtime/core/Trace.h"
#include "service/AllowedHosts.h"
#include "service/Clinic.h"
#include "service/FormBody.h"
#include "service/HttpCore.h"
#include "service/JsonBody.h"
#include "service/LogJsonReader.h"
#include "service/LogXmlReader.h"
#include "service/MediaType.h"
#include "service/ServiceMetrics.h"
#include "service/TextNumber.h"

namespace service {

namespace {

using nlohmann::json;

const char* const JSON_TYPE = "application/json";
const char* const FORM_TYPE = "application/x-www-form-urlencoded";
const char* const XML_TYPE = "text/xml; charset=utf-8";

bool hasContentType(const WebRequest& req, std::string_view wanted) {
    return isMediaType(req.header("Content-Type"), wanted);
}

// dump() throws when a text is not valid UTF-8; inside a route, answer() catches that and replies
// 500.
void replyJson(WebReply& res, int status, const json& body) {
    res.status = status;
    res.content(body.dump(), JSON_TYPE);
}

void refuseJson(WebReply& res, int status, const std::string& message) {
    replyJson(res, status, json{{"success", false}, {"errorMessage", message}});
}

// The stored count is written on success alone, and a message only when there is one. Success with
// 3 events thus gives success 1 and stored 3, a refusal success 0 and its message.
void replyXml(WebReply& res, int status, bool success, std::size_t stored, std::string_view message) {
    // Only fixed texts and numbers go in, so nothing needs escaping.
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><data><success>";
    body += success ? "1" : "0";
    body += "</success>";
    if (success) body += "<stored>" + std::to_string(stored) + "</stored>";
    if (!message.empty()) body += "<message>" + std::string(message) + "</message>";
    body += "</data></response>";
    res.status = status;
    res.content(body, XML_TYPE);
}

// A member of the newer progress body that holds a number, as text or as a number.
std::optional<double> numberMember(const json& body, const char* name) {
    // An absent member, one of another type and a text that is no number all come back empty, and
    // newProgress() refuses them alike. The range is not checked here; that is left to
    // Protocol::progress().
    const auto it = body.find(name);
    if (it == body.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return parseDecimal(it->get_ref<const std::string&>());
    return std::nullopt;
}

// A free text member: text, null or absent (both empty); anything else is refused.
bool textMember(const json& body, const char* name, std::string& out) {
    const auto it = body.find(name);
    // Cleared before the checks, so that null, absent and refused members all leave an empty text
    // behind.
    out.clear();
    if (it == body.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// A path for the trace: one of ours, or nothing of what the client wrote, which could hold
// a code or a name.
std::string knownPath(const std::string& path) {
    if (auto clinic = Clinic::tracePath(path)) return *clinic;
    for (const char* known : {Service::OLD_API_CHECK, Service::OLD_GATEWAY, Service::OLD_LOG, Service::NEW_AUTHENTICATE,
                              Service::NEW_PROGRESS, Service::NEW_LOG, Service::HEALTH, Service::METRICS})
        if (path == known) return path;
    // Must not begin with a slash: routeLabel() tells known paths from unknown ones by that first
    // character.
    return "(another path)";
}

// A prefix test, so an unknown path below /api/game/ also gets its 404 as JSON.
bool isJsonRoute(const std::string& path) { return path.rfind("/api/game/", 0) == 0; }

// Error answers the routes did not write themselves (no route, an oversized body, a
// failure) still speak the format the route's client reads.
void describeFailure(const WebRequest& req, WebReply& res) {
    // A reply that already has a body keeps it. A route can therefore set just an error status and
    // leave the wording to this function.
    if (res.status < 400 || !res.body.empty()) return;
    const int status = res.status;
    const std::string message = status == 413   ? "The request is too large."
                                : status >= 500 ? "The service could not complete the request."
                                                : "No such request.";
    if (isJsonRoute(req.path))
        refuseJson(res, status, message);
    else if (req.path == Service::OLD_LOG)
        replyXml(res, status, false, 0, message);
    else
        res.content(message + "\n", "text/plain");
}

// The slash in the second test matters: /clinic/x belongs to the clinic, /clinics does not.
bool isClinicPath(const std::string& path) { return path == "/clinic" || path.rfind("/clinic/", 0) == 0; }

// A route's name for the counts: few and fixed, so that clients cannot grow the table.
std::string routeLabel(const std::string& path) {
    // Tested before knownPath(), which may return a separate path for each clinic page; here they
    // share one label.
    if (isClinicPath(path)) return "/clinic";
    const std::string known = knownPath(path);
    return known.front() == '/' ? known : "other";
}

bool isLoopbackAddress(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

}  // namespace

// The options are moved into _options first, so the later initialisers and the body read _options
// and not the emptied parameter. The handlers capture this, which ties them to this object's
// address, and _core is made last because they use the other members.
Service::Service(Store& store, ServiceOptions options)
    : _store(store),
      _options(std::move(options)),
      _protocol(store),
      _remoting(_protocol),
      _hosts(std::make_unique<AllowedHosts>(_options.bind, _options.publicHosts)),
      _clinic(std::make_unique<Clinic>(store)),
      _metrics(std::make_unique<ServiceMetrics>()) {
    HttpCore::Limits limits;
    // A setting of 0 or less becomes 1; otherwise no client could connect at all.
    limits.perAddress = std::max(1, _options.connectionsPerAddress);
    limits.maxBody = MAX_BODY;
    limits.workers = _options.threads;
    limits.backlog = LISTEN_BACKLOG;
    HttpCore::Handlers handlers;
    // An empty result lets the request pass; a reply ends it here. The status 421 is HTTP's own
    // for a request sent to a server that does not serve that host.
    handlers.screen = [this](const WebRequest& req) -> std::optional<WebReply> {
        // The API check answers whoever asks: the game picks its protocol by it.
        if (req.path == OLD_API_CHECK || _hosts->allows(req.header("Host"))) return std::nullopt;
        WebReply res;
        res.status = 421;
        res.content("This service does not answer for that host name.\n", "text/plain");
        return res;
    };
    handlers.answer = [this](WebRequest& req) { return answer(req); };
    // For requests HttpCore turns away itself, such as an oversized body. Going through
    // describeFailure() gives them the same format as a failure inside a route.
    handlers.refuse = [](const WebRequest& req, int status) {
        WebReply res;
        res.status = status;
        describeFailure(req, res);
        return res;
    };
    // The counts are kept for each reply, the trace line only with accessLog on. Both take the
    // path through a function that replaces unknown ones.
    handlers.answered = [this](const WebRequest& req, const WebReply& res, std::chrono::nanoseconds took) {
        _metrics->request(routeLabel(req.path), res.status, took);
        if (_options.accessLog)
            rt::Trace::write("Service: " + req.method + " " + knownPath(req.path) + " " + std::to_string(res.status));
    };
    _core = std::make_unique<HttpCore>(limits, std::move(handlers));
}

// Defined here because the unique_ptr members need their types complete in order to delete them.
Service::~Service() = default;

// Runs one request from start to end: settles the scheme header, calls the route, turns an
// exception into a 500 and words any error without a body. Without TLS of its own it leaves
// X-Forwarded-Proto as it came, since a front end may have set it.
WebReply Service::answer(WebRequest& req) {
    const bool tls = _core->tls();
    if (tls) {
        // The routes learn the scheme as from a TLS front end; the client's own word is not taken.
        std::erase_if(req.headers,
                      [](const auto& h) { return ::strcasecmp(h.first.c_str(), "X-Forwarded-Proto") == 0; });
        req.headers.emplace_back("X-Forwarded-Proto", "https");
    }
    WebReply res;
    try {
        res = route(req);
    } catch (const std::exception& e) {
        // Whatever a route lets escape (a database fault, a full disk) has rolled back its
        // transaction; the client hears a failure.
        rt::Trace::write("Service: " + req.method + " " + knownPath(req.path) + " failed: " + e.what());
        // The body stays empty on purpose: describeFailure() below then writes the message in the
        // route's format. The exception's own text goes to the trace, not to the client.
        res = WebReply{};
        res.status = 500;
    }
    describeFailure(req, res);
    // Sent only when this process does the TLS itself. The age is in seconds: 365 days of 86400
    // make 31536000.
    if (tls) res.set("Strict-Transport-Security", "max-age=31536000");
    return res;
}

// Paths outside the clinic must match exactly. A known path with the wrong method is answered like
// an unknown one, with 404.
WebReply Service::route(WebRequest& req) {
    WebReply res;
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (isClinicPath(req.path) && (get || req.method == "POST")) return _clinic->handle(req);
    if (get && req.path == OLD_API_CHECK) {
        apiCheck(res);
        return res;
    }
    if (get && req.path == HEALTH) {
        // The health check asks the database too, so a running process with a dead database
        // reports 503.
        const bool up = _store.answers();
        res.status = up ? 200 : 503;
        res.content(up ? "ok\n" : "The database does not answer.\n", "text/plain");
        return res;
    }
    if (get && req.path == METRICS) {
        metrics(req, res);
        return res;
    }
    if (req.method == "POST") {
        // No route takes a multipart body; the route refuses it by its type.
        if (isMediaType(req.header("Content-Type"), "multipart/form-data")) req.body.clear();
        using Route = void (Service::*)(const WebRequest&, WebReply&);
        // A new POST route needs a line here and one in knownPath(); without the second, its
        // requests are traced as another path and counted as other.
        static const std::pair<const char*, Route> posts[] = {
            {OLD_GATEWAY, &Service::gateway},
            {OLD_LOG, &Service::oldLog},
            {NEW_AUTHENTICATE, &Service::authenticate},
            {NEW_PROGRESS, &Service::newProgress},
            {NEW_LOG, &Service::newLog},
        };
        for (const auto& [path, handler] : posts) {
            if (req.path != path) continue;
            (this->*handler)(req, res);
            return res;
        }
    }
    res.status = 404;
    return res;
}

// Returns -1 when the certificate or key cannot be used, and does not go on to bind, so a faulty
// TLS setup never ends in plain HTTP on that port. An empty tlsCert means plain HTTP by choice.
int Service::bind() {
    if (!_options.tlsCert.empty()) {
        if (const std::string error = _core->useTls(_options.tlsCert, _options.tlsKey); !error.empty()) {
            rt::Trace::write("Service: the TLS certificate or key cannot be used: " + error);
            return -1;
        }
    }
    return _core->bind(_options.bind, _options.port);
}

std::string Service::reloadTls() { return _core->reloadTls(); }

void Service::run() { _core->run(); }

void Service::stop() { _core->stop(); }

// newApi changes this answer alone. The POST routes of both generations stay open whichever way it
// is set.
void Service::apiCheck(WebReply& res) {
    // The newer generation answers the older check with "not found", which is how a
    // client learns to switch.
    if (_options.newApi) {
        res.status = 404;
        res.content("The older interface is retired.\n", "text/plain");
    } else {
        res.status = 200;
        res.content("OK\n", "text/plain");
    }
}

void Service::metrics(const WebRequest& req, WebReply& res) {
    // An empty list means loopback only. A list that is not empty replaces that rule, so a local
    // reader must then be listed as well. Addresses are compared as whole texts, not as ranges.
    const auto& allowed = _options.metricsAllow;
    const bool may = allowed.empty() ? isLoopbackAddress(req.remoteAddress)
                                     : std::find(allowed.begin(), allowed.end(), req.remoteAddress) != allowed.end();
    // Elsewhere it is not there at all.
    if (!may) {
        // Left without a body, so the caller gets the same words as for a path that does not
        // exist.
        res.status = 404;
        return;
    }
    res.status = 200;
    res.content(_metrics->text(_core->counts().open, _core->counts().queued), "text/plain; version=0.0.4");
}

// A 400 means the packet as a whole could not be read. A single call that fails is reported as a
// fault inside the reply packet, which still goes out with 200.
void Service::gateway(const WebRequest& req, WebReply& res) {
    const Remoting::Reply reply = _remoting.handle(req.body);
    if (!reply.ok()) {
        rt::Trace::write("Service::gateway refused: " + reply.error);
        res.status = 400;
        res.content("The request is not an AMF0 remoting packet.\n", "text/plain");
        return;
    }
    res.status = 200;
    res.content(reply.body, "application/x-amf");
}

// Takes the older log as XML inside a form field. A wrong type, a missing field or an unreadable
// log gives 400; a log that reads well but names an unknown player gives 422.
void Service::oldLog(const WebRequest& req, WebReply& res) {
    const std::string& body = req.body;
    // The type is checked first, so a body of another type is not parsed at all and ends in the
    // same refusal as a broken form.
    const auto form = hasContentType(req, FORM_TYPE) ? parseFormBody(body) : std::nullopt;
    if (!form) return replyXml(res, 400, false, 0, "The request is not a form.");
    const auto action = form->find("action");
    const auto data = form->find("data");
    if (action == form->end() || action->second != "storedata" || data == form->end())
        return replyXml(res, 400, false, 0, "The form needs action storedata and data.");
    std::vector<LogSession> sessions;
    try {
        sessions = LogXmlReader::read(data->second);
    } catch (const LogFormatError& e) {
        rt::Trace::write(std::string("Service::oldLog refused: ") + e.what());
        return replyXml(res, 400, false, 0, "The log could not be read.");
    }
    // An empty result is the store's way of saying the player is unknown. A database fault arrives
    // as an exception instead and becomes a 500 in answer().
    const auto stored = _store.storeSessions(sessions);
    if (!stored) {
        rt::Trace::write("Service::oldLog refused: unknown player");
        return replyXml(res, 422, false, 0, "The log names an unknown player.");
    }
    _metrics->eventsStored(stored->eventsStored);
    replyXml(res, 200, true, stored->eventsStored, {});
}

// Only a form that cannot be read or lacks a field gives 400. What signIn() decides, a refused
// code included, goes out with 200 and is told apart by the JSON.
void Service::authenticate(const WebRequest& req, WebReply& res) {
    const std::string& body = req.body;
    const auto form = hasContentType(req, FORM_TYPE) ? parseFormBody(body) : std::nullopt;
    if (!form) return refuseJson(res, 400, Protocol::UNREADABLE);
    const auto code = form->find("code");
    const auto application = form->find("applicationCode");
    if (code == form->end() || application == form->end()) return refuseJson(res, 400, Protocol::UNREADABLE);
    replyJson(res, 200, _protocol.signIn(code->second, application->second).toJson());
}

void Service::newProgress(const WebRequest& req, WebReply& res) {
    const std::string& body = req.body;
    const auto parsed = hasContentType(req, JSON_TYPE) ? parseJsonBody(body) : std::nullopt;
    // The order counts: parsed is looked into only once it is known to hold a value, and the
    // members below are sought only in an object.
    if (!parsed || !parsed->is_object()) return refuseJson(res, 400, Protocol::UNREADABLE);
    const auto code = parsed->find("code");
    const auto level = numberMember(*parsed, "level");
    const auto score = numberMember(*parsed, "score");
    std::string achievements, data, status;
    // code is compared with end() before it is dereferenced. Level and score may come as numbers
    // or as texts, so 7 and "7" mean the same, while the code must be a text.
    if (code == parsed->end() || !code->is_string() || !level || !score ||
        !textMember(*parsed, "achievements", achievements) || !textMember(*parsed, "data", data) ||
        !textMember(*parsed, "status", status))
        return refuseJson(res, 400, Protocol::UNREADABLE);
    replyJson(
        res, 200,
        _protocol.progress(code->get_ref<const std::string&>(), *level, *score, achievements, data, status).toJson());
}

// Takes one session per upload, where the older log may bring several. The body's shape is left to
// LogJsonReader, whose LogFormatError becomes a 400.
void Service::newLog(const WebRequest& req, WebReply& res) {
    const std::string& body = req.body;
    const auto parsed = hasContentType(req, JSON_TYPE) ? parseJsonBody(body) : std::nullopt;
    if (!parsed) return refuseJson(res, 400, Protocol::UNREADABLE);
    LogSession session;
    try {
        session = LogJsonReader::read(*parsed);
    } catch (const LogFormatError& e) {
        rt::Trace::write(std::string("Service::newLog refused: ") + e.what());
        return refuseJson(res, 400, "The log could not be read.");
    }
    const auto stored = _store.storeSessions({session});
    if (!stored) {
        // The player's code is masked before it reaches the trace.
        rt::Trace::write("Service::newLog refused: unknown player " + rt::Trace::maskCode(session.code));
        return refuseJson(res, 422, "The log names an unknown player.");
    }
    _metrics->eventsStored(stored->eventsStored);
    // Received and stored are separate counts: with 40 events received and 35 stored, the client
    // is told both numbers, while the metrics above add just the 35.
    replyJson(
        res, 200,
        json{{"success", true}, {"receivedEvents", stored->eventsReceived}, {"storedEvents", stored->eventsStored}});
}

}  // namespace service
