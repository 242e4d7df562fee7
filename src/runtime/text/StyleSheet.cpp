/*
 * Turns style records and CSS text into text formats stored by lowercased name, ready for lookup
 * while HTML is parsed. CSS is stripped of comments and cut into rules, and each declaration goes
 * through the same property step as a record's fields, so both sources share one set of names and
 * checks. The finished style is stored once for each selector of its rule. A later style of the
 * same name takes the place of the earlier one as a whole; the two are not merged.
 */
#include "runtime/text/StyleSheet.h"

#include <cctype>
#include <cstdlib>

#include "runtime/core/Strings.h"
#include "runtime/core/Trace.h"
#include "runtime/core/Utf8.h"

namespace rt {

namespace {

// Strips one matching pair of quotes and the space outside it. The size check keeps a lone quote
// character from counting as both ends of a pair.
std::string unquote(std::string_view s) {
    s = Strings::trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// "font-family" -> "fontFamily"
std::string camel(std::string_view s) {
    std::string out;
    bool up = false;
    for (char c : s) {
        if (c == '-') {
            up = true;
        } else {
            out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            up = false;
        }
    }
    return out;
}

}  // namespace

// Names must match exactly in camel case, and an unknown one is passed over silently. A size,
// colour or alignment that cannot be used leaves its field as it was, while weight and leading are
// set whatever the text says.
void StyleSheet::applyProperty(Style& style, std::string_view name, const Value& value) {
    const std::string text = value.isText() ? unquote(value.text()) : value.toText();
    if (name == "fontFamily") {
        // The first family of a list is the one we have.
        const auto comma = text.find(',');
        style.format.font = unquote(text.substr(0, comma));
    } else if (name == "fontWeight") {
        style.format.bold = Strings::lower(text) == "bold";
    } else if (name == "fontSize") {
        // strtod reads the leading number and ignores the rest, so "12px" gives 12. Text without a
        // number gives 0, which the next check rejects.
        const double size = value.isNumber() ? value.number() : std::strtod(text.c_str(), nullptr);
        if (size > 0) style.format.size = size;
    } else if (name == "color") {
        if (value.isNumber()) {
            const double n = value.number();
            if (n >= 0 && n <= 0xFFFFFF) style.format.color = static_cast<std::uint32_t>(n);
        } else if (const auto rgb = parseColor(text)) {
            style.format.color = *rgb;
        }
    } else if (name == "textAlign") {
        const std::string a = Strings::lower(text);
        if (a == TextFormat::ALIGN_LEFT || a == TextFormat::ALIGN_CENTER || a == TextFormat::ALIGN_RIGHT ||
            a == TextFormat::ALIGN_JUSTIFY)
            style.format.align = a;
    } else if (name == "leading") {
        style.format.leading = std::strtod(text.c_str(), nullptr);
    } else if (name == "display") {
        style.display = Strings::lower(text);
    }
}

std::optional<std::uint32_t> StyleSheet::parseColor(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    std::uint32_t rgb = 0;
    for (const char c : text.substr(1)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // Each digit shifts the earlier ones up by four bits. Setting bit 0x20 lowercases a
        // letter, so 'B' becomes 'b' and counts as 1 + 10 = 11.
        rgb = rgb * 16 +
              static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return rgb;
}

// A value that is no record still stores an empty style, replacing an earlier one of that name.
void StyleSheet::setStyle(std::string_view name, const Value& style) {
    Style s;
    if (style.isRecord())
        for (const auto& [key, value] : style.asRecord()) applyProperty(s, key, value);
    setStyle(name, std::move(s));
}

void StyleSheet::setStyle(std::string_view name, Style style) {
    _styles[Strings::lower(Strings::trim(name))] = std::move(style);
}

// The pointer leads into the map: it survives the adding of other styles and shows a later
// replacement, but clear() ends it. The name is not trimmed here, unlike in setStyle.
const StyleSheet::Style* StyleSheet::getStyle(std::string_view name) const {
    const auto it = _styles.find(Strings::lower(name));
    return it == _styles.end() ? nullptr : &it->second;
}

std::vector<std::string> StyleSheet::styleNames() const {
    std::vector<std::string> names;
    for (const auto& [name, style] : _styles) names.push_back(name);
    return names;
}

void StyleSheet::parseCSS(std::string_view css) {
    std::string clean;
    for (std::size_t i = 0; i < css.size(); ++i) {
        if (css.compare(i, 2, "/*") == 0) {
            const auto end = css.find("*/", i + 2);
            // An unclosed comment swallows the rest of the text; the rules before it are still
            // read.
            if (end == std::string_view::npos) break;
            // This stops on the closing slash, and the loop's own step then moves past it.
            i = end + 1;
            continue;
        }
        clean += css[i];
    }
    std::string_view rest = clean;
    while (!Strings::trim(rest).empty()) {
        const auto open = rest.find('{');
        // The search starts at the opening brace, so close lies after open and the body length
        // below cannot wrap around.
        const auto close = rest.find('}', open == std::string_view::npos ? 0 : open);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            Trace::write("StyleSheet::parseCSS unfinished rule skipped");
            break;
        }
        Style style;
        std::string_view body = rest.substr(open + 1, close - open - 1);
        while (!body.empty()) {
            const auto semi = body.find(';');
            const std::string_view decl = body.substr(0, semi);
            body = semi == std::string_view::npos ? std::string_view{} : body.substr(semi + 1);
            const auto colon = decl.find(':');
            if (colon == std::string_view::npos) {
                if (!Strings::trim(decl).empty())
                    Trace::write("StyleSheet::parseCSS declaration without value skipped");
                continue;
            }
            // Lowercasing comes first because camel puts capitals back only after hyphens:
            // "Font-Size" becomes "font-size", then "fontSize".
            applyProperty(style, camel(Strings::lower(Strings::trim(decl.substr(0, colon)))),
                          Value(unquote(decl.substr(colon + 1))));
        }
        std::string_view selectors = rest.substr(0, open);
        while (!selectors.empty()) {
            const auto comma = selectors.find(',');
            const auto selector = Strings::trim(selectors.substr(0, comma));
            selectors = comma == std::string_view::npos ? std::string_view{} : selectors.substr(comma + 1);
            // Each selector gets its own copy of the style; the empty ones left by stray commas
            // are dropped.
            if (!selector.empty()) setStyle(selector, style);
        }
        rest = rest.substr(close + 1);
    }
}

}  // namespace rt
