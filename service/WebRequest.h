#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// A request as the service's own handlers read it, whatever HTTP library carried it.
struct WebRequest {
    std::string method;                                        // "GET", "POST", ...
    std::string path;                                          // percent-decoded, without the query
    std::vector<std::pair<std::string, std::string>> query;    // decoded
    std::vector<std::pair<std::string, std::string>> headers;  // as they arrived
    std::string body;
    std::string remoteAddress;  // the client's address as text

    // The first header of that name (letter case ignored); empty when there is none.
    std::string header(std::string_view name) const;
    // The first query parameter of that name; empty when there is none.
    std::string param(std::string_view name) const;
};

}  // namespace service
