#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>

namespace tp::testing {

// Debian's Chromium without a window, driven over its DevTools pipe: commands in, results
// and events out, one JSON message each.
class HeadlessChromium {
public:
    // The browser's path, or empty when it is not installed.
    static std::string binary();

    // Starts it with a fresh profile in `profileDir`; throws std::runtime_error when it
    // cannot start.
    explicit HeadlessChromium(const std::string& profileDir);
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Sends a command (to a page's session when `session` is given) and returns its result;
    // throws on an error answer or after 30 s without one.
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                        const std::string& session = "");
    // Waits for the next event of that name on the session; throws after 30 s.
    nlohmann::json waitFor(const std::string& method, const std::string& session);

    // A new page, in its own cookie jar when `isolated`; its session id.
    std::string openPage(bool isolated = false);
    // Loads `url` in the page and waits until it has loaded.
    void navigate(const std::string& session, const std::string& url);
    // Runs `expression` in the page and returns its value.
    nlohmann::json evaluate(const std::string& session, const std::string& expression);
    // A PNG of the whole page.
    std::string screenshot(const std::string& session);

private:
    nlohmann::json next(std::chrono::steady_clock::time_point deadline);

    pid_t _pid = -1;
    int _to = -1, _from = -1;
    int _nextId = 1;
    std::string _buffer;
    std::deque<nlohmann::json> _events;
};

}  // namespace tp::testing
