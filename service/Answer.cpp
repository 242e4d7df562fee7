/*
 * Writes an answer out either as JSON or as a runtime record. One template walks the members in a
 * fixed order and hands each name and value to the caller's lambda, so a member added there
 * reaches both forms.
 */
#include "service/Answer.h"

#include <cmath>

#include "service/CivilDate.h"

namespace service {

namespace {

// A date of birth that doesn't parse gives 0, the same as a birth today; one in the future gives a
// negative age.
long ageDays(const Player& p) {
    const auto dob = CivilDate::parse(p.dob);
    return dob ? dob->daysUntil(CivilDate::today()) : 0;
}

// Both generations carry the same members; only the date of birth is spelled apart.
template <typename Put>
void members(const Answer& a, const char* dobName, Put put) {
    put("success", rt::Value(a.success));
    put("errorMessage", rt::Value(a.errorMessage));
    // Without a player the output ends after two members: the player's keys are absent, not null.
    if (!a.player) return;
    const Player& p = *a.player;
    put("code", rt::Value(p.code));
    put("playerName", rt::Value(p.name));
    put(dobName, rt::Value(p.dob));
    put("playerAgeDays", rt::Value(static_cast<double>(ageDays(p))));
    put("level", rt::Value(p.level));
    put("score", rt::Value(p.score));
    put("achievements", rt::Value(p.achievements));
    put("data", rt::Value(p.data));
}

}  // namespace

nlohmann::json Answer::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    members(*this, "playerDob", [&](const char* name, const rt::Value& v) {
        if (v.isBool()) {
            out[name] = v.boolean();
        } else if (v.isNumber()) {
            // Integral numbers as JSON integers: "12", not "12.0".
            const double n = v.number();
            // The bound lies just below 2^53, so the cast is exact; 12.5, NaN and infinities stay
            // doubles.
            if (std::nearbyint(n) == n && std::fabs(n) < 9e15)
                out[name] = static_cast<long long>(n);
            else
                out[name] = n;
        } else {
            out[name] = v.text();
        }
    });
    return out;
}

rt::Value Answer::toRecord() const {
    rt::Value out = rt::Value::record();
    members(*this, "playerDOB", [&](const char* name, const rt::Value& v) { out.set(name, v); });
    return out;
}

}  // namespace service
