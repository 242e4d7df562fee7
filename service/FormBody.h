#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// An application/x-www-form-urlencoded body. None when it is not one: a bad percent
// escape, a field without a name, or a field given twice.
std::optional<std::map<std::string, std::string>> parseFormBody(std::string_view body);

}  // namespace service
