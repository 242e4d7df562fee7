/*
 * Appends escaped text and formatted numbers to a string the caller owns, with variants that
 * return a new string built the same way. Numbers go through std::to_chars, so the locale never
 * changes the decimal point.
 */
#include "service/Html.h"

#include <charconv>
#include <cmath>

namespace service {

void Html::escape(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

std::string Html::escaped(std::string_view text) {
    std::string out;
    escape(out, text);
    return out;
}

void Html::number(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += '-';
        return;
    }
    const double scale = std::pow(10.0, decimals);
    // Drops the sign of values that round to zero: -0.004 with 2 decimals scales to -0.4, rounds
    // to zero and is written "0.00".
    if (std::round(value * scale) == 0) value = 0;
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // Too long written out in full (past about 1e60): in exponent form, which any spreadsheet reads.
    if (r.ec != std::errc())
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, decimals);
    // Still too long in exponent form means too many decimals were asked for the 64-byte buffer.
    if (r.ec != std::errc()) {
        out += '-';
        return;
    }
    out.append(buffer, r.ptr);
}

std::string Html::number(double value, int decimals) {
    std::string out;
    number(out, value, decimals);
    return out;
}

}  // namespace service
