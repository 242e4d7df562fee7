#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "frameworks/core/Callbacks.h"
#include "runtime/core/Value.h"

namespace fw {
class Context;
}

namespace platform {

class UserData;

// The daily play limit. Per player and local calendar day it keeps when play began (the
// daily record, in the local store under the player's prefix), and ends the day's play
// once 15 minutes (at level ends and when the game frame opens) or 20 minutes (after a
// round) have passed since then by the wall clock. It also opens the training log's
// session and decides its `stuck` flag.
//
// The record counts the day's time itself (`elapsed`, up to the last look at the clock,
// `seen`), so a wall clock set back counts as no time passing and never gives time back;
// the days left behind are kept in it (`days`) with their time, for a clock set back to one.
class SessionManager {
public:
    static constexpr const char* CATEGORY = "SESSION";
    static constexpr std::int64_t MAX_SESSION = 900'000;
    static constexpr std::int64_t MAX_PLAY_SESSION = 1'200'000;
    static constexpr double RETURN_DELAY_SECONDS = 5;

    static SessionManager& instance();

    // Starts or continues the day; when the 15 minutes are used up, shows the day's-end
    // popup, stops and silently uploads the log, and returns to the player list in 5 s.
    void checkSession(const std::shared_ptr<UserData>& userData);
    // False without a daily record or once more than 20 minutes have passed.
    bool isPlaySessionValid(const std::shared_ptr<UserData>& userData) const;
    // The share of the 15 minutes used, not capped at 1; 0 without a daily record.
    double getSessionElapsed(const std::shared_ptr<UserData>& userData) const;
    void returnToHomeScreen();

    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

private:
    SessionManager();
    friend class fw::Context;

    // The daily record in use after starting or continuing the day.
    rt::Value startSession(const UserData& userData);
    bool isSessionOver(const UserData& userData);
    // The day's play time in milliseconds, never negative; none without a daily record.
    static std::optional<std::int64_t> elapsed(const UserData& userData);
    static rt::Value newRecord(const UserData& userData, rt::DateTime date);
    static rt::Value changeDay(const UserData& userData, rt::Value& left, rt::DateTime now);
    void onReturnTimer(const rt::Value&);

    fw::ArgsCallback _returnTimer;
};

}  // namespace platform
