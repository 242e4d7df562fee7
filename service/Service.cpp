#include "service/Service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "runtime/core/Trace.h"
#include "service/AllowedHosts.h"
#include "service/Clinic.h"
#include "service/ConnectionGate.h"
#include "service/FormBody.h"
#include "service/HttplibBridge.h"
#include "service/JsonBody.h"
#include "service/LogJsonReader.h"
#include "service/LogXmlReader.h"
#include "service/MediaType.h"
#include "service/TextNumber.h"

namespace service {

namespace {

using nlohmann::json;

const char* const JSON_TYPE = "application/json";
const char* const FORM_TYPE = "application/x-www-form-urlencoded";
const char* const XML_TYPE = "text/xml; charset=utf-8";

bool hasContentType(const httplib::Request& req, std::string_view wanted) {
    return isMediaType(req.get_header_value("Content-Type"), wanted);
}

void replyJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), JSON_TYPE);
}

void refuseJson(httplib::Response& res, int status, const std::string& message) {
    replyJson(res, status, json{{"success", false}, {"errorMessage", message}});
}

void replyXml(httplib::Response& res, int status, bool success, std::size_t stored, std::string_view message) {
    // Only fixed texts and numbers go in, so nothing needs escaping.
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><data><success>";
    body += success ? "1" : "0";
    body += "</success>";
    if (success) body += "<stored>" + std::to_string(stored) + "</stored>";
    if (!message.empty()) body += "<message>" + std::string(message) + "</message>";
    body += "</data></response>";
    res.status = status;
    res.set_content(body, XML_TYPE);
}

// A member of the newer progress body that holds a number, as text or as a number.
std::optional<double> numberMember(const json& body, const char* name) {
    const auto it = body.find(name);
    if (it == body.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return parseDecimal(it->get_ref<const std::string&>());
    return std::nullopt;
}

// A free text member: text, null or absent (both empty); anything else is refused.
bool textMember(const json& body, const char* name, std::string& out) {
    const auto it = body.find(name);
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
                              Service::NEW_PROGRESS, Service::NEW_LOG})
        if (path == known) return path;
    return "(another path)";
}

bool isJsonRoute(const std::string& path) { return path.rfind("/api/game/", 0) == 0; }

bool hasBody(const httplib::Request& req) {
    const std::string length = req.get_header_value("Content-Length");
    return (!length.empty() && length != "0") || req.has_header("Transfer-Encoding");
}

// The server's own accepting loop gives every connection a thread for as long as the client
// likes and waits for all of them when it stops; the gate accepts instead and hands each
// connection to the server's per-connection work, which the library keeps to itself. An
// explicit instantiation may name a private member; this one passes its address out.
using ProcessSocket = bool (httplib::Server::*)(socket_t);
struct ProcessSocketKey {
    friend ProcessSocket processSocket(ProcessSocketKey);
};
template <ProcessSocket Member>
struct ProcessSocketExport {
    friend ProcessSocket processSocket(ProcessSocketKey) { return Member; }
};
template struct ProcessSocketExport<&httplib::Server::process_and_close_socket>;

}  // namespace

Service::Service(Store& store, ServiceOptions options)
    : _store(store),
      _options(std::move(options)),
      _protocol(store),
      _remoting(_protocol),
      _hosts(std::make_unique<AllowedHosts>(_options.bind, _options.publicHosts)),
      _clinic(std::make_unique<Clinic>(store)),
      _server(std::make_unique<httplib::Server>()) {
    ConnectionGate::Limits limits;
    limits.workers = std::max(2, _options.threads);
    limits.perAddress = std::max(1, _options.connectionsPerAddress);
    httplib::Server* server = _server.get();
    _gate = std::make_unique<ConnectionGate>(
        limits, [server](int socket) { (server->*processSocket(ProcessSocketKey{}))(socket); });
    routes();
}

Service::~Service() = default;

void Service::routes() {
    httplib::Server& s = *_server;
    s.set_payload_max_length(MAX_BODY);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_keep_alive_timeout(5);
    s.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this each answer waits for a
    // delayed acknowledgement.
    s.set_tcp_nodelay(true);
    s.set_socket_options([this](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        _listenSocket = sock;
    });

    s.Get(OLD_API_CHECK, [this](const httplib::Request& q, httplib::Response& r) { apiCheck(q, r); });
    post(OLD_GATEWAY, &Service::gateway);
    post(OLD_LOG, &Service::oldLog);
    post(NEW_AUTHENTICATE, &Service::authenticate);
    post(NEW_PROGRESS, &Service::newProgress);
    post(NEW_LOG, &Service::newLog);
    const auto clinic = [this](const httplib::Request& q, httplib::Response& r) {
        HttplibBridge::answer(_clinic->handle(HttplibBridge::request(q)), r);
    };
    s.Get(R"(/clinic(/.*)?)", clinic);
    s.Post(R"(/clinic(/.*)?)", clinic);

    // Whatever a handler lets escape (a database fault, a full disk) has rolled back its
    // transaction; the client hears a failure.
    s.set_exception_handler([](const httplib::Request& req, httplib::Response& res, const std::exception_ptr& ep) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {}
        rt::Trace::write("Service: " + req.method + " " + knownPath(req.path) + " failed: " + what);
        res.body.clear();
        res.status = 500;
    });
    // Error answers the handlers did not write themselves (no route, oversized body, a
    // failure) still speak the format the route's client reads.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const int status = res.status;
        const std::string message = status == 413   ? "The request is too large."
                                    : status >= 500 ? "The service could not complete the request."
                                                    : "No such request.";
        if (isJsonRoute(req.path))
            refuseJson(res, status, message);
        else if (req.path == OLD_LOG)
            replyXml(res, status, false, 0, message);
        else
            res.set_content(message + "\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!hasBody(req)) ConnectionGate::requestRead();
        // The API check answers whoever asks: the game picks its protocol by it.
        if (req.path == OLD_API_CHECK || _hosts->allows(req.get_header_value("Host")))
            return httplib::Server::HandlerResponse::Unhandled;
        // A body left unread would be taken for the next request: the connection ends.
        ConnectionGate::requestRead();
        res.status = 421;
        res.set_header("Connection", "close");
        res.set_content("This service does not answer for that host name.\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        ConnectionGate::requestAnswered();
        rt::Trace::write("Service: " + req.method + " " + knownPath(req.path) + " " + std::to_string(res.status));
    });
}

// Bodies are read here rather than by the server, whose own reading refuses form bodies
// past a few kilobytes: the older log upload is a form that carries whole sessions.
void Service::post(const char* path, BodyHandler handler) {
    _server->Post(path, [this, handler](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
        std::string body;
        bool tooLarge = false;
        const httplib::ContentReceiver take = [&](const char* data, std::size_t length) {
            if (body.size() + length > MAX_BODY) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        };
        // No route takes a multipart body, and the server reads one only through a part
        // handler; it is read and dropped, and the route refuses it by its type.
        const bool multipart = req.is_multipart_form_data();
        const bool read =
            multipart ? reader([](const httplib::MultipartFormData&) { return true; }, take) : reader(take);
        ConnectionGate::requestRead();
        if (!read) {
            res.status = tooLarge || res.status == 413 ? 413 : 400;
            return;
        }
        if (multipart) body.clear();
        (this->*handler)(req, body, res);
    });
}

int Service::bind() {
    int port = -1;
    if (_options.port == 0)
        port = _server->bind_to_any_port(_options.bind);
    else if (_server->bind_to_port(_options.bind, _options.port))
        port = _options.port;
    // The server listens with a backlog of five; fifty clients arriving together would see
    // their connections dropped and retried a second later. Listening again widens it.
    if (port > 0 && _listenSocket >= 0) ::listen(_listenSocket, LISTEN_BACKLOG);
    return port;
}

void Service::run() {
    const int socket = _listenSocket.exchange(-1);
    if (socket >= 0) _gate->run(socket);
}

void Service::stop() { _gate->stop(); }

void Service::apiCheck(const httplib::Request&, httplib::Response& res) {
    // The newer generation answers the older check with "not found", which is how a
    // client learns to switch.
    if (_options.newApi) {
        res.status = 404;
        res.set_content("The older interface is retired.\n", "text/plain");
    } else {
        res.status = 200;
        res.set_content("OK\n", "text/plain");
    }
}

void Service::gateway(const httplib::Request&, const std::string& body, httplib::Response& res) {
    const Remoting::Reply reply = _remoting.handle(body);
    if (!reply.ok()) {
        rt::Trace::write("Service::gateway refused: " + reply.error);
        res.status = 400;
        res.set_content("The request is not an AMF0 remoting packet.\n", "text/plain");
        return;
    }
    res.status = 200;
    res.set_content(reply.body, "application/x-amf");
}

void Service::oldLog(const httplib::Request& req, const std::string& body, httplib::Response& res) {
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
    const auto stored = _store.storeSessions(sessions);
    if (!stored) {
        rt::Trace::write("Service::oldLog refused: unknown player");
        return replyXml(res, 422, false, 0, "The log names an unknown player.");
    }
    replyXml(res, 200, true, stored->eventsStored, {});
}

void Service::authenticate(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    const auto form = hasContentType(req, FORM_TYPE) ? parseFormBody(body) : std::nullopt;
    if (!form) return refuseJson(res, 400, Protocol::UNREADABLE);
    const auto code = form->find("code");
    const auto application = form->find("applicationCode");
    if (code == form->end() || application == form->end()) return refuseJson(res, 400, Protocol::UNREADABLE);
    replyJson(res, 200, _protocol.signIn(code->second, application->second).toJson());
}

void Service::newProgress(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    const auto parsed = hasContentType(req, JSON_TYPE) ? parseJsonBody(body) : std::nullopt;
    if (!parsed || !parsed->is_object()) return refuseJson(res, 400, Protocol::UNREADABLE);
    const auto code = parsed->find("code");
    const auto level = numberMember(*parsed, "level");
    const auto score = numberMember(*parsed, "score");
    std::string achievements, data, status;
    if (code == parsed->end() || !code->is_string() || !level || !score ||
        !textMember(*parsed, "achievements", achievements) || !textMember(*parsed, "data", data) ||
        !textMember(*parsed, "status", status))
        return refuseJson(res, 400, Protocol::UNREADABLE);
    replyJson(
        res, 200,
        _protocol.progress(code->get_ref<const std::string&>(), *level, *score, achievements, data, status).toJson());
}

void Service::newLog(const httplib::Request& req, const std::string& body, httplib::Response& res) {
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
        rt::Trace::write("Service::newLog refused: unknown player " + rt::Trace::maskCode(session.code));
        return refuseJson(res, 422, "The log names an unknown player.");
    }
    replyJson(
        res, 200,
        json{{"success", true}, {"receivedEvents", stored->eventsReceived}, {"storedEvents", stored->eventsStored}});
}

}  // namespace service
