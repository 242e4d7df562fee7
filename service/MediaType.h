#pragma once

#include <string_view>

namespace service {

// Whether a Content-Type value names the media type `wanted` (given in small letters):
// parameters, surrounding spaces and the letters' case do not count.
bool isMediaType(std::string_view contentType, std::string_view wanted);

}  // namespace service
