#pragma once

#include <optional>
#include <string_view>

namespace service {

// A decimal number written as text, blanks around it allowed, nothing else; "1e3" and
// "-2.5" read, "12abc", "" and "nan" do not.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace service
