#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace service {

// Failed sign-ins counted per client address, per typed name and per name from an address,
// each answered with a growing wait (1, 2, 4 … s, at most MAX_WAIT_MS) before that key may try
// again. A name's own count holds back only addresses that failed on it and never signed in
// with it, so that whoever floods a name from elsewhere never keeps its owner out; names are
// counted whether or not they have an account, so that the waits tell no name apart. Kept in
// memory, bounded; safe from any thread. Times are milliseconds, given by the caller.
class SignInThrottle {
public:
    static constexpr std::int64_t FIRST_WAIT_MS = 1000;
    static constexpr std::int64_t MAX_WAIT_MS = 60'000;
    // A count without a failure for this long starts again.
    static constexpr std::int64_t FORGET_MS = 15 * 60'000;
    static constexpr std::size_t MAX_ENTRIES = 20'000;
    // Names are counted by at most this many first bytes (no account's is longer), so that
    // a flood of huge names cannot fill memory.
    static constexpr std::size_t NAME_BYTES = 128;

    // How long this attempt must still wait; 0 when it may be checked now.
    std::int64_t waitMs(std::string_view name, std::string_view address, std::int64_t nowMs);
    void failed(std::string_view name, std::string_view address, std::int64_t nowMs);
    void succeeded(std::string_view name, std::string_view address, std::int64_t nowMs);
    // Forgets the name's counts, its own and from each address, but not the addresses' own
    // (a new one-time password was issued).
    void forgive(std::string_view name);

    // The wait after `failures` failures in a row.
    static std::int64_t waitAfter(int failures);

private:
    struct Count {
        int failures = 0;
        std::int64_t lastMs = 0;
        bool trusted = false;  // a pair that has signed in
    };
    using Table = std::unordered_map<std::string, Count>;

    static std::string nameKey(std::string_view name) { return std::string(name.substr(0, NAME_BYTES)); }
    static std::string pairKey(std::string_view name, std::string_view address);
    std::int64_t remaining(const Table& table, const std::string& key, std::int64_t nowMs) const;
    Count& entry(Table& table, const std::string& key, std::int64_t nowMs);

    std::mutex _mutex;
    Table _addresses, _names, _pairs;
};

}  // namespace service
