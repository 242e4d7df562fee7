#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frameworks/core/Callbacks.h"
#include "platform/server/ServerProgressData.h"
#include "platform/server/ServerResponse.h"
#include "runtime/core/Value.h"

namespace fw {
class Context;
}

namespace platform {

class UserData;

// The platform's two flows that talk to the service: the sign-in of a player code and the
// upload of the player's progress after each level. Each shows the loading popup while its
// exchange runs, turns the outcome into a popup or the next step, and updates the current
// player from every answer.
class ServerHelper {
public:
    static ServerHelper& instance();

    // A sign-in goes out at most once a second: one asked for sooner waits (behind the loading
    // popup) for the second to pass, and of several that wait only the last goes out.
    static constexpr std::int64_t SIGN_IN_GAP_MS = 1000;
    void sendCode(const std::shared_ptr<UserData>& user);
    // `status` is "COMPLETE" after the last level, else empty.
    void sendData(const std::string& code, std::int32_t level, double score,
                  const std::optional<std::vector<std::string>>& achievements, const std::string& data,
                  const std::string& status);
    // Repeats the last progress upload; nothing before the first.
    void resendData();

    // The last answer of a sign-in.
    std::optional<ServerResponse> resultData;
    // Sign-ins sent, and those the service answered with a refusal (or an answer it could not
    // give), since the start.
    std::int32_t signInsSent() const { return _signInsSent; }
    std::int32_t signInsRefused() const { return _signInsRefused; }

    // A date text of 10 ("2019-05-02") or 19 ("2019-05-02 13:45:00") characters as a local
    // date-time; anything else is no date.
    static std::optional<rt::DateTime> readDate(const std::string& text);
    // The player takes what the answer carries (nothing without both).
    static void updateUser(UserData& user, const ServerResponse& response);

    // Forgets the remembered sign-in and upload (a fresh start, for tests).
    void reset();

    ServerHelper(const ServerHelper&) = delete;
    ServerHelper& operator=(const ServerHelper&) = delete;

private:
    ServerHelper() = default;
    ~ServerHelper();
    friend class fw::Context;

    void onSignIn(const std::optional<ServerResponse>& response);
    void onSignInFailed();
    void onProgress(const std::optional<ServerResponse>& response);
    void afterProgress();
    static void updateCurrentUser(const std::optional<ServerResponse>& response);

    std::shared_ptr<UserData> _user;
    std::optional<std::string> _code;
    std::optional<ServerProgressData> _progress;
    std::optional<std::string> _status;
    std::optional<std::int64_t> _lastSignInMs;
    std::shared_ptr<UserData> _waitingUser;
    bool _signInWaits = false;
    void onSignInGapOver(const rt::Value&);
    static fw::ArgsCallback gapTimer(ServerHelper* helper);
    std::int32_t _signInsSent = 0, _signInsRefused = 0;
};

}  // namespace platform
