/*
 * Compares the trimmed, lowercased text before the first semicolon, or everything if none.
 */
#include "service/MediaType.h"

#include "runtime/core/Strings.h"

namespace service {

bool isMediaType(std::string_view contentType, std::string_view wanted) {
    return rt::Strings::lower(rt::Strings::trim(contentType.substr(0, contentType.find(';')))) == wanted;
}

}  // namespace service
