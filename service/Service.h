#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "service/Protocol.h"
#include "service/Remoting.h"
#include "service/Store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace service {

class AllowedHosts;
class Clinic;
class ConnectionGate;

struct ServiceOptions {
    std::string bind = "127.0.0.1";
    int port = 8765;  // 0 takes any free port
    bool newApi = false;
    int threads = 64;  // each keep-alive client holds one while connected
    int connectionsPerAddress = 48;
    // Names the service is reached by besides the loopback ones and `bind`.
    std::vector<std::string> publicHosts;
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

    Service(Store& store, ServiceOptions options);
    ~Service();

    // Binds the socket; the port bound, or -1 when it cannot.
    int bind();
    // Serves until stop(); call after bind(). Returns within a moment of stop() whatever the
    // clients do, every answer given by then stored.
    void run();
    // Safe from any thread.
    void stop();

private:
    void routes();
    using BodyHandler = void (Service::*)(const httplib::Request&, const std::string&, httplib::Response&);
    void post(const char* path, BodyHandler handler);
    void apiCheck(const httplib::Request& req, httplib::Response& res);
    void gateway(const httplib::Request& req, const std::string& body, httplib::Response& res);
    void oldLog(const httplib::Request& req, const std::string& body, httplib::Response& res);
    void authenticate(const httplib::Request& req, const std::string& body, httplib::Response& res);
    void newProgress(const httplib::Request& req, const std::string& body, httplib::Response& res);
    void newLog(const httplib::Request& req, const std::string& body, httplib::Response& res);

    Store& _store;
    ServiceOptions _options;
    Protocol _protocol;
    Remoting _remoting;
    std::unique_ptr<AllowedHosts> _hosts;
    std::unique_ptr<Clinic> _clinic;
    std::unique_ptr<httplib::Server> _server;
    std::unique_ptr<ConnectionGate> _gate;
    std::atomic<int> _listenSocket{-1};
};

}  // namespace service
