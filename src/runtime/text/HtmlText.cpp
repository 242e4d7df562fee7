/*
 * Turns simple HTML into runs of text that each carry one format, and escapes plain text for use
 * in such HTML. The parser walks the input once, splitting it into comments, tags and text. An
 * opening tag pushes a frame with a changed copy of the enclosing format, text takes the format of
 * the top frame, and a closing tag pops back to its match. Line breaks between blocks depend on
 * flags about the output so far, so all output must go through append.
 */
#include "runtime/text/HtmlText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "runtime/core/Strings.h"
#include "runtime/core/Utf8.h"
#include "runtime/text/StyleSheet.h"

namespace rt {

namespace {

// Decodes the entity at the start of `s` (which begins with '&'); returns the characters
// used, 0 when it is no entity.
std::size_t decodeEntity(std::string_view s, std::string& out) {
    const auto semi = s.find(';');
    // The limit keeps a stray ampersand from pairing with a semicolon far off; a name can have
    // nine characters at most.
    if (semi == std::string_view::npos || semi > 10) return 0;
    const std::string_view name = s.substr(1, semi - 1);
    static const std::map<std::string_view, const char*> named = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                                  {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    if (const auto it = named.find(name); it != named.end()) {
        out += it->second;
        return semi + 1;
    }
    if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits(name.substr(hex ? 2 : 1));
        if (digits.empty()) return 0;
        char* end = nullptr;
        const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // The digits must fill the whole name: #12ab is refused and stays in the text as written.
        if (*end != '\0') return 0;
        // Clamped to one past the last code point before narrowing, so a huge number cannot wrap
        // round to some ordinary character.
        Utf8::append(out, cp == 0 ? 0xFFFD : static_cast<std::uint32_t>(std::min(cp, 0x110000ul)));
        return semi + 1;
    }
    return 0;
}

std::string decodeText(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (const auto used = decodeEntity(s.substr(i), out)) {
                // One less, as the loop adds the last step. Decoded output is not looked at again,
                // so an escaped ampersand followed by "lt;" stays literal.
                i += used - 1;
                continue;
            }
        }
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

struct Tag {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
    std::map<std::string, std::string> attributes;
};

// Reads the tag in `s` (from '<' to '>' included); false when it is not a tag.
bool readTag(std::string_view s, Tag& tag) {
    std::size_t i = 1;
    if (i < s.size() && s[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const std::size_t nameStart = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '_')) ++i;
    // With no name, as in 1 < 2 > 0, the caller treats the '<' as text.
    if (i == nameStart) return false;
    tag.name = Strings::lower(s.substr(nameStart, i - nameStart));
    const std::size_t last = s.size() - 1;  // the '>'
    while (i < last) {
        while (i < last && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i >= last) break;
        if (s[i] == '/') {
            tag.selfClosing = true;
            ++i;
            continue;
        }
        const std::size_t keyStart = i;
        while (i < last && s[i] != '=' && s[i] != '/' && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        const std::string key = Strings::lower(s.substr(keyStart, i - keyStart));
        while (i < last && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::string value;
        if (i < last && s[i] == '=') {
            ++i;
            while (i < last && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            if (i < last && (s[i] == '"' || s[i] == '\'')) {
                const char quote = s[i++];
                const auto end = s.find(quote, i);
                // A quote left open ends at the '>'.
                const std::size_t stop = end == std::string_view::npos || end > last ? last : end;
                value = decodeText(s.substr(i, stop - i));
                i = stop + 1;
            } else {
                // Only whitespace ends an unquoted value, so a slash inside it is part of the
                // value and does not mark the tag self-closing.
                const std::size_t valueStart = i;
                while (i < last && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
                value = decodeText(s.substr(valueStart, i - valueStart));
            }
        }
        // An '=' with no key before it is consumed along with its value and dropped; a repeated
        // key keeps its last value.
        if (!key.empty()) tag.attributes[key] = value;
    }
    return true;
}

class Parser {
public:
    Parser(const TextFormat& base, const StyleSheet* styles) : _styles(styles) {
        // The base frame is never popped, so _stack.back() is valid throughout.
        _stack.push_back({"", base, false, false});
    }

    TextRuns run(std::string_view html) {
        std::size_t i = 0;
        while (i < html.size()) {
            if (html[i] == '<') {
                if (html.compare(i, 4, "<!--") == 0) {
                    const auto end = html.find("-->", i + 4);
                    // A comment left open swallows the rest of the input.
                    i = end == std::string_view::npos ? html.size() : end + 3;
                    continue;
                }
                const auto close = html.find('>', i);
                Tag tag;
                if (close != std::string_view::npos && readTag(html.substr(i, close - i + 1), tag)) {
                    handle(tag);
                    i = close + 1;
                    continue;
                }
            }
            // Searching from i + 1 gets past a '<' that opened no tag. 1 < 2 is read as "1 " and
            // "< 2", which append joins into one run.
            auto next = html.find('<', i + 1);
            if (next == std::string_view::npos) next = html.size();
            text(decodeText(html.substr(i, next - i)));
            i = next;
        }
        // The runs are moved out, so a Parser serves for one run.
        return std::move(_runs);
    }

private:
    // format and hidden are inherited from the enclosing frame, block is not. Nothing resets
    // hidden, so a child cannot show itself inside a hidden parent.
    struct Frame {
        std::string tag;
        TextFormat format;
        bool hidden;
        bool block;
    };

    const TextFormat& format() const { return _stack.back().format; }

    void append(const std::string& s) {
        if (s.empty()) return;
        if (!_runs.empty() && _runs.back().format == format())
            _runs.back().text += s;
        else
            _runs.push_back({s, format()});
        _endsWithBreak = s.back() == '\n';
        _empty = false;
    }

    // A closed block only asks for a break, which is written when more visible text comes; the
    // last block thus adds no newline at the end. A p holding a, followed by plain b, gives a,
    // newline, b.
    void text(const std::string& s) {
        if (s.empty() || _stack.back().hidden) return;
        if (_breakPending && !_empty && !_endsWithBreak) append("\n");
        _breakPending = false;
        append(s);
    }

    // An opening block breaks at once and uses up the pending break, so adjacent paragraphs are
    // parted by one newline, not two.
    void paragraphBreak() {
        if (!_empty && !_endsWithBreak) append("\n");
        _breakPending = false;
    }

    void handle(const Tag& tag) {
        if (tag.name == "br") {
            if (!tag.closing && !_stack.back().hidden) {
                // The br stands in for a pending break instead of adding to it.
                _breakPending = false;
                append("\n");
            }
            return;
        }
        if (tag.closing) {
            close(tag.name);
            return;
        }
        // The order below sets precedence: the enclosing format, then the tag's attributes, then
        // the tag's style, then the class's style.
        Frame frame{tag.name, format(), _stack.back().hidden, tag.name == "p"};
        TextFormat& f = frame.format;
        if (tag.name == "b" || tag.name == "strong") f.bold = true;
        auto attr = [&](const char* key) -> const std::string* {
            const auto it = tag.attributes.find(key);
            return it == tag.attributes.end() ? nullptr : &it->second;
        };
        if (tag.name == "font") {
            if (auto* c = attr("color"))
                if (auto rgb = StyleSheet::parseColor(*c)) f.color = *rgb;
            if (auto* face = attr("face"); face && !face->empty()) f.font = face->substr(0, face->find(','));
            if (auto* size = attr("size"); size && !size->empty()) {
                const double n = std::strtod(size->c_str(), nullptr);
                // A sign makes the size relative: with 12 in force, +2 gives 14 and -2 gives 10.
                // Unsigned text that is no number reads as 0 and is ignored.
                const double value = ((*size)[0] == '+' || (*size)[0] == '-') ? f.size.value_or(12) + n : n;
                if (value > 0) f.size = value;
            }
        }
        if (tag.name == "p")
            if (auto* align = attr("align")) f.align = Strings::lower(*align);
        if (tag.name == "textformat")
            if (auto* leading = attr("leading")) f.leading = std::strtod(leading->c_str(), nullptr);
        if (_styles) {
            applyStyle(frame, _styles->getStyle(tag.name));
            if (auto* cls = attr("class"); cls && !cls->empty()) applyStyle(frame, _styles->getStyle("." + *cls));
        }
        // Done before the push, so the newline takes the enclosing format. A self-closing block
        // still breaks but leaves no frame behind.
        if (frame.block) paragraphBreak();
        if (!tag.selfClosing) _stack.push_back(std::move(frame));
    }

    static void applyStyle(Frame& frame, const StyleSheet::Style* style) {
        if (!style) return;
        frame.format.merge(style->format);
        if (style->display == "block") frame.block = true;
        if (style->display == "inline") frame.block = false;
        if (style->display == "none") frame.hidden = true;
    }

    void close(const std::string& name) {
        // Searches from the innermost frame outwards and stops short of frame 0; a closing tag
        // without a match changes nothing.
        for (std::size_t i = _stack.size(); i-- > 1;) {
            if (_stack[i].tag != name) continue;
            // Closing an outer tag closes the ones left open inside it.
            bool block = false;
            for (std::size_t j = i; j < _stack.size(); ++j) block = block || _stack[j].block;
            _stack.resize(i);
            if (block) _breakPending = true;
            return;
        }
    }

    const StyleSheet* _styles;
    std::vector<Frame> _stack;
    TextRuns _runs;
    bool _breakPending = false;
    bool _endsWithBreak = false;
    bool _empty = true;
};

}  // namespace

TextRuns HtmlText::parse(std::string_view html, const TextFormat& base, const StyleSheet* styles) {
    return Parser(base, styles).run(Utf8::sanitize(html));
}

// Each character is replaced on its own, so the ampersands added here are not escaped again.
// Apostrophes stay as they are, so an attribute value made with this belongs in double quotes.
std::string HtmlText::escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace rt
