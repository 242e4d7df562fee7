#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service/Protocol.h"
#include "service/Remoting.h"
#include "service/Store.h"

namespace service {

class AllowedHosts;
class Clinic;
class HttpCore;
class ServiceMetrics;
struct WebReply;
struct WebRequest;

struct ServiceOptions {
    std::string bind = "127.0.0.1";
    int port = 8765;  // 0 takes any free port
    bool newApi = false;
    int threads = 0;  // for the routes' work; 0: one per core
    int connectionsPerAddress = 48;
    // Names the service is reached by besides the loopback ones and `bind`.
    std::vector<std::string> publicHosts;
    // A trace line for every request answered.
    bool accessLog = false;
    // The client addresses /metrics answers; none: the loopback ones.
    std::vector<std::string> metricsAllow;
    // PEM files: with both, the service speaks TLS only.
    std::string tlsCert, tlsKey;
};

// The HTTP side: both generations' routes over one store.
class Service {
public:
    static constexpr std::size_t MAX_BODY = 1 << 20;
    static constexpr int LISTEN_BACKLOG = 512;

    // Older generation.
    static constexpr const char* OLD_GATEWAY = "/api/index.php";
    static constexpr const char* OLD_API_CHECK = "/api/index.php/ZorevodazAvurOvazadu/apiCheck";
    static constexpr const char* OLD_LOG = "/api.php";
    // Newer generation.
    static constexpr const char* NEW_AUTHENTICATE = "/api/game/authenticate";
    static constexpr const char* NEW_PROGRESS = "/api/game/level/create";
    static constexpr const char* NEW_LOG = "/api/game/log/create";
    // For whoever runs it.
    static constexpr const char* HEALTH = "/healthz";
    static constexpr const char* METRICS = "/metrics";

    Service(Store& store, ServiceOptions options);
    ~Service();

    // Binds the socket; the port bound, or -1 when it cannot.
    int bind();
    // Serves until stop(); call after bind(). Returns within a moment of stop() whatever the
    // clients do, every answer given by then stored.
    void run();
    // Safe from any thread.
    void stop();
    // Reads the TLS certificate and key again for the connections that come next; empty
    // when done (or without TLS), else why not. Safe from any thread.
    std::string reloadTls();

private:
    WebReply answer(WebRequest& req);
    WebReply route(WebRequest& req);
    void apiCheck(WebReply& res);
    void metrics(const WebRequest& req, WebReply& res);
    void gateway(const WebRequest& req, WebReply& res);
    void oldLog(const WebRequest& req, WebReply& res);
    void authenticate(const WebRequest& req, WebReply& res);
    void newProgress(const WebRequest& req, WebReply& res);
    void newLog(const WebRequest& req, WebReply& res);

    Store& _store;
    ServiceOptions _options;
    Protocol _protocol;
    Remoting _remoting;
    std::unique_ptr<AllowedHosts> _hosts;
    std::unique_ptr<Clinic> _clinic;
    std::unique_ptr<ServiceMetrics> _metrics;
    std::unique_ptr<HttpCore> _core;
};

}  // namespace service
