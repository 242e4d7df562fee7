#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace service {

// Parses a request body as JSON, refusing nesting deeper than the service's forms need.
// None for anything that is not one JSON value.
std::optional<nlohmann::json> parseJsonBody(std::string_view body);

}  // namespace service
