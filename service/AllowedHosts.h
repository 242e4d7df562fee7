#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace service {

// The host names a request may be addressed to. A page of another site that a rebinding
// name points at this machine sends its own name as Host; only the names the service is
// known by are answered.
class AllowedHosts {
public:
    // The loopback names, the bound address and every public name (letter case and a final
    // dot ignored).
    AllowedHosts(std::string_view boundAddress, const std::vector<std::string>& publicHosts);

    // Whether a Host header ("name", "name:port", "[v6]:port") names one of them.
    bool allows(std::string_view hostHeader) const;

    // The name of a Host header, lower case, without port, brackets or final dot; empty when
    // it is not one.
    static std::string nameOf(std::string_view hostHeader);

private:
    std::vector<std::string> _names;
};

}  // namespace service
