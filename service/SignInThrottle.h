#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "service/Database.h"

namespace service {

// Failed sign-ins counted per client address, per typed name and per name from an address,
// each answered with a growing wait (1, 2, 4 … s, at most MAX_WAIT_MS) before that key may try
// again. A name's own count holds back only addresses that failed on it and never signed in
// with it, so that whoever floods a name from elsewhere never keeps its owner out; names are
// counted whether or not they have an account, so that the waits tell no name apart. Kept in
// the database (table sign_in_counts), so that every service process on it sees the same
// counts; bounded; its own connection, safe from any thread. Times are milliseconds, given by
// the caller.
class SignInThrottle {
public:
    static constexpr std::int64_t FIRST_WAIT_MS = 1000;
    static constexpr std::int64_t MAX_WAIT_MS = 60'000;
    // A count without a failure for this long starts again.
    static constexpr std::int64_t FORGET_MS = 15 * 60'000;
    // Rows kept of each kind (address, name, pair); past it the oldest go.
    static constexpr std::size_t MAX_ENTRIES = 20'000;
    // Names are counted by at most this many first bytes (no account's is longer), so that
    // a flood of huge names cannot fill the table.
    static constexpr std::size_t NAME_BYTES = 128;

    explicit SignInThrottle(const std::string& path, int busyTimeoutMs = Database::BUSY_TIMEOUT_MS,
                            std::size_t maxEntries = MAX_ENTRIES);
    ~SignInThrottle();

    // How long this attempt must still wait; 0 when it may be checked now.
    std::int64_t waitMs(std::string_view name, std::string_view address, std::int64_t nowMs);
    void failed(std::string_view name, std::string_view address, std::int64_t nowMs);
    void succeeded(std::string_view name, std::string_view address, std::int64_t nowMs);
    // Forgets the name's counts, its own and from each address, but not the addresses' own
    // (a new one-time password was issued).
    void forgive(std::string_view name);

    // The wait after `failures` failures in a row.
    static std::int64_t waitAfter(int failures);
    // What a typed name is counted under: a hash of its first NAME_BYTES bytes, so that
    // whatever was typed (a password in the wrong field, bytes that are not text) is never
    // stored as it was.
    static std::string nameKey(std::string_view name);

private:
    struct Statements;
    // A write that meets a conflict the engine calls passing runs again.
    static constexpr int WRITE_TRIES = 5;
    void trim(int scope);
    // Runs `change` in a transaction, again when the engine says it may succeed that way.
    void write(const std::function<void()>& change);

    Database _db;
    std::unique_ptr<Statements> _st;
    std::size_t _maxEntries;
    std::mutex _mutex;
};

}  // namespace service
