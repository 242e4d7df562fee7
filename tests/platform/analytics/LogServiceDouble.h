/*
 * Answers log uploads locally: the constructor registers one handler for both routes and points
 * the current settings at the loopback address. The handler records each request, then takes the
 * next queued answer or a success reply for that path. One mutex guards the queue and the record
 * between the handler and the test. An answer has to be queued before the request meant to get it.
 */
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/Settings.h"
#include "testing/LoopbackServer.h"

namespace tp::testing {

// Both log routes on a loopback server: keeps every request and answers from a queue the
// test fills (then with its default answer), so that a test decides each outcome.
class LogServiceDouble {
public:
    struct Answer {
        int status = 200;
        std::string body;
        int delayMs = 0;
    };
    struct Received {
        std::string path;
        std::string contentType;
        std::string body;
    };

    static constexpr const char* OLD_OK =
        "<?xml version=\"1.0\"?><response><data><success>1</success></data></response>";
    static constexpr const char* OLD_REFUSED = "<response><data><success>0</success></data></response>";
    static constexpr const char* NEW_OK = R"({"success":true})";
    static constexpr const char* NEW_REFUSED = R"({"success":false,"errorMessage":"No."})";

    LogServiceDouble() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            Answer a;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _received.push_back({req.path, req.get_header_value("Content-Type"), req.body});
                if (!_answers.empty()) {
                    a = _answers.front();
                    _answers.pop_front();
                } else {
                    a = {200, req.path == "/api.php" ? OLD_OK : NEW_OK, 0};
                }
            }
            // The wait comes after the lock is released, so a slow answer does not block the
            // test's calls.
            if (a.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
            res.status = a.status;
            res.set_content(a.body, req.path == "/api.php" ? "text/xml" : "application/json");
        };
        _server.server().set_keep_alive_max_count(1);
        _server.server().set_payload_max_length(8 << 20);
        _server.server().Post("/api.php", handle);
        _server.server().Post("/api/game/log/create", handle);
        // Copies the current settings and replaces only the address, so the other values stay.
        rt::Settings s = rt::Settings::current();
        s.serviceUrl = _server.url();
        rt::Settings::setCurrent(s);
    }

    void then(Answer a) {
        std::lock_guard<std::mutex> lock(_mutex);
        _answers.push_back(std::move(a));
    }
    // Returns a copy made under the lock, so the test can read it while further requests arrive.
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received;
    }
    std::size_t count() { return received().size(); }

private:
    std::mutex _mutex;
    std::deque<Answer> _answers;
    std::vector<Received> _received;
    // Declared last and so destroyed first, while the queue, record and mutex its handler uses
    // still exist.
    tp::testing::LoopbackServer _server;
};

// The data text of an older upload's form body, decoded.
inline std::string formData(const std::string& body) {
    const std::string key = "data=";
    const auto at = body.find(key);
    if (at == std::string::npos) return {};
    std::string out;
    // Example: "data=a%3Cb+c&x=1" gives "a<b c"; the '&' ends the value.
    for (std::size_t i = at + key.size(); i < body.size() && body[i] != '&'; ++i) {
        if (body[i] == '%' && i + 2 < body.size()) {
            out.push_back(static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(body[i] == '+' ? ' ' : body[i]);
        }
    }
    return out;
}

}  // namespace tp::testing
