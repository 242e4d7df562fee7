/*
 * Enforces the limits on uploaded sessions by throwing at the first value that breaks one. The
 * checks on single numbers return the value, so a reader can test and assign in one step; the
 * check of a whole session runs once it is filled.
 */
#include "service/LogSession.h"

#include <cmath>

#include "runtime/core/Utf8.h"
#include "service/PlayerCode.h"

namespace service {

std::int64_t LogLimits::time(double value, const char* what) {
    // Fractions are refused rather than cut off, and the upper bound keeps the cast below within
    // the integer's range.
    if (!std::isfinite(value) || value < 0 || value > MAX_TIME || std::floor(value) != value)
        throw LogFormatError(std::string(what) + " is not a time in milliseconds");
    return static_cast<std::int64_t>(value);
}

void LogLimits::text(const std::string& value, std::size_t max, const char* what, bool allowEmpty) {
    // The length is in bytes, not characters, and is tested first so that an overlong text is
    // never scanned.
    if (value.size() > max) throw LogFormatError(std::string(what) + " is too long");
    if (!allowEmpty && value.empty()) throw LogFormatError(std::string(what) + " is empty");
    if (!rt::Utf8::valid(value)) throw LogFormatError(std::string(what) + " is not UTF-8");
    for (const char c : value) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would pass for
        // control characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) throw LogFormatError(std::string(what) + " holds a control character");
    }
}

double LogLimits::finite(double value, const char* what) {
    if (!std::isfinite(value)) throw LogFormatError(std::string(what) + " is not a finite number");
    return value;
}

double LogLimits::duration(double value, const char* what) {
    if (!std::isfinite(value) || value < 0 || value > MAX_HEARD_MS)
        throw LogFormatError(std::string(what) + " is not a length in milliseconds");
    return value;
}

void LogLimits::check(LogSession& session) {
    const auto code = PlayerCode::normalise(session.code);
    if (!code) throw LogFormatError("session code is not a player code");
    session.code = *code;
    for (const LogGame& game : session.games) {
        text(game.gameCode, MAX_GAME_CODE, "game code", true);
        text(game.ear, MAX_EAR, "ear", false);
        for (const LogEvent& event : game.events) {
            text(event.present, MAX_LABEL, "presentation", true);
            text(event.response, MAX_LABEL, "response", true);
        }
    }
}

}  // namespace service
