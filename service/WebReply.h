#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// An answer as the service's own handlers write it, whatever HTTP library carries it.
struct WebReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Replaces every header of that name (letter case ignored) with this one.
    void set(std::string_view name, std::string value);
    // One more header of that name, as Set-Cookie needs.
    void add(std::string_view name, std::string value);
    void content(std::string text, std::string_view type);
    // The first header of that name; empty when there is none.
    std::string header(std::string_view name) const;
};

}  // namespace service
