#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace fw {

// A misuse of the training log (no session, no game for an ear, a response without a
// presentation). The message always begins "Data Error: ".
class DataError : public std::runtime_error {
public:
    static constexpr std::string_view PREFIX = "Data Error: ";

    // `detail` is the text after the prefix.
    explicit DataError(std::string_view detail);
};

}  // namespace fw
