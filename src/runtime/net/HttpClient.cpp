/*
 * Runs HTTP requests side by side on one curl multi handle and hands each answer to its callback
 * from poll(). send() judges the URL, then either starts a transfer or queues a refusal; poll()
 * drives the transfers, turns finished ones into queued answers and calls the callbacks in queue
 * order. Refusals and reported answers take that same queue, so no callback runs inside send().
 * Transfers advance only while poll() is being called, and cancelled requests drop their callbacks
 * without a call.
 */
#include "runtime/net/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "runtime/core/Settings.h"
#include "runtime/core/Strings.h"
#include "runtime/core/Utf8.h"

namespace rt {

namespace {

enum class UrlVerdict { Allowed, Malformed, Refused };

struct ParsedUrl {
    CURLU* handle = nullptr;
    bool loopback = false;
};

// Parses with curl's own parser, so that the host judged here is the host curl connects to.
UrlVerdict judgeUrl(const std::string& url, ParsedUrl* parsed, std::string* why) {
    CURLU* h = curl_url();
    if (!h) {
        if (why) *why = "out of memory";
        return UrlVerdict::Malformed;
    }
    char* scheme = nullptr;
    char* host = nullptr;
    UrlVerdict verdict = UrlVerdict::Allowed;
    // With no flags set, curl does not guess a missing scheme, so "host/path" counts as malformed.
    // Strings not obtained stay null, which curl_free() accepts.
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
        curl_url_get(h, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        if (why) *why = "malformed URL";
        verdict = UrlVerdict::Malformed;
    }
    bool loopback = false;
    if (verdict == UrlVerdict::Allowed) {
        const std::string s = Strings::lower(scheme);
        loopback = HttpClient::isLoopbackHost(host);
        if (s != "https" && s != "http") {
            if (why) *why = "scheme " + s + " is not allowed";
            verdict = UrlVerdict::Refused;
        } else if (s == "http" && !loopback) {
            if (why) *why = "plain http is allowed only to loopback addresses";
            verdict = UrlVerdict::Refused;
        }
    }
    curl_free(scheme);
    curl_free(host);
    // Ownership of the handle passes to the caller here; in every other case, including an allowed
    // URL with a null parsed, it is freed.
    if (verdict == UrlVerdict::Allowed && parsed) {
        parsed->handle = h;
        parsed->loopback = loopback;
    } else {
        curl_url_cleanup(h);
    }
    return verdict;
}

// Picks out TLS and certificate failures; the rest, such as timeouts or a refused connection,
// become transport failures in finish().
bool isSecurityError(int code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT: return true;
        default: return false;
    }
}

}  // namespace

// Curl keeps raw pointers to this object, its error buffer and its request body, so it lives on
// the heap and must not be moved or freed while its easy handle is in use.
struct HttpClient::Transfer {
    RequestId id = 0;
    CURL* easy = nullptr;
    CURLU* url = nullptr;
    curl_slist* headers = nullptr;
    Callback done;
    std::string requestBody;
    std::string received;
    std::size_t maxBody = 0;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still refers to the URL handle and the header list.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (url) curl_url_cleanup(url);
        if (headers) curl_slist_free_all(headers);
    }

    static std::size_t write(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        // With a limit of 10 and 8 bytes received, a chunk of 2 still fits and one of 3 is
        // refused. This also covers answers that do not declare their size in advance.
        if (t->received.size() + n > t->maxBody) {
            t->tooLarge = true;
            return 0;  // makes curl stop with a write error
        }
        t->received.append(data, n);
        return n;
    }
};

HttpClient::HttpClient() {
    // Global setup belongs to the process, not to one client, so it runs once, before the first
    // handle is made.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    _multi = curl_multi_init();
}

HttpClient::~HttpClient() {
    cancelAll();
    if (_multi) curl_multi_cleanup(static_cast<CURLM*>(_multi));
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

void HttpClient::setTimeouts(long connectTimeoutMs, long timeoutMs) {
    _connectTimeoutMs = connectTimeoutMs;
    _timeoutMs = timeoutMs;
}

void HttpClient::queue(RequestId id, Callback done, Response response) {
    _ready.push_back(Ready{_nextSeq++, id, std::move(done), std::move(response)});
}

HttpClient::RequestId HttpClient::report(Response response, Callback done) {
    // Ids come from the same counter as in send(), so cancel() cannot confuse a reported answer
    // with a request.
    const RequestId id = _nextId++;
    queue(id, std::move(done), std::move(response));
    return id;
}

HttpClient::RequestId HttpClient::send(Request request, Callback done) {
    const RequestId id = _nextId++;
    Response refusal;
    const bool post = request.method == "POST";
    if (!post && request.method != "GET") {
        refusal.error = "unsupported method " + request.method;
        queue(id, std::move(done), std::move(refusal));
        return id;
    }
    ParsedUrl parsed;
    switch (judgeUrl(request.url, &parsed, &refusal.error)) {
        case UrlVerdict::Allowed: break;
        case UrlVerdict::Malformed:
            refusal.outcome = Outcome::TransportFailure;
            queue(id, std::move(done), std::move(refusal));
            return id;
        case UrlVerdict::Refused:
            refusal.outcome = Outcome::SecurityFailure;
            queue(id, std::move(done), std::move(refusal));
            return id;
    }

    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->url = parsed.handle;
    t->done = std::move(done);
    t->requestBody = std::move(request.body);
    t->maxBody = request.maxBodyBytes;
    t->easy = curl_easy_init();
    if (!t->easy || !_multi) {
        refusal.error = "out of memory";
        queue(id, std::move(t->done), std::move(refusal));
        return id;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_CURLU, t->url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as an ordinary answer with its 3xx status; its target would not have
    // passed judgeUrl().
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "towerpals");
    if (!request.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, request.caFile.c_str());
    // A proxy from the environment must not carry traffic meant for this machine.
    if (parsed.loopback) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    // An empty Expect header stops curl from sending Expect: 100-continue and waiting for the
    // server's go-ahead before a larger body.
    t->headers = curl_slist_append(t->headers, "Expect:");
    if (post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // Curl does not copy this data, so it has to point into the Transfer's own string, which
        // lasts as long as the easy handle.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->requestBody.size()));
        if (!request.contentType.empty())
            t->headers = curl_slist_append(t->headers, ("Content-Type: " + request.contentType).c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (curl_multi_add_handle(static_cast<CURLM*>(_multi), e) != CURLM_OK) {
        refusal.error = "could not start the request";
        queue(id, std::move(t->done), std::move(refusal));
        return id;
    }
    _transfers.emplace(id, std::move(t));
    return id;
}

// Timeouts and the CA file are read at the time of the call, so a later setTimeouts() does not
// affect requests already started.
HttpClient::RequestId HttpClient::get(const std::string& url, Callback done) {
    Request r;
    r.url = url;
    r.connectTimeoutMs = _connectTimeoutMs;
    r.timeoutMs = _timeoutMs;
    r.caFile = Settings::current().caFile;
    return send(std::move(r), std::move(done));
}

HttpClient::RequestId HttpClient::post(const std::string& url, const std::string& contentType, std::string body,
                                       Callback done) {
    Request r;
    r.method = "POST";
    r.url = url;
    r.contentType = contentType;
    r.body = std::move(body);
    r.connectTimeoutMs = _connectTimeoutMs;
    r.timeoutMs = _timeoutMs;
    r.caFile = Settings::current().caFile;
    return send(std::move(r), std::move(done));
}

HttpClient::RequestId HttpClient::postForm(const std::string& url, const Fields& fields, Callback done) {
    return post(url, "application/x-www-form-urlencoded", formEncode(fields), std::move(done));
}

HttpClient::RequestId HttpClient::postJson(const std::string& url, std::string json, Callback done) {
    return post(url, "application/json", std::move(json), std::move(done));
}

void HttpClient::cancel(RequestId id) {
    // Whatever the dropped callbacks held goes only after the client is consistent again.
    std::unique_ptr<Transfer> dropped;
    std::vector<Ready> droppedReady;
    // An id is in _transfers until its transfer finishes and in _ready after that. An unknown id,
    // or one whose callback has already begun, changes nothing.
    const auto it = _transfers.find(id);
    if (it != _transfers.end()) {
        dropped = std::move(it->second);
        _transfers.erase(it);
        curl_multi_remove_handle(static_cast<CURLM*>(_multi), dropped->easy);
    }
    for (auto r = _ready.begin(); r != _ready.end();) {
        if (r->id == id) {
            droppedReady.push_back(std::move(*r));
            r = _ready.erase(r);
        } else {
            ++r;
        }
    }
}

void HttpClient::cancelAll() {
    // The members are emptied first, so that a callback's contents which reach back into the
    // client while being destroyed find nothing left in it. The locals release everything at the
    // end, after the handles are detached.
    auto transfers = std::move(_transfers);
    _transfers.clear();
    auto ready = std::move(_ready);
    _ready.clear();
    for (auto& [id, t] : transfers) curl_multi_remove_handle(static_cast<CURLM*>(_multi), t->easy);
}

std::size_t HttpClient::pending() const { return _transfers.size() + _ready.size(); }

// Any HTTP status, 404 and 500 included, counts as Completed once the transfer itself succeeds. On
// failure the partial body is dropped and no status is filled in.
void HttpClient::finish(Transfer& t, int code) {
    Response r;
    if (code == CURLE_OK) {
        r.outcome = Outcome::Completed;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
        r.body = std::move(t.received);
    } else {
        r.outcome = isSecurityError(code) ? Outcome::SecurityFailure : Outcome::TransportFailure;
        // Tested first because curl reports a stop by write() only as a general write error.
        if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            r.error = "answer larger than " + std::to_string(t.maxBody) + " bytes";
        else
            r.error = t.errorText[0] ? t.errorText : curl_easy_strerror(static_cast<CURLcode>(code));
    }
    queue(t.id, std::move(t.done), std::move(r));
}

void HttpClient::poll(int waitMs) {
    auto* multi = static_cast<CURLM*>(_multi);
    if (!multi) return;
    // Waiting is skipped when an answer is already queued, so that it is not delayed, and when
    // there are no transfers to wait for.
    if (waitMs > 0 && _ready.empty() && !_transfers.empty()) curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    if (!_transfers.empty()) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Copied out now because msg is no longer valid after curl_multi_remove_handle().
            CURL* easy = msg->easy_handle;
            const int code = msg->data.result;
            Transfer* t = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
            curl_multi_remove_handle(multi, easy);
            if (!t) continue;
            const auto it = _transfers.find(t->id);
            if (it == _transfers.end()) continue;
            std::unique_ptr<Transfer> owned = std::move(it->second);
            _transfers.erase(it);
            finish(*owned, code);
        }
    }
    // Only what was due when this poll began: a callback that starts a request that fails
    // at once does not keep this loop going.
    const std::uint64_t limit = _nextSeq;
    while (!_ready.empty() && _ready.front().seq < limit) {
        // Removed before the call, so a callback may cancel or send without disturbing the loop,
        // which looks at the queue afresh each time.
        Ready r = std::move(_ready.front());
        _ready.pop_front();
        r.done(r.response);
    }
}

// Works byte by byte, so a UTF-8 character of two bytes becomes two escapes: C3 A9 gives %C3%A9. A
// space becomes %20, not a plus sign. The unsigned type matters, since isalnum() does not accept
// negative byte values.
std::string HttpClient::escape(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string HttpClient::formEncode(const Fields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Each pair adds at least an equals sign, so out is empty only before the first pair.
        if (!out.empty()) out += '&';
        out += escape(name);
        out += '=';
        // A form is read as UTF-8 on the other side; a broken byte becomes U+FFFD here.
        out += escape(Utf8::repair(value));
    }
    return out;
}

bool HttpClient::allowedUrl(const std::string& url, std::string* why) {
    return judgeUrl(url, nullptr, why) == UrlVerdict::Allowed;
}

bool HttpClient::isLoopbackHost(const std::string& hostIn) {
    std::string host = Strings::lower(hostIn);
    // An IPv6 host in a URL comes in brackets, as in [::1], which inet_pton() does not accept.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    unsigned char addr[16];
    if (inet_pton(AF_INET, host.c_str(), addr) == 1) return addr[0] == 127;
    if (inet_pton(AF_INET6, host.c_str(), addr) == 1) {
        static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(addr, one, 16) == 0) return true;
        return std::memcmp(addr, mapped, 12) == 0 && addr[12] == 127;
    }
    return false;
}

}  // namespace rt
