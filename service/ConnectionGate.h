#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service {

// Accepts connections and decides who may hold a worker and for how long: a cap per client
// address, one worker kept for newcomers, a deadline on reading each request, and a stop
// that does not wait on what clients do. The HTTP work on a connection is serve's.
class ConnectionGate {
public:
    struct Limits {
        int workers = 64;
        int perAddress = 48;
        std::chrono::milliseconds requestDeadline{10'000};  // headers and body
        std::chrono::milliseconds stopGrace{1'200};         // for answers already under way
    };
    // Processes one accepted socket until the connection ends, and closes it.
    using Serve = std::function<void(int socket)>;

    ConnectionGate(Limits limits, Serve serve);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // Accepts on the listening socket until stop(), then ends every connection and
    // returns once the workers are done; the socket is closed.
    void run(int listenSocket);
    // Safe from any thread.
    void stop();

    // Called on a worker about the connection it serves: the request is read whole (its
    // deadline no longer applies), and its answer is out (the next request's time starts).
    static void requestRead();
    static void requestAnswered();

    struct Connection;

private:
    void work();
    void admit(int socket);
    void enforce(std::chrono::steady_clock::time_point now);
    void release(Connection& connection);
    void drain();

    const Limits _limits;
    const Serve _serve;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::shared_ptr<Connection>> _waiting;
    std::vector<std::shared_ptr<Connection>> _open;  // waiting or served
    std::map<std::string, int> _perAddress;
    std::vector<std::thread> _workers;
    bool _stopping = false;
    int _wake[2] = {-1, -1};  // a pipe: stop() wakes the accepting loop
};

}  // namespace service
