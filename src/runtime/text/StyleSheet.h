#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/Value.h"
#include "runtime/text/TextFormat.h"

namespace rt {

// Styles for HTML text by tag name ("p", "strong") or class (".note"). A style sets any of
// the format's fields and how its element is laid out: "block" starts and ends a paragraph,
// "inline" does not, "none" hides the element's content.
class StyleSheet {
public:
    struct Style {
        TextFormat format;
        std::string display;  // empty: the element's own way
    };

    // A record with any of fontFamily, fontWeight ("bold"/"normal"), fontSize, color
    // ("#RRGGBB" or a number), textAlign, leading and display. Replaces an earlier style of
    // the same name.
    void setStyle(std::string_view name, const Value& style);
    void setStyle(std::string_view name, Style style);
    // "#RRGGBB" as 0xRRGGBB; nothing for anything else.
    static std::optional<std::uint32_t> parseColor(std::string_view text);

    // The style of a name, or null.
    const Style* getStyle(std::string_view name) const;
    std::vector<std::string> styleNames() const;
    void clear() { _styles.clear(); }

    // Rules like `p { font-family: _Calibri; } strong, b { font-weight: bold }`. What cannot be
    // read is skipped with a trace line.
    void parseCSS(std::string_view css);

private:
    static void applyProperty(Style& style, std::string_view name, const Value& value);

    std::map<std::string, Style, std::less<>> _styles;
};

}  // namespace rt
