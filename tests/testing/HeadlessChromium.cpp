/*
 * Starts a Chromium child process and talks to it over two pipes, one carrying commands and the
 * other carrying answers and events. Commands go out through call(), which numbers each one and
 * reads messages with next() until the answer with the same number arrives. Events met on the way
 * are parked in _events, where waitFor() looks before it reads further. The page methods are
 * sequences of such calls, tied to one page by the session id that openPage() returns. Reading
 * happens only inside these calls, so nothing is received between them.
 */
#include "testing/HeadlessChromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "testing/ProcessArgs.h"

extern char** environ;

namespace tp::testing {

using nlohmann::json;

namespace {

// One budget for a whole wait: call() and waitFor() fix their deadline once, so a stream of
// unrelated messages cannot prolong it.
constexpr auto TIMEOUT = std::chrono::seconds(30);

// A pipe end moved above the standard descriptors and the ones the browser takes (3, 4).
int high(int fd) {
    // Takes the lowest free descriptor from 10 up. Were childOut itself 3, the first dup2 in the
    // child would overwrite it. Close-on-exec keeps these copies out of the browser, while the
    // dup2 copies at 3 and 4 stay open.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

}  // namespace

std::string HeadlessChromium::binary() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

HeadlessChromium::HeadlessChromium(const std::string& profileDir) {
    const std::string path = binary();
    if (path.empty()) throw std::runtime_error("chromium is not installed");
    int toChrome[2], fromChrome[2];
    if (::pipe(toChrome) != 0 || ::pipe(fromChrome) != 0) throw std::runtime_error("pipe failed");
    const int childIn = high(toChrome[0]), childOut = high(fromChrome[1]);
    _to = high(toChrome[1]);
    _from = high(fromChrome[0]);

    std::vector<std::string> args{path,
                                  "--headless",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--hide-scrollbars",
                                  "--user-data-dir=" + profileDir,
                                  "--remote-debugging-pipe"};
    // Its sandbox refuses to run as root, and is needed nowhere else.
    if (::geteuid() == 0) args.emplace_back("--no-sandbox");
    args.emplace_back("about:blank");
    auto argv = processArgs(args);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = profileDir + "/chromium.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of the log, since it copies whatever descriptor 1 is at that moment.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, childIn, 3);
    posix_spawn_file_actions_adddup2(&actions, childOut, 4);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent gives up the child's ends; if it kept the writing one, a browser that exits would
    // never show as end of file in next().
    posix_spawn_file_actions_destroy(&actions);
    ::close(childIn);
    ::close(childOut);
    if (rc != 0) {
        _pid = -1;
        throw std::runtime_error("cannot start " + path);
    }
    // The first round trip holds the constructor until the browser answers commands.
    call("Browser.getVersion");
}

HeadlessChromium::~HeadlessChromium() {
    if (_pid > 0) {
        // A destructor must not throw, and a browser that is already gone makes this call fail;
        // the wait below reaps it either way.
        try {
            call("Browser.close");
        } catch (const std::exception&) {}
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // Zero means still running. After 10 s it is killed, and the blocking waitpid then
        // collects it so that no zombie remains.
        while (::waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(_pid, SIGKILL);
                ::waitpid(_pid, &status, 0);
                break;
            }
            ::usleep(20'000);
        }
    }
    if (_to >= 0) ::close(_to);
    if (_from >= 0) ::close(_from);
}

// Messages end in a zero byte, and one read may bring part of a message or several. With
// `{"id":1}` + zero + `{"me` in the buffer, end is 8, nine bytes are erased and `{"me` waits for
// the next read. A complete message already buffered is returned even past the deadline.
json HeadlessChromium::next(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto end = _buffer.find('\0');
        if (end != std::string::npos) {
            json message = json::parse(_buffer.substr(0, end));
            _buffer.erase(0, end + 1);
            return message;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("chromium did not answer in time");
        pollfd p{_from, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the remaining time decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::read(_from, chunk, sizeof chunk);
        if (n <= 0) throw std::runtime_error("chromium closed its pipe");
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

json HeadlessChromium::call(const std::string& method, const json& params, const std::string& session) {
    const int id = _nextId++;
    json message{{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    const std::string text = message.dump() + std::string(1, '\0');
    // A pipe may accept only part of a long command, so the rest is sent from where it stopped.
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::write(_to, text.data() + sent, text.size() - sent);
        if (n <= 0) throw std::runtime_error("cannot write to chromium");
        sent += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + TIMEOUT;
    for (;;) {
        json answer = next(deadline);
        if (!answer.contains("id")) {
            _events.push_back(std::move(answer));
            continue;
        }
        // An answer with another id belongs to an earlier call that gave up waiting, and is
        // dropped.
        if (answer["id"] != id) continue;
        if (answer.contains("error")) throw std::runtime_error(method + " failed: " + answer["error"].dump());
        return answer.value("result", json::object());
    }
}

json HeadlessChromium::waitFor(const std::string& method, const std::string& session) {
    const auto matches = [&](const json& e) {
        return e.value("method", "") == method && e.value("sessionId", "") == session;
    };
    // Oldest first, and each event is handed out once. Events of the browser itself carry no
    // sessionId and match an empty session.
    for (auto it = _events.begin(); it != _events.end(); ++it) {
        if (matches(*it)) {
            json e = *it;
            _events.erase(it);
            return e;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + TIMEOUT;
    for (;;) {
        json e = next(deadline);
        if (matches(e)) return e;
        _events.push_back(std::move(e));
    }
}

std::string HeadlessChromium::openPage(bool isolated) {
    json params{{"url", "about:blank"}};
    if (isolated) params["browserContextId"] = call("Target.createBrowserContext")["browserContextId"];
    const std::string target = call("Target.createTarget", params)["targetId"];
    // Flattened sessions put sessionId at the top level of each message, which call() and
    // waitFor() rely on.
    std::string session = call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})["sessionId"];
    // Without this the page sends no load event and navigate() would time out.
    call("Page.enable", json::object(), session);
    call("Emulation.setDeviceMetricsOverride",
         {{"width", 1100}, {"height", 1200}, {"deviceScaleFactor", 1}, {"mobile", false}}, session);
    return session;
}

void HeadlessChromium::navigate(const std::string& session, const std::string& url) {
    // An old load event would end the wait too early. Clearing must come before the command,
    // because the new event can arrive ahead of the command's answer and is then parked by call().
    // Parked events of other sessions go too.
    _events.clear();
    call("Page.navigate", {{"url", url}}, session);
    waitFor("Page.loadEventFired", session);
}

json HeadlessChromium::evaluate(const std::string& session, const std::string& expression) {
    const json r = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session);
    if (r.contains("exceptionDetails")) throw std::runtime_error("script failed: " + r["exceptionDetails"].dump());
    // A result without a value, such as undefined, becomes null.
    return r["result"].value("value", json());
}

std::string HeadlessChromium::screenshot(const std::string& session) {
    const json metrics = call("Page.getLayoutMetrics", json::object(), session);
    // The clip is measured in CSS pixels, so that size is preferred where the browser reports it.
    const json& size = metrics.contains("cssContentSize") ? metrics["cssContentSize"] : metrics["contentSize"];
    const json shot =
        call("Page.captureScreenshot",
             {{"format", "png"},
              {"captureBeyondViewport", true},
              {"clip", {{"x", 0}, {"y", 0}, {"width", size["width"]}, {"height", size["height"]}, {"scale", 1}}}},
             session);
    const std::string data = shot["data"];
    // Base64 turns 4 characters into at most 3 bytes, so the text's length is room enough: 8
    // characters give up to 6 bytes, and the resize trims the rest.
    std::string png(data.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(png.data()), png.size(), data.data(), data.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("the screenshot is not base64");
    png.resize(length);
    return png;
}

}  // namespace tp::testing
