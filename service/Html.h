#pragma once

#include <string>
#include <string_view>

namespace service {

// Writing HTML and SVG text: every value from outside goes through escape().
class Html {
public:
    // Appends `text` with & < > " ' written as character references.
    static void escape(std::string& out, std::string_view text);
    static std::string escaped(std::string_view text);
    // Appends `value` with `decimals` digits after the point ("-0.0" written as "0.0"); one too
    // long for that in exponent form ("1.00e+300"), and "-" for one that is not a number or
    // asks for more digits than a double holds.
    static void number(std::string& out, double value, int decimals);
    static std::string number(double value, int decimals);
};

}  // namespace service
