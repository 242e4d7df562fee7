/*
 * Answers a player's sign-in and progress report by checking the input and then asking the store.
 * Both calls normalise the typed code first, and the store sees only a normalised one. Each
 * outcome is traced with the code masked, and the trace is more exact than the answer: several
 * reasons share one refusal message.
 */
#include "service/Protocol.h"

#include <cmath>

#include "runtime/core/Trace.h"
#include "runtime/core/Utf8.h"
#include "service/PlayerCode.h"

namespace service {

namespace {

// The limit counts bytes, not characters, so an accented letter in UTF-8 uses two or more of it.
bool boundedText(std::string_view text, std::size_t max) { return text.size() <= max && rt::Utf8::valid(text); }

}  // namespace

Answer Protocol::signIn(std::string_view typed, std::string_view applicationCode) {
    const auto code = PlayerCode::normalise(typed);
    // Input that is no code may be of any length, so at most its first 8 bytes go on to the mask.
    const std::string masked = rt::Trace::maskCode(code ? *code : std::string(typed.substr(0, 8)));
    if (!code) {
        rt::Trace::write("Protocol::signIn " + masked + " refused: not a code");
        return Answer::refused(UNKNOWN_CODE);
    }
    if (applicationCode != APPLICATION_CODE) {
        rt::Trace::write("Protocol::signIn " + masked + " refused: another application");
        return Answer::refused(OTHER_GAME);
    }
    auto player = _store.findPlayer(*code);
    if (!player) {
        rt::Trace::write("Protocol::signIn " + masked + " refused: unknown code");
        return Answer::refused(UNKNOWN_CODE);
    }
    // An archived child's code answers as one never given, so that it tells nothing.
    if (player->archived) {
        rt::Trace::write("Protocol::signIn " + masked + " refused: archived");
        return Answer::refused(UNKNOWN_CODE);
    }
    rt::Trace::write("Protocol::signIn " + masked + " ok");
    return Answer::of(std::move(*player));
}

Answer Protocol::progress(std::string_view typed, double level, double score, std::string_view achievements,
                          std::string_view data, std::string_view status) {
    const auto code = PlayerCode::normalise(typed);
    const std::string masked = rt::Trace::maskCode(code ? *code : std::string(typed.substr(0, 8)));
    // The first text is the reason for the trace, the second the message the client gets.
    auto refuse = [&](const char* why, const char* message) {
        rt::Trace::write("Protocol::progress " + masked + " refused: " + why);
        return Answer::refused(message);
    };
    if (!code) return refuse("not a code", UNKNOWN_CODE);
    // The level comes as a double: 3.5, infinities and NaN are refused here, so the cast to int
    // below loses nothing.
    if (!std::isfinite(level) || std::floor(level) != level || level < Store::MIN_LEVEL || level > Store::MAX_LEVEL)
        return refuse("level out of range", UNREADABLE);
    if (!std::isfinite(score) || std::fabs(score) > 1e15) return refuse("score not a number", UNREADABLE);
    // Text that is not valid UTF-8 is refused on this path too.
    if (!boundedText(achievements, MAX_FREE_TEXT) || !boundedText(data, MAX_FREE_TEXT) ||
        !boundedText(status, MAX_STATUS))
        return refuse("text too long", UNREADABLE);

    Progress p{
        *code, static_cast<int>(level), score, std::string(achievements), std::string(data), std::string(status)};
    // The store has the last word on the code: one that is well formed but has no player comes
    // back empty.
    auto player = _store.recordProgress(p);
    if (!player) return refuse("unknown code", UNKNOWN_CODE);
    // The status is the client's text: only the one value that means something is named.
    rt::Trace::write("Protocol::progress " + masked + " level " + std::to_string(p.level) +
                     (p.status == "COMPLETE" ? " COMPLETE"
                      : p.status.empty()     ? ""
                                             : " (another status)"));
    return Answer::of(std::move(*player));
}

}  // namespace service
