#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>
#include <vector>

#include "service/Database.h"
#include "service/SignInThrottle.h"

namespace service {

struct Clinician {
    std::int64_t id = 0;
    std::string name;
    bool mustChangePassword = false;  // still on the one-time password it was given
    bool admin = false;               // sees every child and runs the accounts
    std::string formToken;            // what the session's own forms carry; empty outside one
};

// Throttled: tried again too soon after failures from the same address or for the same name;
// nothing was checked.
enum class SignInOutcome { SignedIn, Refused, Throttled };

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::Refused;
    Clinician clinician;      // when signed in
    std::int64_t waitMs = 0;  // when throttled: until the next try may be checked
};

// The clinicians who may read the players' logs, and their signed-in browser sessions.
// Passwords are kept only as Argon2id strings; session tokens only as their hashes. Times
// are milliseconds since the Unix epoch, given by the caller. Safe from any thread.
class ClinicianAccounts {
public:
    // Argon2id runs at once; more sign-ins wait for a slot.
    static constexpr int MAX_HASHES = 2;
    static constexpr std::int64_t SESSION_MS = 8LL * 3600 * 1000;
    static constexpr std::size_t MIN_PASSWORD = 12;
    static constexpr std::size_t MAX_PASSWORD = 256;

    explicit ClinicianAccounts(const std::string& path, int busyTimeoutMs = Database::BUSY_TIMEOUT_MS);
    ~ClinicianAccounts();

    // A new account; the password it returns is shown once and stored only as a hash.
    // Throws std::invalid_argument for a name that cannot be stored or is taken.
    std::string add(std::string_view name, std::int64_t nowMs, bool admin = false);
    // The way back in after a lost first session or a forgotten password: a new one-time
    // password (returned, stored only as a hash) with the forced change, every session of the
    // account ended and the name's own count of failures forgotten, in one transaction. Throws std::invalid_argument
    // for an unknown name, changing nothing.
    std::string reissue(std::string_view name);
    // Failures make the next try from the same address, or for the same name from an address
    // that failed on it, wait (SignInThrottle); a try that comes too soon is refused unchecked.
    // The one-time password opens a single session: the sign-in spends it.
    SignInResult signIn(std::string_view name, std::string_view password, std::int64_t nowMs,
                        std::string_view address = {});

    // Replaces the password and ends every session of the account; the token of a fresh one
    // for the caller. Past the forced change of the one-time password, `current` must be the
    // password in use: a wrong one changes nothing and counts as a failed sign-in from
    // `address`, and so does a try while that must wait (none then). Throws std::invalid_argument for a password
    // shorter than MIN_PASSWORD or longer than MAX_PASSWORD bytes, or not UTF-8.
    std::optional<std::string> changePassword(std::int64_t clinicianId, std::string_view current,
                                              std::string_view password, std::int64_t nowMs,
                                              std::string_view address = {});

    // A fresh random session token; only its hash is stored.
    std::string openSession(std::int64_t clinicianId, std::int64_t nowMs);
    std::optional<Clinician> session(std::string_view token, std::int64_t nowMs);
    void closeSession(std::string_view token);
    // Every account, by name; no form tokens.
    std::vector<Clinician> list();
    std::optional<std::string> nameOf(std::int64_t id);
    std::optional<std::int64_t> idOf(std::string_view name);
    // The token the forms of the session with this cookie carry.
    static std::string formTokenOf(std::string_view sessionToken);

    // 32 random bytes as 64 small hex digits.
    static std::string randomToken();
    // Whether both are the same, in time that does not depend on where they differ.
    static bool sameSecret(std::string_view a, std::string_view b);

private:
    struct Statements;
    class HashSlot;
    std::string hashPassword(std::string_view password);
    bool verify(const std::string& hash, std::string_view password);
    const std::string& decoyHash();
    static std::string tokenHash(std::string_view token);

    Database _db;
    std::unique_ptr<Statements> _st;
    std::mutex _mutex;
    std::counting_semaphore<MAX_HASHES> _hashSlots{MAX_HASHES};
    SignInThrottle _throttle;
    std::once_flag _decoyMade;
    std::string _decoy;
};

}  // namespace service
