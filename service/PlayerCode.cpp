/*
 * Draws new player codes and tidies typed ones. Neither step keeps state, and normalise accepts
 * every code that generate returns.
 */
#include "service/PlayerCode.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace service {

static_assert(PlayerCode::ALPHABET.size() == 32, "one symbol per 5 random bits keeps codes unbiased");

std::string PlayerCode::generate() {
    unsigned char bytes[LENGTH];
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted, so the loop resumes at got.
    while (got < LENGTH) {
        const ssize_t n = ::getrandom(bytes + got, LENGTH - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        got += static_cast<std::size_t>(n);
    }
    std::string code(LENGTH, ' ');
    // The mask keeps the low five bits, an index from 0 to 31: byte 200 gives 8, which is 'J'.
    for (std::size_t i = 0; i < LENGTH; ++i) code[i] = ALPHABET[bytes[i] & 31u];
    return code;
}

std::optional<std::string> PlayerCode::normalise(std::string_view typed) {
    while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
    while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.remove_suffix(1);
    if (typed.size() != LENGTH) return std::nullopt;
    std::string code(typed);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Wider than ALPHABET: I, O, 0 and 1 pass here too.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) return std::nullopt;
    }
    return code;
}

}  // namespace service
