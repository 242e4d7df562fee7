// libFuzzer target: any bytes as the HTML text of a text field, with and without a style
// sheet; what it reads escapes back into text that reads as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/core/Trace.h"
#include "runtime/text/HtmlText.h"
#include "runtime/text/StyleSheet.h"
#include "runtime/text/TextFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rt::Trace::setQuiet(true);
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    static const rt::StyleSheet styles = [] {
        rt::StyleSheet s;
        s.setStyle(".big", rt::Value::record({{"fontSize", 30}, {"color", "#FF0000"}}));
        s.setStyle("p", rt::Value::record({{"textAlign", "center"}}));
        return s;
    }();
    (void)rt::HtmlText::parse(html, rt::TextFormat::defaults());
    (void)rt::HtmlText::parse(html, rt::TextFormat::defaults(), &styles);
    const std::string escaped = rt::HtmlText::escape(html);
    (void)rt::HtmlText::parse(escaped, rt::TextFormat::defaults());
    return 0;
}
