/*
 * Decides whether a Host header names this service. The constructor brings the known names to one
 * form, lower case and without a port, so that allows() can compare by plain equality. What
 * nameOf() can't read becomes an empty string, which is neither stored nor matched. The list is
 * filled by the constructor and only read after it.
 */
#include "service/AllowedHosts.h"

#include <algorithm>

namespace service {

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Two colons at different places mean a bare IPv6 address: in "::1" the first is at 0 and the last
// at 1. nameOf() would take the ":1" after the first as a port and give nothing.
AllowedHosts::AllowedHosts(std::string_view boundAddress, const std::vector<std::string>& publicHosts) {
    for (const char* loopback : {"localhost", "127.0.0.1", "::1"}) _names.emplace_back(loopback);
    // A bare address is a name of its own; a bracketed one or one with a port is read as Host.
    const std::string bound =
        !boundAddress.empty() && boundAddress.find(':') != boundAddress.rfind(':') && boundAddress.front() != '['
            ? lowered(boundAddress)
            : nameOf(boundAddress);
    if (!bound.empty()) _names.push_back(bound);
    for (const std::string& host : publicHosts) {
        const std::string name = nameOf(host);
        if (!name.empty()) _names.push_back(name);
    }
}

std::string AllowedHosts::nameOf(std::string_view host) {
    std::string_view name;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return {};
        const std::string_view after = host.substr(close + 1);
        if (!after.empty() && !(after.front() == ':' && allDigits(after.substr(1)))) return {};
        name = host.substr(1, close - 1);
    } else {
        const auto colon = host.find(':');
        // A colon must be followed by digits alone: "name:80" passes, "name:" and "a:b:80" do not.
        if (colon != std::string_view::npos && !allDigits(host.substr(colon + 1))) return {};
        name = host.substr(0, colon);
    }
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.empty()) return {};
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == ':' || c == '_';
        if (!ok) return {};
    }
    return lowered(name);
}

bool AllowedHosts::allows(std::string_view hostHeader) const {
    const std::string name = nameOf(hostHeader);
    return !name.empty() && std::find(_names.begin(), _names.end(), name) != _names.end();
}

}  // namespace service
