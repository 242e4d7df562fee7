#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// Player codes: eight characters from capital letters and digits, without the look-alikes
// I, O, 0 and 1, so that a family can type a code read off paper. 32 symbols make 40 bits.
class PlayerCode {
public:
    static constexpr std::size_t LENGTH = 8;
    static constexpr std::string_view ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

    // A fresh code from the kernel's CSPRNG; throws std::runtime_error when it cannot read it.
    static std::string generate();
    // A code as typed (blanks around it dropped, small letters raised), or none when it
    // cannot be a code: wrong length, or a character outside letters and digits.
    static std::optional<std::string> normalise(std::string_view typed);
};

}  // namespace service
