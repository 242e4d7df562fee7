/*
 * Accepts clients on a listening socket and passes them to a fixed set of worker threads, limiting
 * connections per address and the time a request may take to arrive. One thread runs the loop that
 * admits connections and enforces deadlines; a worker takes the next waiting connection, serves it
 * through the callback and releases it. The lists, counts and stop flag are shared under one
 * mutex, while the reading state is atomic because workers change it without that lock. When the
 * loop ends, drain waits for open connections before joining the workers.
 */
#include "service/ConnectionGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "runtime/core/Trace.h"

namespace service {

using Clock = std::chrono::steady_clock;

struct ConnectionGate::Connection {
    int socket = -1;  // ours: the worker serves a duplicate, so this number is never reused early
    std::string address;
    // Set at admission, so time spent queued for a worker counts towards the deadline, and so does
    // idle time after an answer.
    std::atomic<Clock::rep> since{0};  // when the request now being read began
    std::atomic<bool> reading{true};
    // Guarded by the gate's mutex. Once set it stays set, and the connection no longer counts as
    // holding a worker.
    bool cut = false;

    // Shutdown acts on the connection itself, so it also reaches the worker's duplicate, which
    // closing this descriptor would not.
    void shut(int how) const { ::shutdown(socket, how); }
};

namespace {

// Null outside a worker's call to the callback, which makes requestRead and requestAnswered do
// nothing there.
thread_local ConnectionGate::Connection* t_served = nullptr;

// The port is left out, so all connections from one host share a count; those whose peer cannot be
// read share "?".
std::string peerAddress(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "?";
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    return text;
}

}  // namespace

ConnectionGate::ConnectionGate(Limits limits, Serve serve) : _limits(limits), _serve(std::move(serve)) {
    // Without the pipe the gate still works: poll ignores a negative descriptor, and a stop is
    // noticed at the next timeout.
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) _wake[0] = _wake[1] = -1;
}

ConnectionGate::~ConnectionGate() {
    stop();
    for (std::thread& worker : _workers)
        if (worker.joinable()) worker.join();
    for (int fd : _wake)
        if (fd >= 0) ::close(fd);
}

void ConnectionGate::requestRead() {
    // Until requestAnswered, neither the deadline nor the search for the oldest connection can cut
    // this one.
    if (t_served) t_served->reading = false;
}

void ConnectionGate::requestAnswered() {
    if (!t_served) return;
    // Renewed before reading is set; the other way round, enforce could see the old start time and
    // cut a connection that has just answered.
    t_served->since = Clock::now().time_since_epoch().count();
    t_served->reading = true;
}

void ConnectionGate::stop() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return;
        // Set under the mutex, so a worker about to wait cannot miss the notification.
        _stopping = true;
    }
    const char byte = 1;
    if (_wake[1] >= 0) (void)!::write(_wake[1], &byte, 1);
    _changed.notify_all();
}

void ConnectionGate::run(int listenSocket) {
    for (int i = 0; i < _limits.workers; ++i) _workers.emplace_back([this] { work(); });
    pollfd watched[2] = {{listenSocket, POLLIN, 0}, {_wake[0], POLLIN, 0}};
    for (;;) {
        {
            std::lock_guard lock(_mutex);
            if (_stopping) break;
        }
        // Woken at least every tenth of a second to hold the deadlines.
        const int ready = ::poll(watched, 2, 100);
        if (ready > 0 && (watched[0].revents & POLLIN)) {
            const int socket = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
            // When descriptors run out, the client stays queued and poll reports it again at once;
            // the short pause keeps that from becoming a busy loop.
            if (socket >= 0)
                admit(socket);
            else if (errno == EMFILE || errno == ENFILE)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else if (ready < 0 && errno != EINTR) {
            rt::Trace::write("ConnectionGate::run: waiting for clients failed");
            break;
        }
        if (watched[0].revents & (POLLERR | POLLNVAL)) break;
        enforce(Clock::now());
    }
    ::close(listenSocket);
    drain();
}

void ConnectionGate::admit(int socket) {
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connection->address = peerAddress(socket);
    connection->since = Clock::now().time_since_epoch().count();

    std::lock_guard lock(_mutex);
    int& fromThere = _perAddress[connection->address];
    if (fromThere >= _limits.perAddress) {
        // Sent with the lock held, so it must not block on a slow client, nor raise SIGPIPE if the
        // client has gone.
        static constexpr char BUSY[] =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::send(socket, BUSY, sizeof BUSY - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(socket);
        return;
    }
    ++fromThere;
    _open.push_back(connection);
    _waiting.push_back(connection);

    // One worker stays free for whoever comes next: past that, the connection that has
    // spent longest on an unfinished request gives its worker up.
    const auto held = std::count_if(_open.begin(), _open.end(), [](const auto& c) { return !c->cut; });
    // The newcomer is already counted: with 8 workers, the eighth uncut connection makes 8 > 7 and
    // one is cut. If all of them are being answered, none is.
    if (held > _limits.workers - 1) {
        Connection* oldest = nullptr;
        for (const auto& c : _open)
            if (!c->cut && c->reading && (!oldest || c->since < oldest->since)) oldest = c.get();
        if (oldest) {
            oldest->cut = true;
            oldest->shut(SHUT_RD);
        }
    }
    _changed.notify_all();
}

void ConnectionGate::enforce(Clock::time_point now) {
    // With a deadline of 10 s and the clock at 100 s the limit is 90 s: a request begun at 89 s is
    // cut, one begun at 90 s is not.
    const Clock::rep limit = (now - _limits.requestDeadline).time_since_epoch().count();
    std::lock_guard lock(_mutex);
    for (const auto& c : _open) {
        // Only the reading side closes: an answer under way still goes out.
        if (!c->cut && c->reading && c->since < limit) {
            c->cut = true;
            c->shut(SHUT_RD);
        }
    }
}

void ConnectionGate::work() {
    for (;;) {
        std::shared_ptr<Connection> connection;
        {
            std::unique_lock lock(_mutex);
            _changed.wait(lock, [&] { return _stopping || !_waiting.empty(); });
            // Even when stopping, queued connections are taken first, because only a worker's
            // release removes them from _open, which drain waits to see empty.
            if (_waiting.empty()) return;
            connection = _waiting.front();
            _waiting.pop_front();
        }
        const int served = ::fcntl(connection->socket, F_DUPFD_CLOEXEC, 0);
        if (served >= 0) {
            t_served = connection.get();
            _serve(served);
            t_served = nullptr;
        }
        release(*connection);
    }
}

// The socket closes under the mutex, so enforce and drain, which walk _open under it, never shut
// down a number already closed.
void ConnectionGate::release(Connection& connection) {
    std::lock_guard lock(_mutex);
    ::close(connection.socket);
    // Dropping addresses at zero keeps the map from growing with every client ever seen.
    if (--_perAddress[connection.address] <= 0) _perAddress.erase(connection.address);
    std::erase_if(_open, [&](const auto& c) { return c.get() == &connection; });
    _changed.notify_all();
}

// Nobody's next request is read; answers under way get a moment to finish, then every
// socket closes whatever its client does.
void ConnectionGate::drain() {
    std::unique_lock lock(_mutex);
    for (const auto& c : _open) {
        c->cut = true;
        c->shut(SHUT_RD);
    }
    if (!_changed.wait_for(lock, _limits.stopGrace, [&] { return _open.empty(); })) {
        // Closing both directions also ends writes stuck on a client that does not read, so the
        // workers can return.
        for (const auto& c : _open) c->shut(SHUT_RDWR);
        _changed.wait(lock, [&] { return _open.empty(); });
    }
    // A worker needs the mutex on its way out, so joining with it held would deadlock.
    lock.unlock();
    for (std::thread& worker : _workers) worker.join();
    _workers.clear();
}

}  // namespace service
