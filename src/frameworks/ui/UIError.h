#pragma once

#include <stdexcept>
#include <string_view>

namespace fw {

// A write that the toolkit forbids (scaling or turning an element that lays itself out).
class UIError : public std::logic_error {
public:
    explicit UIError(std::string_view message) : std::logic_error(std::string(message)) {}
};

}  // namespace fw
