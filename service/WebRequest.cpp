/*
 * Looks up request values by scanning name and value pairs in order, so the first of any
 * duplicates wins.
 */
#include "service/WebRequest.h"

#include <strings.h>

namespace service {

std::string WebRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
    return {};
}

// Unlike header names, parameter names must match in letter case.
std::string WebRequest::param(std::string_view name) const {
    for (const auto& [n, v] : query)
        if (n == name) return v;
    return {};
}

}  // namespace service
