/*
 * Holds the shared formatting and reading rules for the log classes. The writers turn times,
 * numbers and text into forms that XML or JSON can carry, and the field readers take values out of
 * stored records, using a fallback where a field is absent. The functions keep no state, so they
 * can be called in any order.
 */
#include "platform/analytics/LogFormat.h"

#include <cmath>

#include "runtime/core/Utf8.h"
#include "runtime/text/HtmlText.h"

namespace platform::logformat {

std::string millis(rt::DateTime t) { return std::to_string(t.ms); }

std::string number(double n) { return rt::Value(n).toText(); }

nlohmann::json jsonNumber(double n) {
    // The bound lies just under 2^53, up to which a double holds every whole number exactly, so
    // the cast loses nothing. Thus -1.0 becomes -1, while 0.5 and 1e16 stay doubles.
    if (std::isfinite(n) && std::trunc(n) == n && std::fabs(n) < 9.0e15) return static_cast<std::int64_t>(n);
    return n;
}

namespace {
// Control characters other than tab and line ends cannot appear in an XML document at all.
bool xmlAllowed(char c) { return static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

std::string jsonText(std::string_view s) { return rt::Utf8::repair(s); }

// A strict reader refuses a whole document for one broken byte; broken sequences become U+FFFD.
std::string xmlText(std::string_view s) {
    std::string clean;
    clean.reserve(s.size());
    for (char c : s)
        if (xmlAllowed(c)) clean += c;
    return rt::HtmlText::escape(rt::Utf8::repair(clean));
}

std::string cdata(std::string_view text) {
    std::string clean;
    for (char c : text)
        if (xmlAllowed(c)) clean += c;
    clean = rt::Utf8::repair(clean);
    const std::string_view s = clean;
    std::string out = "<![CDATA[";
    std::size_t from = 0;
    for (std::size_t at = s.find("]]>"); at != std::string_view::npos; at = s.find("]]>", from)) {
        // Copies up to and including the two brackets, leaving the ">" for the next section. For
        // "a]]>b" the match is at 1, so "a]]" is copied, from becomes 3, and ">b" follows in the
        // new section.
        out.append(s.substr(from, at + 2 - from));
        out += "]]><![CDATA[";
        from = at + 2;
    }
    out.append(s.substr(from));
    out += "]]>";
    return out;
}

std::string textField(const rt::Value& record, std::string_view key) {
    rt::Value v = record.get(key);
    if (v.isText()) return v.text();
    if (v.isNullish()) return {};
    return v.toText();
}

double numberField(const rt::Value& record, std::string_view key, double fallback) {
    rt::Value v = record.get(key);
    if (v.isNullish()) return fallback;
    return v.toNumber();
}

bool boolField(const rt::Value& record, std::string_view key, bool fallback) {
    rt::Value v = record.get(key);
    if (v.isNullish()) return fallback;
    return v.toBoolean();
}

rt::DateTime timeField(const rt::Value& record, std::string_view key, rt::DateTime fallback) {
    rt::Value v = record.get(key);
    if (v.isDateTime()) return v.dateTime();
    if (v.isNullish()) return fallback;
    double ms = v.toNumber();
    // Casting NaN or infinity to an integer is undefined, so such values must be turned away
    // before the cast.
    if (!std::isfinite(ms)) return fallback;
    return rt::DateTime{static_cast<std::int64_t>(ms)};
}

}  // namespace platform::logformat
