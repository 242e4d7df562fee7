/*
 * Converts colour text from SVG attributes into a packed 0xRRGGBB value with a separate alpha from
 * 0 to 1. The text is trimmed and lower-cased once, then tried as the current colour, as hex
 * digits, as an rgb or hsl function and last as a keyword; the first form that matches decides the
 * result. Function arguments are split into strings first, so that each number can be scaled by
 * its own percentage base. Text that fits no form gives an empty optional, leaving the fallback to
 * the caller.
 */
#include "runtime/assets/svg/SvgColours.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/assets/svg/SvgValues.h"
#include "runtime/core/Strings.h"

namespace rt::svg {

namespace {

// Keys are lower case and compared exactly, so a caller must lower-case its text before the
// lookup. Values are 0xRRGGBB without alpha. The map is built on the first call and shared by all
// later ones, which is why it is handed out as a const reference. Words such as "none" have no
// entry and are therefore not found.
const std::map<std::string, std::uint32_t, std::less<>>& namedColours() {
    // The whole set of colour keywords; files written by hand or by other tools use any of them.
    static const std::map<std::string, std::uint32_t, std::less<>> names = {{"aliceblue", 0xF0F8FF},
                                                                            {"antiquewhite", 0xFAEBD7},
                                                                            {"aqua", 0x00FFFF},
                                                                            {"aquamarine", 0x7FFFD4},
                                                                            {"azure", 0xF0FFFF},
                                                                            {"beige", 0xF5F5DC},
                                                                            {"bisque", 0xFFE4C4},
                                                                            {"black", 0x000000},
                                                                            {"blanchedalmond", 0xFFEBCD},
                                                                            {"blue", 0x0000FF},
                                                                            {"blueviolet", 0x8A2BE2},
                                                                            {"brown", 0xA52A2A},
                                                                            {"burlywood", 0xDEB887},
                                                                            {"cadetblue", 0x5F9EA0},
                                                                            {"chartreuse", 0x7FFF00},
                                                                            {"chocolate", 0xD2691E},
                                                                            {"coral", 0xFF7F50},
                                                                            {"cornflowerblue", 0x6495ED},
                                                                            {"cornsilk", 0xFFF8DC},
                                                                            {"crimson", 0xDC143C},
                                                                            {"cyan", 0x00FFFF},
                                                                            {"darkblue", 0x00008B},
                                                                            {"darkcyan", 0x008B8B},
                                                                            {"darkgoldenrod", 0xB8860B},
                                                                            {"darkgray", 0xA9A9A9},
                                                                            {"darkgreen", 0x006400},
                                                                            {"darkgrey", 0xA9A9A9},
                                                                            {"darkkhaki", 0xBDB76B},
                                                                            {"darkmagenta", 0x8B008B},
                                                                            {"darkolivegreen", 0x556B2F},
                                                                            {"darkorange", 0xFF8C00},
                                                                            {"darkorchid", 0x9932CC},
                                                                            {"darkred", 0x8B0000},
                                                                            {"darksalmon", 0xE9967A},
                                                                            {"darkseagreen", 0x8FBC8F},
                                                                            {"darkslateblue", 0x483D8B},
                                                                            {"darkslategray", 0x2F4F4F},
                                                                            {"darkslategrey", 0x2F4F4F},
                                                                            {"darkturquoise", 0x00CED1},
                                                                            {"darkviolet", 0x9400D3},
                                                                            {"deeppink", 0xFF1493},
                                                                            {"deepskyblue", 0x00BFFF},
                                                                            {"dimgray", 0x696969},
                                                                            {"dimgrey", 0x696969},
                                                                            {"dodgerblue", 0x1E90FF},
                                                                            {"firebrick", 0xB22222},
                                                                            {"floralwhite", 0xFFFAF0},
                                                                            {"forestgreen", 0x228B22},
                                                                            {"fuchsia", 0xFF00FF},
                                                                            {"gainsboro", 0xDCDCDC},
                                                                            {"ghostwhite", 0xF8F8FF},
                                                                            {"gold", 0xFFD700},
                                                                            {"goldenrod", 0xDAA520},
                                                                            {"gray", 0x808080},
                                                                            {"grey", 0x808080},
                                                                            {"green", 0x008000},
                                                                            {"greenyellow", 0xADFF2F},
                                                                            {"honeydew", 0xF0FFF0},
                                                                            {"hotpink", 0xFF69B4},
                                                                            {"indianred", 0xCD5C5C},
                                                                            {"indigo", 0x4B0082},
                                                                            {"ivory", 0xFFFFF0},
                                                                            {"khaki", 0xF0E68C},
                                                                            {"lavender", 0xE6E6FA},
                                                                            {"lavenderblush", 0xFFF0F5},
                                                                            {"lawngreen", 0x7CFC00},
                                                                            {"lemonchiffon", 0xFFFACD},
                                                                            {"lightblue", 0xADD8E6},
                                                                            {"lightcoral", 0xF08080},
                                                                            {"lightcyan", 0xE0FFFF},
                                                                            {"lightgoldenrodyellow", 0xFAFAD2},
                                                                            {"lightgray", 0xD3D3D3},
                                                                            {"lightgreen", 0x90EE90},
                                                                            {"lightgrey", 0xD3D3D3},
                                                                            {"lightpink", 0xFFB6C1},
                                                                            {"lightsalmon", 0xFFA07A},
                                                                            {"lightseagreen", 0x20B2AA},
                                                                            {"lightskyblue", 0x87CEFA},
                                                                            {"lightslategray", 0x778899},
                                                                            {"lightslategrey", 0x778899},
                                                                            {"lightsteelblue", 0xB0C4DE},
                                                                            {"lightyellow", 0xFFFFE0},
                                                                            {"lime", 0x00FF00},
                                                                            {"limegreen", 0x32CD32},
                                                                            {"linen", 0xFAF0E6},
                                                                            {"magenta", 0xFF00FF},
                                                                            {"maroon", 0x800000},
                                                                            {"mediumaquamarine", 0x66CDAA},
                                                                            {"mediumblue", 0x0000CD},
                                                                            {"mediumorchid", 0xBA55D3},
                                                                            {"mediumpurple", 0x9370DB},
                                                                            {"mediumseagreen", 0x3CB371},
                                                                            {"mediumslateblue", 0x7B68EE},
                                                                            {"mediumspringgreen", 0x00FA9A},
                                                                            {"mediumturquoise", 0x48D1CC},
                                                                            {"mediumvioletred", 0xC71585},
                                                                            {"midnightblue", 0x191970},
                                                                            {"mintcream", 0xF5FFFA},
                                                                            {"mistyrose", 0xFFE4E1},
                                                                            {"moccasin", 0xFFE4B5},
                                                                            {"navajowhite", 0xFFDEAD},
                                                                            {"navy", 0x000080},
                                                                            {"oldlace", 0xFDF5E6},
                                                                            {"olive", 0x808000},
                                                                            {"olivedrab", 0x6B8E23},
                                                                            {"orange", 0xFFA500},
                                                                            {"orangered", 0xFF4500},
                                                                            {"orchid", 0xDA70D6},
                                                                            {"palegoldenrod", 0xEEE8AA},
                                                                            {"palegreen", 0x98FB98},
                                                                            {"paleturquoise", 0xAFEEEE},
                                                                            {"palevioletred", 0xDB7093},
                                                                            {"papayawhip", 0xFFEFD5},
                                                                            {"peachpuff", 0xFFDAB9},
                                                                            {"peru", 0xCD853F},
                                                                            {"pink", 0xFFC0CB},
                                                                            {"plum", 0xDDA0DD},
                                                                            {"powderblue", 0xB0E0E6},
                                                                            {"purple", 0x800080},
                                                                            {"rebeccapurple", 0x663399},
                                                                            {"red", 0xFF0000},
                                                                            {"rosybrown", 0xBC8F8F},
                                                                            {"royalblue", 0x4169E1},
                                                                            {"saddlebrown", 0x8B4513},
                                                                            {"salmon", 0xFA8072},
                                                                            {"sandybrown", 0xF4A460},
                                                                            {"seagreen", 0x2E8B57},
                                                                            {"seashell", 0xFFF5EE},
                                                                            {"sienna", 0xA0522D},
                                                                            {"silver", 0xC0C0C0},
                                                                            {"skyblue", 0x87CEEB},
                                                                            {"slateblue", 0x6A5ACD},
                                                                            {"slategray", 0x708090},
                                                                            {"slategrey", 0x708090},
                                                                            {"snow", 0xFFFAFA},
                                                                            {"springgreen", 0x00FF7F},
                                                                            {"steelblue", 0x4682B4},
                                                                            {"tan", 0xD2B48C},
                                                                            {"teal", 0x008080},
                                                                            {"thistle", 0xD8BFD8},
                                                                            {"tomato", 0xFF6347},
                                                                            {"turquoise", 0x40E0D0},
                                                                            {"violet", 0xEE82EE},
                                                                            {"wheat", 0xF5DEB3},
                                                                            {"white", 0xFFFFFF},
                                                                            {"whitesmoke", 0xF5F5F5},
                                                                            {"yellow", 0xFFFF00},
                                                                            {"yellowgreen", 0x9ACD32}};
    return names;
}

}  // namespace

namespace {

// The arguments of a colour function: separated by commas or spaces, with an optional
// alpha after a slash. Each keeps its '%' so that the caller can scale it.
std::vector<std::string> arguments(const std::string& inner) {
    // The kind of separator is not kept, so callers recognise the alpha by its position as fourth
    // argument, not by the slash. "255 0 0 / 50%" and "255,0,0,50%" both give the four strings
    // "255", "0", "0" and "50%".
    std::vector<std::string> out;
    std::string cur;
    // Skipping an empty piece makes a run of separators count as one: in "1, 2" the comma ends the
    // "1" and the blank after it adds nothing. It also guarantees that no returned string is
    // empty, which hsl() relies on when it looks at the last character.
    auto flush = [&] {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
    };
    for (char c : inner) {
        // The cast is needed because isspace is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        if (c == ',' || c == '/' || std::isspace(static_cast<unsigned char>(c)))
            flush();
        else
            cur += c;
    }
    // The last argument has no separator behind it, so it has to be stored here or it would be
    // lost.
    flush();
    return out;
}

// Shared by the rgb and hsl forms. Numbers outside the range are pulled to its ends instead of
// being refused: "50%" gives 0.5 and "1.7" gives 1. Only text that cannot be read as a number
// gives nothing, and both callers then reject the whole colour.
std::optional<double> alphaValue(const std::string& text) {
    auto a = length(text, 1);  // a percentage is of 1
    if (!a) return std::nullopt;
    return std::clamp(*a, 0.0, 1.0);
}

// Takes channels on a scale of 0 to 255 and joins them as 0xRRGGBB. Each is rounded and then
// clamped before the cast, because converting a negative double to an unsigned integer is
// undefined and a value above 255 would spill into the neighbouring channel. So 127.5 becomes 128,
// 300 becomes 255, and (255, 127.5, 0) packs to 0xFF8000.
std::uint32_t pack(double r, double g, double b) {
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::round(v), 0.0, 255.0)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Converts hue, saturation and lightness, with an optional alpha as fourth argument. For "hsl(120,
// 100%, 50%)" the hue is a third of a turn, q is 1 and p is 0; green is sampled at 1/3 and gets q,
// while red at 2/3 and blue at 0 get p, so the result is 0x00FF00.
std::optional<Rgba> hsl(const std::vector<std::string>& v) {
    if (v.size() != 3 && v.size() != 4) return std::nullopt;
    std::string hue = v[0];
    // A hue may carry its unit, so "120deg" is read as "120". The size test keeps a bare "deg"
    // from being cut down to an empty string.
    if (hue.size() > 3 && hue.substr(hue.size() - 3) == "deg") hue.resize(hue.size() - 3);
    auto h = length(hue), s = length(v[1], 1), l = length(v[2], 1);
    // Saturation and lightness must be written as percentages: "hsl(120, 1, 0.5)" is refused
    // although its numbers can be read. The hue has no such condition. back() needs a non-empty
    // string, which arguments() guarantees.
    if (!h || !s || !l || v[1].back() != '%' || v[2].back() != '%') return std::nullopt;
    // Brings any hue into one turn, from 0 up to but not including 1. fmod keeps the sign of its
    // input, so 360 is added and the remainder taken again: -30 becomes 330 and then about 0.917,
    // while 390 becomes 30 and then about 0.083.
    double hh = std::fmod(std::fmod(*h, 360) + 360, 360) / 360, ss = std::clamp(*s, 0.0, 1.0),
           ll = std::clamp(*l, 0.0, 1.0);
    // q is the highest and p the lowest value a channel can take, with the lightness halfway
    // between them. A lightness of 0.25 at full saturation gives q 0.5 and p 0. With no saturation
    // both equal the lightness, so all three channels match and the colour is grey.
    double q = ll < 0.5 ? ll * (1 + ss) : ll + ss - ll * ss, p = 2 * ll - q;
    // Gives one channel's strength at position t on the colour circle: it climbs from p to q over
    // the first sixth, stays at q up to the half, falls back to p by two thirds and remains there.
    // The pieces meet at their borders; at 0.5 the falling piece is still exactly q.
    auto channel = [&](double t) {
        // One correction is enough, since the hue is below 1 and the callers shift it by at most a
        // third, keeping t between -1/3 and 4/3.
        t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    // Red, green and blue follow the same curve a third of a turn apart. The factor 255 brings the
    // 0 to 1 result to the scale that pack() expects.
    Rgba c{pack(channel(hh + 1.0 / 3) * 255, channel(hh) * 255, channel(hh - 1.0 / 3) * 255), 1};
    if (v.size() == 4) {
        auto a = alphaValue(v[3]);
        if (!a) return std::nullopt;
        c.alpha = *a;
    }
    return c;
}

}  // namespace

// Alpha is 1 unless the text gives one. `current` is used only for the currentcolor keyword and is
// returned as passed in.
std::optional<Rgba> colourWithAlpha(std::string_view text, std::uint32_t current) {
    // Lower-casing here lets "RED", "#FfF" and "RGB(1,2,3)" match the lower-case comparisons and
    // table keys below.
    std::string t = Strings::lower(Strings::trim(text));
    if (t == "currentcolor") return Rgba{current, 1};
    if (!t.empty() && t[0] == '#') {
        std::string hex = t.substr(1);
        // The digits are checked before stoul sees them, because stoul throws when it finds no
        // number and otherwise stops quietly at the first bad character. A lone "#" passes this
        // test, having no characters to fail, and is refused by the size test further down.
        if (!std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        // In the short forms each digit stands for a pair of itself, so "#f80" becomes "ff8800"
        // and "#f808" becomes "ff880088". After this only the long forms are left to handle.
        if (hex.size() == 3 || hex.size() == 4) {
            std::string longer;
            for (char c : hex) longer += {c, c};
            hex = longer;
        }
        // Refuses the remaining lengths, such as five or seven digits, so both substr calls below
        // work on complete pairs.
        if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
        Rgba c{static_cast<std::uint32_t>(std::stoul(hex.substr(0, 6), nullptr, 16)), 1};
        // The last pair is the alpha on a scale of 0 to 255: "80" is 128, which gives about 0.5.
        if (hex.size() == 8) c.alpha = static_cast<double>(std::stoul(hex.substr(6), nullptr, 16)) / 255;
        return c;
    }
    std::size_t open = t.find('(');
    // back() is reached only when an opening parenthesis was found, so the string is not empty.
    // Text that lacks the closing one falls through to the keyword lookup, where no key matches
    // it.
    if (open != std::string::npos && t.back() == ')') {
        std::string fn(Strings::trim(t.substr(0, open)));
        // Cuts out what lies between the parentheses. In "rgb(1,2,3)" the opening one is at 3 and
        // the size is 10, leaving the 5 characters of "1,2,3". The length cannot go below zero,
        // because the closing parenthesis comes after the opening one; "rgb()" gives exactly zero
        // and then fails the argument count.
        std::vector<std::string> v = arguments(t.substr(open + 1, t.size() - open - 2));
        // The names with and without the final "a" are treated alike: the number of arguments, not
        // the name, decides whether there is an alpha.
        if (fn == "hsl" || fn == "hsla") return hsl(v);
        // Other functions end here, including a paint reference such as "url(#a)", so a caller has
        // to deal with those itself.
        if (fn != "rgb" && fn != "rgba") return std::nullopt;
        if (v.size() != 3 && v.size() != 4) return std::nullopt;
        double ch[3];
        for (int i = 0; i < 3; ++i) {
            // A percentage is taken of 255, so "50%" gives 127.5, which pack() rounds to 128. Each
            // channel is read separately, so plain numbers and percentages may be mixed.
            auto n = length(v[i], 255);
            if (!n) return std::nullopt;
            ch[i] = *n;
        }
        // Channels outside the range are clamped, not refused: "rgb(300, -5, 0)" gives 0xFF0000.
        Rgba c{pack(ch[0], ch[1], ch[2]), 1};
        if (v.size() == 4) {
            auto a = alphaValue(v[3]);
            if (!a) return std::nullopt;
            c.alpha = *a;
        }
        return c;
    }
    // The last form to be tried, so a word that is not in the table leaves the colour unread.
    auto it = namedColours().find(t);
    if (it != namedColours().end()) return Rgba{it->second, 1};
    return std::nullopt;
}

// For callers that want only the packed colour. A given alpha is still parsed, and an unreadable
// one still makes the call fail, but its value is dropped: "#ff000080" gives 0xFF0000, the same as
// "#ff0000". Use colourWithAlpha() where the opacity matters.
std::optional<std::uint32_t> colour(std::string_view text, std::uint32_t current) {
    auto c = colourWithAlpha(text, current);
    if (!c) return std::nullopt;
    return c->rgb;
}

}  // namespace rt::svg
