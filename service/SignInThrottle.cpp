/*
 * Keeps failure counts as rows of sign_in_counts and turns them into waits. A failure upserts an
 * address row, a name row and a pair row in one transaction; waitMs reads the same three back and
 * works out what is left of each wait; a success drops the address row and marks the pair trusted.
 * Rows are found by what addressKey and nameKey return, so a method that skipped them would miss
 * the others' rows. One mutex guards the connection and its prepared statements.
 */
#include "service/SignInThrottle.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "service/Schema.h"

namespace service {

namespace {

// The kinds of count, the table's `scope`.
constexpr int ADDRESS = 0, NAME = 1, PAIR = 2;

// Cut to a fixed length so that a row's size stays bounded; a shorter address passes unchanged.
std::string addressKey(std::string_view address) { return std::string(address.substr(0, SignInThrottle::NAME_BYTES)); }

}  // namespace

// Numbered parameters, upserts and nothing one engine alone knows, so that every engine runs
// them as they are.
struct SignInThrottle::Statements {
    // The scope numbers written in the SQL are ADDRESS, NAME and PAIR and must change with them. A
    // failure leaves `trusted` as it was, so a pair that once signed in stays trusted through
    // later mistakes.
    explicit Statements(Database& db)
        : counts(db,
                 "SELECT scope, failures, last_ms, trusted FROM sign_in_counts WHERE "
                 "(scope = 0 AND address = ?1 AND name = '') OR (scope = 1 AND address = '' AND name = ?2) OR "
                 "(scope = 2 AND address = ?1 AND name = ?2)"),
          // A count idle for FORGET_MS starts again at this failure.
          failed(
              db,
              "INSERT INTO sign_in_counts(scope, address, name, failures, last_ms, trusted) VALUES "
              "(0, ?1, '', 1, ?3, 0), (1, '', ?2, 1, ?3, 0), (2, ?1, ?2, 1, ?3, 0) "
              "ON CONFLICT(scope, address, name) DO UPDATE SET failures = CASE WHEN excluded.last_ms - "
              "sign_in_counts.last_ms >= ?4 THEN 1 ELSE sign_in_counts.failures + 1 END, last_ms = excluded.last_ms"),
          trusted(
              db,
              "INSERT INTO sign_in_counts(scope, address, name, failures, last_ms, trusted) VALUES (2, ?1, ?2, 0, ?3, "
              "1) "
              "ON CONFLICT(scope, address, name) DO UPDATE SET failures = 0, last_ms = excluded.last_ms, trusted = 1"),
          clearAddress(db, "DELETE FROM sign_in_counts WHERE scope = 0 AND address = ?1 AND name = ''"),
          forgive(db,
                  "DELETE FROM sign_in_counts WHERE (scope = 1 AND address = '' AND name = ?1) OR "
                  "(scope = 2 AND name = ?1 AND trusted = 0)"),
          // Forgotten counts tell nothing any more; a trusted pair is kept until the cap.
          forget(db, "DELETE FROM sign_in_counts WHERE last_ms <= ?1 AND trusted = 0"),
          // Ties of time broken by the key, so that exactly the newest stay.
          cap(db,
              "DELETE FROM sign_in_counts WHERE scope = ?1 AND (last_ms, address, name) < (SELECT last_ms, address, "
              "name FROM sign_in_counts WHERE scope = ?1 ORDER BY last_ms DESC, address DESC, name DESC LIMIT 1 OFFSET "
              "?2)") {}

    Statement counts, failed, trusted, clearAddress, forgive, forget, cap;
};

SignInThrottle::SignInThrottle(const std::string& path, int busyTimeoutMs, std::size_t maxEntries)
    : _db(path, busyTimeoutMs), _maxEntries(std::max<std::size_t>(maxEntries, 1)) {
    // Only a negative result is a failure; sodium_init returns 1 when the library was already
    // started.
    if (sodium_init() < 0) throw std::runtime_error("the cryptography library cannot start");
    Schema::prepare(_db);
    _st = std::make_unique<Statements>(_db);
}

SignInThrottle::~SignInThrottle() = default;

// Doubles from FIRST_WAIT_MS: 1 failure gives 1000 ms, 4 give 8000, and 7 would give 64000 but are
// held to 60000. The shift stops at 30 so that a huge count cannot overflow before the cap
// applies.
std::int64_t SignInThrottle::waitAfter(int failures) {
    if (failures <= 0) return 0;
    const int doublings = std::min(failures - 1, 30);
    return std::min(FIRST_WAIT_MS << doublings, MAX_WAIT_MS);
}

// The hash takes no key, so every process gets the same result for a name and they share its
// count. The cut may split a multi-byte character, which does not matter to a hash of bytes.
std::string SignInThrottle::nameKey(std::string_view name) {
    name = name.substr(0, NAME_BYTES);
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(name.data()), name.size(), nullptr,
                       0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::int64_t SignInThrottle::waitMs(std::string_view name, std::string_view address, std::int64_t nowMs) {
    const std::string place = addressKey(address), key = nameKey(name);
    std::int64_t remaining[3] = {0, 0, 0};
    bool failedHere = false, trusted = false;
    std::lock_guard lock(_mutex);
    Statement& st = _st->counts.start().bind(1, place).bind(2, key);
    while (st.step()) {
        const auto scope = st.integer(0);
        // The scope indexes `remaining`, so an unknown one must not get past here.
        if (scope < ADDRESS || scope > PAIR) continue;
        const int failures = static_cast<int>(st.integer(1));
        const std::int64_t lastMs = st.integer(2);
        // An idle row counts for nothing even while it is still in the table. For a live one, 3
        // failures with the last at 10000 and now at 12500 leave 10000 + 4000 - 12500 = 1500 ms.
        const bool live = nowMs - lastMs < FORGET_MS;
        if (live) remaining[scope] = std::max<std::int64_t>(0, lastMs + waitAfter(failures) - nowMs);
        if (scope == PAIR) {
            failedHere = failures > 0 && live;
            trusted = st.integer(3) != 0;
        }
    }
    st.reset();
    std::int64_t wait = std::max(remaining[ADDRESS], remaining[PAIR]);
    // The name's wait needs a live failure of this very pair, so an address trying a name for the
    // first time is not held by other addresses' failures.
    if (failedHere && !trusted) wait = std::max(wait, remaining[NAME]);
    return wait;
}

// The subquery finds the oldest row to keep, at offset _maxEntries - 1, and the rows before it go.
// With fewer rows it finds none and nothing is deleted. The constructor's minimum of 1 keeps the
// offset from going below 0.
void SignInThrottle::trim(int scope) {
    // Keeps the newest _maxEntries.
    _st->cap.start().bind(1, scope).bind(2, static_cast<std::int64_t>(_maxEntries - 1)).run();
}

void SignInThrottle::write(const std::function<void()>& change) {
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(_db);
            // One writer of the counts at a time, as SQLite's write lock makes it there: the
            // sweeps of two processes would otherwise deadlock, and each would keep its cap
            // without seeing the other's new rows.
            if (_db.engine() == Engine::PostgreSQL) _db.exec("SELECT pg_advisory_xact_lock(7152643)");
            change();
            tx.commit();
            return;
        } catch (const DatabaseError& e) {
            // `change` can run up to WRITE_TRIES times, so it must do its whole work afresh each
            // time. The last failure, or one that a retry cannot help, reaches the caller.
            if (!e.retryable() || attempt >= WRITE_TRIES) throw;
        }
    }
}

void SignInThrottle::failed(std::string_view name, std::string_view address, std::int64_t nowMs) {
    const std::string place = addressKey(address), key = nameKey(name);
    std::lock_guard lock(_mutex);
    write([&] {
        // A row idle for exactly FORGET_MS goes, matching the strict comparison in waitMs. Trusted
        // pairs are spared here, which is why the upsert must restart an idle count itself.
        _st->forget.start().bind(1, nowMs - FORGET_MS).run();
        _st->failed.start().bind(1, place).bind(2, key).bind(3, nowMs).bind(4, FORGET_MS).run();
        for (const int scope : {ADDRESS, NAME, PAIR}) trim(scope);
    });
}

// The name's own count is left alone: a trusted pair is exempt from it, and other addresses stay
// held back. Only a pair row can be added here, so only that kind is trimmed.
void SignInThrottle::succeeded(std::string_view name, std::string_view address, std::int64_t nowMs) {
    const std::string place = addressKey(address), key = nameKey(name);
    std::lock_guard lock(_mutex);
    write([&] {
        _st->clearAddress.start().bind(1, place).run();
        _st->trusted.start().bind(1, place).bind(2, key).bind(3, nowMs).run();
        trim(PAIR);
    });
}

void SignInThrottle::forgive(std::string_view name) {
    const std::string key = nameKey(name);
    std::lock_guard lock(_mutex);
    _st->forgive.start().bind(1, key).run();
}

}  // namespace service
