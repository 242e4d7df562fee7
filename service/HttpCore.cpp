#include "service/HttpCore.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/core/Trace.h"

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// What the stop needs of a connection, whatever carries it.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void stopReading() = 0;
    virtual void close() = 0;
    virtual asio::any_io_executor executor() = 0;
};

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A malformed escape stays as it came.
std::string percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

void splitTarget(std::string_view target, WebRequest& r) {
    const auto mark = target.find('?');
    r.path = percentDecoded(target.substr(0, mark), false);
    if (mark == std::string_view::npos) return;
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        if (!field.empty()) {
            const auto eq = field.find('=');
            r.query.emplace_back(
                percentDecoded(field.substr(0, eq), true),
                eq == std::string_view::npos ? std::string() : percentDecoded(field.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string addressText(const tcp::endpoint& endpoint) {
    const asio::ip::address a = endpoint.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
}

}  // namespace

struct HttpCore::State {
    State(Limits l, Handlers h, Counts& c) : limits(l), handlers(std::move(h)), counts(c) {}

    void accept();
    void admit(tcp::socket socket);
    void stop();
    void waitForQuiet(Clock::time_point until);
    void forEachSession(void (Connection::*what)());

    const Limits limits;
    const Handlers handlers;
    Counts& counts;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};
    asio::steady_timer grace{io};
    std::unique_ptr<asio::thread_pool> pool;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::map<std::string, int> perAddress;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> sessions;
    std::mutex tlsMutex;
    std::shared_ptr<ssl::context> tls;  // none: plain HTTP
    std::string certFile, keyFile;
};

namespace {

// One connection: requests are read here one after another, answered on the pool, and
// written back in order.
template <class Stream>
class Session : public Connection, public std::enable_shared_from_this<Session<Stream>> {
    static constexpr bool TLS = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    // `keep` holds what the stream refers to (its TLS context).
    template <class... StreamArguments>
    Session(HttpCore::State& state, std::string address, std::shared_ptr<void> keep, StreamArguments&&... stream)
        : _state(state),
          _keep(std::move(keep)),
          _stream(std::forward<StreamArguments>(stream)...),
          _address(std::move(address)) {
        ++_state.counts.open;
    }

    ~Session() override {
        --_state.counts.open;
        std::lock_guard lock(_state.mutex);
        _state.sessions.erase(this);
        if (--_state.perAddress[_address] <= 0) _state.perAddress.erase(_address);
    }

    void start() {
        {
            std::lock_guard lock(_state.mutex);
            _state.sessions.emplace(static_cast<Connection*>(this),
                                    std::weak_ptr<Connection>(this->shared_from_this()));
        }
        _deadline = Clock::now() + _state.limits.requestDeadline;
        asio::post(_stream.get_executor(), [self = this->shared_from_this()] { self->begin(); });
    }

    // Whoever is not being answered goes now; an answer under way still goes out.
    void stopReading() override {
        if (_phase == Phase::Reading || _phase == Phase::Lingering) close();
    }

    void close() override {
        if (_phase == Phase::Closed) return;
        _phase = Phase::Closed;
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    asio::any_io_executor executor() override { return _stream.get_executor(); }

private:
    enum class Phase { Reading, Working, Writing, Lingering, Closed };

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(_stream); }

    // The handshake counts against the first request's deadline.
    void begin() {
        if constexpr (TLS) {
            lowest().expires_at(_deadline);
            _stream.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) return self->close();
                self->readHeader();
            });
        } else {
            readHeader();
        }
    }

    void readHeader() {
        if (_state.stopping) return close();
        _phase = Phase::Reading;
        _request = WebRequest{};
        _parser.emplace();
        _parser->body_limit(_state.limits.maxBody);
        _parser->header_limit(static_cast<std::uint32_t>(_state.limits.maxHeader));
        lowest().expires_at(_deadline);
        http::async_read_header(
            _stream, _buffer, *_parser,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (_phase == Phase::Closed) return;
        // A length over the limit is refused before the header counts as done, its fields already in.
        if (!_parser->get().target().empty()) describe();
        if (ec) return unreadable(ec);
        if (_state.handlers.screen) {
            if (auto refusal = _state.handlers.screen(_request)) return answer(std::move(*refusal), true);
        }
        const auto expect = _parser->get().find(http::field::expect);
        if (expect != _parser->get().end() && sameText(view(expect->value()), "100-continue")) {
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(_stream, *interim,
                              [self = this->shared_from_this(), interim](beast::error_code e, std::size_t) {
                                  if (e) return self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(_stream, _buffer, *_parser,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec) {
        if (_phase == Phase::Closed) return;
        if (ec) return unreadable(ec);
        auto& message = _parser->get();
        _request.body = std::move(message.body());
        _keepAlive = message.keep_alive();
        _head = message.method() == http::verb::head;
        _version = message.version();
        _parser.reset();
        _readAt = Clock::now();
        _phase = Phase::Working;
        lowest().expires_never();
        ++_state.counts.queued;
        asio::post(*_state.pool, [self = this->shared_from_this()] { self->work(); });
    }

    // On the pool.
    void work() {
        --_state.counts.queued;
        WebReply reply;
        try {
            reply = _state.handlers.answer(_request);
        } catch (const std::exception& e) {
            rt::Trace::write(std::string("HttpCore: a request failed: ") + e.what());
            reply = WebReply{};
            reply.status = 500;
        }
        if (_state.handlers.answered) _state.handlers.answered(_request, reply, Clock::now() - _readAt);
        asio::post(_stream.get_executor(), [self = this->shared_from_this(), reply = std::move(reply)]() mutable {
            self->write(std::move(reply), false);
        });
    }

    // What the header says, for the routes and for a refusal.
    void describe() {
        const auto& message = _parser->get();
        _request.method = std::string(view(message.method_string()));
        splitTarget(view(message.target()), _request);
        _request.headers.clear();
        for (const auto& field : message) _request.headers.emplace_back(view(field.name_string()), view(field.value()));
        _request.remoteAddress = _address;
        _version = message.version() ? message.version() : 11;
        _head = message.method() == http::verb::head;
    }

    void unreadable(beast::error_code ec) {
        // The client went, went quiet or was cut by the deadline: nothing to answer.
        static const auto& parsing = make_error_code(http::error::body_limit).category();
        if (ec.category() != parsing || ec == http::error::end_of_stream || ec == http::error::partial_message ||
            !_state.handlers.refuse)
            return close();
        const int status = ec == http::error::body_limit ? 413 : ec == http::error::header_limit ? 431 : 400;
        if (_request.method.empty()) _request.method = "?";
        WebReply reply = _state.handlers.refuse(_request, status);
        if (_state.handlers.answered) _state.handlers.answered(_request, reply, {});
        write(std::move(reply), true);
    }

    void answer(WebReply reply, bool thenClose) {
        if (_state.handlers.answered) _state.handlers.answered(_request, reply, {});
        write(std::move(reply), thenClose);
    }

    void write(WebReply reply, bool thenClose) {
        if (_phase == Phase::Closed) return;
        _phase = Phase::Writing;
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(_version);
        response->result(static_cast<unsigned>(reply.status));
        bool close = thenClose || !_keepAlive || _state.stopping;
        for (auto& [name, value] : reply.headers) {
            if (sameText(name, "Connection")) {
                close = close || sameText(value, "close");
                continue;
            }
            response->insert(name, value);
        }
        if (_head) {
            response->content_length(reply.body.size());
        } else {
            response->body() = std::move(reply.body);
            response->prepare_payload();
        }
        response->keep_alive(!close);
        lowest().expires_after(_state.limits.writeDeadline);
        http::async_write(_stream, *response,
                          [self = this->shared_from_this(), response, close](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              if (close) return self->linger();
                              self->_deadline = Clock::now() + self->_state.limits.requestDeadline;
                              self->readHeader();
                          });
    }

    // A client still sending (a body refused unread) would otherwise get a reset instead of
    // the answer: what it sends is read and dropped for a moment before the connection ends.
    void linger() {
        _phase = Phase::Lingering;
        // Over TLS the sending side stays open: a bare shutdown would cut the session short.
        if constexpr (!TLS) {
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
        lowest().expires_after(std::chrono::seconds(2));
        drain();
    }

    void drain() {
        if (_state.stopping) return close();
        _stream.async_read_some(asio::buffer(_sink),
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec || self->_phase == Phase::Closed) return self->close();
                                    self->drain();
                                });
    }

    HttpCore::State& _state;
    std::shared_ptr<void> _keep;
    Stream _stream;
    const std::string _address;
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::string_body>> _parser;
    WebRequest _request;
    Clock::time_point _deadline;
    Clock::time_point _readAt;
    Phase _phase = Phase::Reading;
    bool _keepAlive = true;
    bool _head = false;
    unsigned _version = 11;
    char _sink[4096];
};

}  // namespace

void HttpCore::State::accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (stopping || ec == asio::error::operation_aborted) return;
        if (!ec) {
            admit(std::move(socket));
            return accept();
        }
        // Out of descriptors: the backlog holds the newcomers until some close.
        retry.expires_after(std::chrono::milliseconds(5));
        retry.async_wait([this](beast::error_code) {
            if (!stopping) accept();
        });
    });
}

void HttpCore::State::admit(tcp::socket socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return;
    std::string address = addressText(peer);
    {
        std::lock_guard lock(mutex);
        int& fromThere = perAddress[address];
        if (fromThere >= limits.perAddress) {
            static constexpr char BUSY[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            socket.non_blocking(true, ec);
            socket.send(asio::buffer(BUSY, sizeof BUSY - 1), 0, ec);
            socket.close(ec);
            return;
        }
        ++fromThere;
    }
    std::shared_ptr<ssl::context> context;
    {
        std::lock_guard lock(tlsMutex);
        context = tls;
    }
    if (context) {
        ssl::context& c = *context;
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(address), std::move(context),
                                                                        std::move(socket), c)
            ->start();
    } else {
        std::make_shared<Session<beast::tcp_stream>>(*this, std::move(address), nullptr, std::move(socket))->start();
    }
}

void HttpCore::State::forEachSession(void (Connection::*what)()) {
    // Taken out first: the last hold on a session ends it, which takes the lock.
    std::vector<std::shared_ptr<Connection>> live;
    {
        std::lock_guard lock(mutex);
        for (auto& [raw, weak] : sessions)
            if (auto session = weak.lock()) live.push_back(std::move(session));
    }
    for (auto& session : live) asio::post(session->executor(), [session, what] { (session.get()->*what)(); });
}

void HttpCore::State::stop() {
    if (stopping.exchange(true)) return;
    asio::post(io, [this] {
        beast::error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
        forEachSession(&Connection::stopReading);
        waitForQuiet(Clock::now() + limits.stopGrace);
    });
}

// Until every connection has gone or the grace is over; then whatever is left closes.
void HttpCore::State::waitForQuiet(Clock::time_point until) {
    {
        std::lock_guard lock(mutex);
        if (sessions.empty()) return;
    }
    if (Clock::now() >= until) return forEachSession(&Connection::close);
    grace.expires_after(std::chrono::milliseconds(20));
    grace.async_wait([this, until](beast::error_code) { waitForQuiet(until); });
}

HttpCore::HttpCore(Limits limits, Handlers handlers)
    : _state(std::make_unique<State>(limits, std::move(handlers), _counts)) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    _state->pool = std::make_unique<asio::thread_pool>(limits.workers > 0 ? limits.workers : cores);
}

HttpCore::~HttpCore() {
    stop();
    _state->pool->join();
}

int HttpCore::bind(const std::string& address, int port) {
    try {
        tcp::resolver resolver(_state->io);
        const auto found = resolver.resolve(address, std::to_string(port), tcp::resolver::passive);
        if (found.empty()) return -1;
        const tcp::endpoint endpoint = found.begin()->endpoint();
        tcp::acceptor& a = _state->acceptor;
        a.open(endpoint.protocol());
        a.set_option(tcp::acceptor::reuse_address(true));
        a.bind(endpoint);
        a.listen(_state->limits.backlog);
        return a.local_endpoint().port();
    } catch (const std::exception& e) {
        rt::Trace::write(std::string("HttpCore::bind: ") + e.what());
        beast::error_code ignored;
        _state->acceptor.close(ignored);
        return -1;
    }
}

void HttpCore::run() {
    if (!_state->acceptor.is_open()) return;
    _state->accept();
    // A few threads carry the sockets; the routes' work is the pool's.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int carriers = std::clamp(cores / 4, 1, 4);
    std::vector<std::thread> threads;
    for (int i = 1; i < carriers; ++i) threads.emplace_back([this] { _state->io.run(); });
    _state->io.run();
    for (std::thread& t : threads) t.join();
    // Answers finished on the pool after the end find their connections closed.
    _state->pool->join();
    _state->io.restart();
    _state->io.run();
}

void HttpCore::stop() { _state->stop(); }

std::string HttpCore::useTls(const std::string& certFile, const std::string& keyFile) {
    try {
        auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
        context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        if (SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION) != 1)
            return "TLS 1.2 cannot be required";
        context->use_certificate_chain_file(certFile);
        context->use_private_key_file(keyFile, ssl::context::pem);
        if (SSL_CTX_check_private_key(context->native_handle()) != 1) return "the key does not match the certificate";
        std::lock_guard lock(_state->tlsMutex);
        _state->tls = std::move(context);
        _state->certFile = certFile;
        _state->keyFile = keyFile;
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string HttpCore::reloadTls() {
    std::string cert, key;
    {
        std::lock_guard lock(_state->tlsMutex);
        if (!_state->tls) return {};
        cert = _state->certFile;
        key = _state->keyFile;
    }
    // A failed reload keeps the certificate in use.
    return useTls(cert, key);
}

bool HttpCore::tls() const {
    std::lock_guard lock(_state->tlsMutex);
    return _state->tls != nullptr;
}

}  // namespace service
