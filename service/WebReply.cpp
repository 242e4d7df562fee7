/*
 * Keeps a reply's headers as an ordered list that can hold one name several times. Setting drops
 * the matches and appends, adding just appends, and reading returns the first match.
 */
#include "service/WebReply.h"

#include <strings.h>

#include <algorithm>

namespace service {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because strncasecmp gets raw pointers and a bound, not
    // terminated strings.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

void WebReply::set(std::string_view name, std::string value) {
    std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
    add(name, std::move(value));
}

void WebReply::add(std::string_view name, std::string value) {
    headers.emplace_back(std::string(name), std::move(value));
}

void WebReply::content(std::string text, std::string_view type) {
    body = std::move(text);
    set("Content-Type", std::string(type));
}

std::string WebReply::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (sameName(n, name)) return v;
    return {};
}

}  // namespace service
