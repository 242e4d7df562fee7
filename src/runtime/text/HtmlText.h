#pragma once

#include <string>
#include <string_view>

#include "runtime/text/TextRun.h"

namespace rt {

class StyleSheet;

// The HTML that text fields take: <p> (with align), <br>, <b>, <strong>, <font> (color,
// face, size), <span class>, <textformat leading>; other tags are left out and their text
// kept. Entities &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones are decoded; a "<"
// that starts no tag is text. Line breaks in the source are kept.
class HtmlText {
public:
    // The runs of `html`, starting from the complete format `base`; the style sheet, when
    // given, styles tags by name and elements by class after the tags' own meaning.
    static TextRuns parse(std::string_view html, const TextFormat& base, const StyleSheet* styles = nullptr);

    // Plain text made safe to put into HTML.
    static std::string escape(std::string_view text);
};

}  // namespace rt
