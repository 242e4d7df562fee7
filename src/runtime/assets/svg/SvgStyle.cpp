/*
 * Resolves SVG styling into Style values that pass down the element tree. classRules() collects
 * the class declarations of the document's style sheets, properties() merges them with an
 * element's attributes and inline style into one map, and inherit() lays that map over the
 * parent's Style. Rule bodies and style attributes both go through declarations(), and paints
 * through paint(). No state is kept between calls, so the caller carries the rules and the
 * parent's Style from element to element.
 */
#include "runtime/assets/svg/SvgStyle.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "runtime/assets/svg/SvgColours.h"
#include "runtime/assets/svg/SvgValues.h"
#include "runtime/core/Strings.h"

namespace rt::svg {

namespace {

std::string trimmed(std::string_view s) { return std::string(Strings::trim(s)); }

}  // namespace

// An empty result means the text could not be read, while Paint{} is a valid answer that paints
// nothing. inherit() relies on the difference to decide whether to warn.
std::optional<Paint> paint(std::string_view text, std::uint32_t current) {
    std::string t = trimmed(text);
    if (t == "none" || t == "transparent") return Paint{};
    if (t.rfind("url(", 0) == 0) {
        std::size_t hash = t.find('#'), close = t.find(')');
        // The '#' must come before the first ')', or the length computed below would wrap around.
        // For "url(#a)" hash is 4 and close is 6, which leaves one character for the id.
        if (hash == std::string::npos || close == std::string::npos || close < hash) return std::nullopt;
        // url(#a), url('#a') and url("#a") all name a.
        std::string id = t.substr(hash + 1, close - hash - 1);
        // An opening quote stands before the '#' and is already cut off, so just the closing quote
        // and spaces are left to drop.
        while (!id.empty() && (id.back() == '\'' || id.back() == '"' || std::isspace(static_cast<unsigned char>(id.back()))))
            id.pop_back();
        return Paint{Paint::Kind::Url, 0, id};
    }
    if (auto c = colour(t, current)) return Paint{Paint::Kind::Color, *c, {}};
    return std::nullopt;
}

// The name ends at the first colon, so a value may hold colons itself. Pieces without a colon are
// skipped, and a repeated name keeps its last value.
void declarations(std::string_view text, Properties& out) {
    std::stringstream ss{std::string(text)};
    std::string decl;
    while (std::getline(ss, decl, ';')) {
        std::size_t colon = decl.find(':');
        if (colon == std::string::npos) continue;
        out[trimmed(std::string_view(decl).substr(0, colon))] = trimmed(std::string_view(decl).substr(colon + 1));
    }
}

ClassRules classRules(const pugi::xml_node& root) {
    ClassRules rules;
    // The path starts at the document root whatever node is passed in, and local-name() also
    // matches prefixed elements such as svg:style.
    for (auto n : root.select_nodes("//*[local-name()='style']")) {
        std::string css;
        // The text may be split over several text and CDATA children, so it is joined before
        // parsing.
        for (auto c : n.node().children()) css += c.value();
        // Comments go first, since a brace or comma inside one would mislead the scan below. An
        // unclosed comment takes the rest of the sheet with it.
        for (std::size_t at; (at = css.find("/*")) != std::string::npos;) {
            std::size_t end = css.find("*/", at + 2);
            css.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        }
        std::size_t i = 0;
        while (i < css.size()) {
            std::size_t open = css.find('{', i);
            if (open == std::string::npos) break;
            std::size_t close = css.find('}', open);
            // Without a closing brace the body runs to the end of the text, and i then lands past
            // the end, which stops the loop.
            if (close == std::string::npos) close = css.size();
            std::string body = css.substr(open + 1, close - open - 1);
            std::stringstream selectors(css.substr(i, open - i));
            std::string sel;
            while (std::getline(selectors, sel, ',')) {
                sel = trimmed(sel);
                bool simple = sel.size() > 1 && sel[0] == '.' && std::all_of(sel.begin() + 1, sel.end(), [](char c) {
                                  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                              });
                // Rules for the same class add up across blocks and sheets, later declarations
                // replacing earlier ones. ".a,.b{fill:red}" stores fill under both a and b.
                if (simple) declarations(body, rules[sel.substr(1)]);
            }
            i = close + 1;
        }
    }
    return rules;
}

Properties properties(const pugi::xml_node& element, const ClassRules* rules) {
    Properties p;
    for (auto a : element.attributes()) p[a.name()] = a.value();
    if (rules && !rules->empty()) {
        std::stringstream classes(element.attribute("class").value());
        std::vector<std::string> seen;
        std::string c;
        while (classes >> c) {
            auto it = rules->find(c);
            // A repeated class counts at its first place: "a b a" applies a, then b, so b's values
            // stand.
            if (it == rules->end() || std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
            seen.push_back(c);
            for (auto& [k, v] : it->second) p[k] = v;
        }
    }
    declarations(element.attribute("style").value(), p);
    return p;
}

std::string get(const Properties& p, const char* key) {
    auto it = p.find(key);
    return it == p.end() ? std::string() : it->second;
}

Style inherit(const Style& base, const Properties& p, const Warn& warn) {
    Style s = base;
    auto has = [&](const char* k) {
        auto it = p.find(k);
        return it != p.end() && it->second != "inherit" && !it->second.empty();
    };
    // This must come before fill and stroke, which may refer to the element's own current colour.
    if (has("color"))
        if (auto c = colour(get(p, "color"), s.currentColor)) s.currentColor = *c;
    if (has("fill")) {
        // A paint that cannot be read leaves the inherited one in place.
        if (auto f = paint(get(p, "fill"), s.currentColor))
            s.fill = *f;
        else
            warn("bad fill \"" + get(p, "fill") + "\"");
    }
    if (has("stroke")) {
        if (auto f = paint(get(p, "stroke"), s.currentColor))
            s.stroke = *f;
        else
            warn("bad stroke \"" + get(p, "stroke") + "\"");
    }
    if (has("fill-opacity")) s.fillOpacity = opacity(get(p, "fill-opacity"));
    if (has("stroke-opacity")) s.strokeOpacity = opacity(get(p, "stroke-opacity"));
    // No reference size is passed, so a percentage gives 0. Unreadable text gives 1 and negative
    // widths become 0.
    if (has("stroke-width")) s.strokeWidth = std::max(0.0, length(get(p, "stroke-width")).value_or(1));
    if (has("stroke-miterlimit")) s.miterLimit = length(get(p, "stroke-miterlimit")).value_or(4);
    if (has("fill-rule")) s.evenOdd = get(p, "fill-rule") == "evenodd";
    if (has("stroke-linecap")) {
        std::string v = get(p, "stroke-linecap");
        s.caps = v == "round" ? LineCaps::Round : v == "square" ? LineCaps::Square : LineCaps::None;
    }
    if (has("stroke-linejoin")) {
        std::string v = get(p, "stroke-linejoin");
        s.joints = v == "round" ? LineJoints::Round : v == "bevel" ? LineJoints::Bevel : LineJoints::Miter;
    }
    if (has("font-family")) {
        std::string f = get(p, "font-family");
        std::size_t comma = f.find(',');
        // The first family of the list is the one kept, without its quotes: "'My Font', serif"
        // becomes My Font.
        f = trimmed(comma == std::string::npos ? f : f.substr(0, comma));
        if (f.size() >= 2 && (f[0] == '\'' || f[0] == '"')) f = f.substr(1, f.size() - 2);
        s.fontFamily = f;
    }
    // A percentage refers to the inherited size, so 150% of 16 gives 24. Unreadable text keeps the
    // inherited size.
    if (has("font-size")) s.fontSize = std::max(1.0, length(get(p, "font-size"), s.fontSize).value_or(s.fontSize));
    if (has("font-weight")) {
        std::string w = get(p, "font-weight");
        // atoi gives 0 for words such as "normal", which therefore turn bold off.
        s.bold = w == "bold" || w == "bolder" || std::atoi(w.c_str()) >= 600;
    }
    if (has("text-anchor")) s.anchor = get(p, "text-anchor");
    return s;
}

}  // namespace rt::svg
