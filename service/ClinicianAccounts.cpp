/*
 * Keeps clinician accounts and their browser sessions in the database, storing passwords as
 * Argon2id strings and session tokens as plain digests. A sign-in passes the throttle, then a hash
 * check, then the updates that record it; the caller opens the session separately, and its token
 * later leads back to the account. The connection and its statements are shared by all threads
 * under one mutex, which is never held across an Argon2id run; a small semaphore limits those runs
 * instead. Query results are copied out and the statement reset before the lock goes.
 */
#include "service/ClinicianAccounts.h"

#include <sodium.h>

#include <stdexcept>

#include "runtime/core/Utf8.h"
#include "service/PlayerCode.h"
#include "service/Schema.h"
#include "service/Store.h"

namespace service {

namespace {

// Four groups of five symbols without look-alikes: 100 bits, easy to read off a screen.
std::string newPassword() {
    // Twenty symbols and three dashes make 23 characters, within the limits changePassword sets
    // for a clinician's own password.
    std::string password;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) password += '-';
        // randombytes_uniform has no modulo bias, so each symbol is equally likely whatever the
        // size of the alphabet.
        for (int i = 0; i < 5; ++i)
            password +=
                PlayerCode::ALPHABET[randombytes_uniform(static_cast<std::uint32_t>(PlayerCode::ALPHABET.size()))];
    }
    return password;
}

// The resulting string carries its own random salt and cost settings, so checking a password needs
// nothing else, and hashing the same password twice gives two different strings.
std::string argon2id(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("cannot hash the password: out of memory");
    return out;
}

std::string hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex writes two digits a byte and a closing zero: 32 bytes need 65 characters, and
    // dropping the zero leaves 64.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

}  // namespace

// The methods read columns by number, so the order of each SELECT list here and the indexes used
// below must change together.
struct ClinicianAccounts::Statements {
    explicit Statements(Database& db)
        : insert(db,
                 "INSERT INTO clinicians(name, password_hash, created_ms, is_admin) VALUES(?1, ?2, ?3, ?4) "
                 "ON CONFLICT(name) DO NOTHING"),
          byName(db,
                 "SELECT id, password_hash, must_change, locked_until_ms, is_admin FROM clinicians WHERE name = ?1"),
          byId(db, "SELECT password_hash, must_change, locked_until_ms, name FROM clinicians WHERE id = ?1"),
          succeeded(db, "UPDATE clinicians SET failed_signins = 0 WHERE id = ?1"),
          spendOneTime(db, "UPDATE clinicians SET password_hash = ?2 WHERE id = ?1 AND must_change = 1"),
          insertSession(db, "INSERT INTO clinician_sessions(token_hash, clinician_id, expires_ms) VALUES(?1, ?2, ?3)"),
          dropExpired(db, "DELETE FROM clinician_sessions WHERE expires_ms <= ?1"),
          setPassword(db,
                      "UPDATE clinicians SET password_hash = ?2, must_change = 0, failed_signins = 0 WHERE id = ?1"),
          sessionByHash(
              db,
              "SELECT s.id, s.name, s.must_change, s.is_admin FROM clinician_sessions t JOIN clinicians s ON s.id = "
              "t.clinician_id WHERE t.token_hash = ?1 AND t.expires_ms > ?2"),
          dropSession(db, "DELETE FROM clinician_sessions WHERE token_hash = ?1"),
          dropSessionsOf(db, "DELETE FROM clinician_sessions WHERE clinician_id = ?1"),
          reissue(db,
                  "UPDATE clinicians SET password_hash = ?2, must_change = 1, failed_signins = 0, "
                  "locked_until_ms = 0 WHERE name = ?1"),
          dropSessionsNamed(db,
                            "DELETE FROM clinician_sessions WHERE clinician_id = "
                            "(SELECT id FROM clinicians WHERE name = ?1)"),
          all(db, "SELECT id, name, must_change, is_admin FROM clinicians ORDER BY lower(name), id"),
          nameOf(db, "SELECT name FROM clinicians WHERE id = ?1") {}

    Statement insert, byName, byId, succeeded, spendOneTime, insertSession, dropExpired, setPassword, sessionByHash,
        dropSession, dropSessionsOf, reissue, dropSessionsNamed, all, nameOf;
};

ClinicianAccounts::ClinicianAccounts(const std::string& path, int busyTimeoutMs)
    : _db(path, busyTimeoutMs), _throttle(path, busyTimeoutMs) {
    // sodium_init returns 1 when the library is already running, so a second instance passes; only
    // a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("the cryptography library cannot start");
    _db.leaveCheckpointsToWriter();
    // The statements name these tables and columns, so the schema comes first.
    Schema::prepare(_db);
    _st = std::make_unique<Statements>(_db);
}

// Defined here because the unique_ptr can only delete Statements where that type is complete.
ClinicianAccounts::~ClinicianAccounts() = default;

std::string ClinicianAccounts::add(std::string_view name, std::int64_t nowMs, bool admin) {
    if (!Store::isValidName(name))
        throw std::invalid_argument("the name must be 1 to 100 characters without control characters");
    std::string password = newPassword();
    // Hashed before the lock is taken, so that the slow run holds up no other thread's queries.
    const std::string hash = hashPassword(password);
    std::lock_guard lock(_mutex);
    _st->insert.start().bind(1, name).bind(2, hash).bind(3, nowMs).bind(4, admin ? 1 : 0).run();
    // A taken name makes the insert do nothing instead of failing, so zero changed rows is how a
    // duplicate shows.
    if (_db.changes() != 1) throw std::invalid_argument("there is already a clinician with that name");
    return password;
}

std::string ClinicianAccounts::reissue(std::string_view name) {
    std::string password = newPassword();
    const std::string hash = hashPassword(password);
    std::lock_guard lock(_mutex);
    // The new password and the end of the old sessions take effect together; neither is committed
    // if the name is unknown.
    Transaction tx(_db);
    _st->reissue.start().bind(1, name).bind(2, hash).run();
    // Read before the delete runs, since it must count the account's row and not its sessions.
    if (_db.changes() != 1) throw std::invalid_argument("there is no clinician with that name");
    _st->dropSessionsNamed.start().bind(1, name).run();
    tx.commit();
    // Reached only after the commit, so a reissue that failed leaves the throttle's count alone.
    _throttle.forgive(name);
    return password;
}

SignInResult ClinicianAccounts::signIn(std::string_view name, std::string_view password, std::int64_t nowMs,
                                       std::string_view address) {
    // Refused before any hashing: a flood from one place costs nothing and holds up no one.
    if (const std::int64_t wait = _throttle.waitMs(name, address, nowMs); wait > 0)
        return {SignInOutcome::Throttled, {}, wait};
    std::optional<Clinician> who;
    std::string hash;
    {
        // The row is copied into who and hash so that the lock can go before the Argon2id check.
        std::lock_guard lock(_mutex);
        Statement& st = _st->byName.start().bind(1, name);
        if (st.step()) {
            who = Clinician{st.integer(0), std::string(name), st.integer(2) != 0, st.integer(4) != 0, {}};
            hash = st.text(1);
        }
        st.reset();
    }
    // Unknown names cost the same time as a real attempt, so that timing tells none apart.
    const bool ok = password.size() <= MAX_PASSWORD && verify(who ? hash : decoyHash(), password) && who;
    // An unknown name, a wrong password and an overlong one all get the same answer. The overlong
    // one is turned away without hashing, whether the name exists or not.
    if (!ok) {
        _throttle.failed(name, address, nowMs);
        return {SignInOutcome::Refused, {}, 0};
    }
    _throttle.succeeded(name, address, nowMs);
    // The one-time password opens this one session and no other: from now on it is a
    // hash of a secret nobody knows, until the clinician's own replaces it.
    const std::string spent = who->mustChangePassword ? hashPassword(randomToken()) : std::string();
    std::lock_guard lock(_mutex);
    // The update applies only while must_change is still 1, so a password the clinician has set in
    // the meantime is not overwritten. The flag itself stays set, which lets changePassword skip
    // the current password.
    if (who->mustChangePassword) _st->spendOneTime.start().bind(1, who->id).bind(2, spent).run();
    _st->succeeded.start().bind(1, who->id).run();
    return {SignInOutcome::SignedIn, *who, 0};
}

// An unknown account, a try that must wait and a wrong current password all return nothing; only
// success returns a token.
std::optional<std::string> ClinicianAccounts::changePassword(std::int64_t clinicianId, std::string_view current,
                                                             std::string_view password, std::int64_t nowMs,
                                                             std::string_view address) {
    // Lengths are in bytes: six letters of two bytes each already reach the minimum of 12.
    if (password.size() < MIN_PASSWORD || password.size() > MAX_PASSWORD || !rt::Utf8::valid(password))
        throw std::invalid_argument("a password is " + std::to_string(MIN_PASSWORD) + " to " +
                                    std::to_string(MAX_PASSWORD) + " characters long");
    std::string hash, name;
    bool forced = false, known = false;
    {
        std::lock_guard lock(_mutex);
        Statement& st = _st->byId.start().bind(1, clinicianId);
        if (st.step()) {
            known = true;
            // Here the hash is column 0, unlike in byName, where the id comes first.
            hash = st.text(0);
            // Taken from the database now and not from the caller, so the exemption ends as soon
            // as a password has been set.
            forced = st.integer(1) != 0;
            name = st.text(3);
        }
        st.reset();
    }
    if (!known) return std::nullopt;
    // Only the session of the spent one-time password may skip the current one; a stolen
    // cookie alone cannot take the account over from its owner. Guesses of it wait like
    // sign-ins do.
    if (!forced) {
        if (_throttle.waitMs(name, address, nowMs) > 0) return std::nullopt;
        if (current.size() > MAX_PASSWORD || !verify(hash, current)) {
            _throttle.failed(name, address, nowMs);
            return std::nullopt;
        }
    }
    const std::string newHash = hashPassword(password);
    std::string token = randomToken();
    std::lock_guard lock(_mutex);
    // Password, ended sessions and new session are committed as one, so a failure on the way
    // cannot leave the caller with a changed password and no session.
    Transaction tx(_db);
    _st->setPassword.start().bind(1, clinicianId).bind(2, newHash).run();
    // Every session opened before, the caller's and any stolen one, ends with the old password.
    _st->dropSessionsOf.start().bind(1, clinicianId).run();
    // Must follow the delete, which would otherwise remove this session too.
    _st->insertSession.start().bind(1, tokenHash(token)).bind(2, clinicianId).bind(3, nowMs + SESSION_MS).run();
    tx.commit();
    return token;
}

// Each Argon2id run takes tens of megabytes: a few at once, the others queued for a slot.
class ClinicianAccounts::HashSlot {
public:
    // Blocks while MAX_HASHES runs are under way, so it must not be created with _mutex held, or
    // every query would wait as well.
    explicit HashSlot(ClinicianAccounts& owner) : _owner(owner) { _owner._hashSlots.acquire(); }
    // Runs on exceptions too, so a hash that fails for lack of memory still gives its slot back.
    ~HashSlot() { _owner._hashSlots.release(); }
    // A copy would release the same slot twice.
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;

private:
    ClinicianAccounts& _owner;
};

std::string ClinicianAccounts::hashPassword(std::string_view password) {
    HashSlot slot(*this);
    return argon2id(password);
}

// Only 0 counts as a match, so a malformed hash reads as a wrong password. The cost settings come
// from the stored string, so older hashes stay valid if the constants change.
bool ClinicianAccounts::verify(const std::string& hash, std::string_view password) {
    HashSlot slot(*this);
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Made on first need and then kept. If hashing throws, call_once stays unfinished and the next
// caller tries again. The slot it takes is given back before verify asks for its own, so one
// thread never holds two.
const std::string& ClinicianAccounts::decoyHash() {
    std::call_once(_decoyMade, [this] { _decoy = hashPassword(randomToken()); });
    return _decoy;
}

// Checks no password and no account state, so it belongs after a signIn that ended in SignedIn.
std::string ClinicianAccounts::openSession(std::int64_t clinicianId, std::int64_t nowMs) {
    std::string token = randomToken();
    std::lock_guard lock(_mutex);
    // Expired rows are swept out whenever a session opens, so no timer is needed.
    _st->dropExpired.start().bind(1, nowMs).run();
    // Eight hours are 28,800,000 ms: a session opened at 1,000 expires at 28,801,000 and is last
    // accepted at 28,800,999.
    _st->insertSession.start().bind(1, tokenHash(token)).bind(2, clinicianId).bind(3, nowMs + SESSION_MS).run();
    return token;
}

std::optional<Clinician> ClinicianAccounts::session(std::string_view token, std::int64_t nowMs) {
    // randomToken always gives 64 digits, so any other length cannot match and is spared the
    // query.
    if (token.size() != 64) return std::nullopt;
    std::lock_guard lock(_mutex);
    Statement& st = _st->sessionByHash.start().bind(1, tokenHash(token)).bind(2, nowMs);
    std::optional<Clinician> who;
    if (st.step()) who = Clinician{st.integer(0), st.text(1), st.integer(2) != 0, st.integer(3) != 0, {}};
    st.reset();
    // Derived again from the cookie on each call, so the form token need not be stored.
    if (who) who->formToken = formTokenOf(token);
    return who;
}

// A token that matches no session deletes nothing and is no error.
void ClinicianAccounts::closeSession(std::string_view token) {
    std::lock_guard lock(_mutex);
    _st->dropSession.start().bind(1, tokenHash(token)).run();
}

// Names that differ only in case, such as "Ann" and "ann", are ordered by id, so the list keeps a
// steady order.
std::vector<Clinician> ClinicianAccounts::list() {
    std::lock_guard lock(_mutex);
    std::vector<Clinician> out;
    Statement& st = _st->all.start();
    while (st.step()) out.push_back(Clinician{st.integer(0), st.text(1), st.integer(2) != 0, st.integer(3) != 0, {}});
    st.reset();
    return out;
}

std::optional<std::string> ClinicianAccounts::nameOf(std::int64_t id) {
    std::lock_guard lock(_mutex);
    Statement& st = _st->nameOf.start().bind(1, id);
    std::optional<std::string> name;
    if (st.step()) name = st.text(0);
    st.reset();
    return name;
}

std::optional<std::int64_t> ClinicianAccounts::idOf(std::string_view name) {
    std::lock_guard lock(_mutex);
    // Shares the sign-in query but reads only the id, leaving the password hash untouched.
    Statement& st = _st->byName.start().bind(1, name);
    std::optional<std::int64_t> id;
    if (st.step()) id = st.integer(0);
    st.reset();
    return id;
}

// Bound to the session and out of reach of any page of another site: it cannot read the
// cookie it would be made from.
std::string ClinicianAccounts::formTokenOf(std::string_view sessionToken) {
    // The prefix makes this differ from the plain digest of the token, so the value put in pages
    // is not the key stored in the database.
    return tokenHash(std::string("form:") + std::string(sessionToken));
}

std::string ClinicianAccounts::randomToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return hex(bytes, sizeof bytes);
}

// sodium_memcmp needs equal lengths, so these are compared first; the time taken can tell only
// whether the lengths differ.
bool ClinicianAccounts::sameSecret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A fast unsalted digest is enough because tokens are 256 random bits, unlike passwords. It has to
// give the same result every time, since sessions are looked up by it.
std::string ClinicianAccounts::tokenHash(std::string_view token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return hex(digest, sizeof digest);
}

}  // namespace service
