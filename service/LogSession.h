#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace service {

// A training-log session as an upload carries it, in either form. Times are milliseconds
// since the Unix epoch.
struct LogEvent {
    double metric = 0;
    std::string present;
    std::int64_t presentTime = 0;
    std::string response;
    std::int64_t responseTime = 0;
    bool result = false;
    // What the ear heard, as the newer form may tell it; none where it does not (the older
    // form never does).
    std::optional<std::int64_t> onsetTime;   // that ear's actual onset
    std::optional<double> playedMs;          // of its sound, before it ended or was stopped
    std::optional<bool> led;                 // this ear began first, or both began at once
    std::optional<double> centredOverlapMs;  // a centred sound played over it this long
    std::optional<double> soundMs;           // the whole length of its sound, had nothing stopped it
    bool cutByPick = false;                  // the child's own pick stopped it before its end
};

struct LogGame {
    std::string gameCode;
    std::string ear;
    double score = -1;
    std::int64_t scoreTime = 0;
    std::vector<LogEvent> events;
};

struct LogSession {
    std::string code;
    std::int64_t time = 0;
    bool stuck = true;
    std::vector<LogGame> games;
};

// An upload that cannot be accepted as it stands; the message says why, for the trace and
// the answer.
class LogFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits every reader applies, so that a hostile upload cannot store unbounded texts.
struct LogLimits {
    static constexpr std::size_t MAX_LABEL = 512;
    static constexpr std::size_t MAX_EAR = 8;
    static constexpr std::size_t MAX_GAME_CODE = 64;
    // Milliseconds since the epoch fit exactly in a double up to 2^53.
    static constexpr double MAX_TIME = 9007199254740992.0;
    // A presentation lasts seconds; an hour is room enough for any length the game logs.
    static constexpr double MAX_HEARD_MS = 3'600'000.0;

    // Each throws LogFormatError naming `what` when the value breaks the limits.
    static std::int64_t time(double value, const char* what);
    static void text(const std::string& value, std::size_t max, const char* what, bool allowEmpty);
    static double finite(double value, const char* what);
    // A length in milliseconds from 0 to MAX_HEARD_MS; fractions are kept.
    static double duration(double value, const char* what);
    // Checks what every form shares: code shape, texts and games' ears.
    static void check(LogSession& session);
};

}  // namespace service
