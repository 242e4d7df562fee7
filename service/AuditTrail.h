#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/Database.h"

namespace service {

// One thing someone did in the specialists' area. A child is named by the player's internal
// id alone, never by name or code, so that an erasure leaves every row as it was and what
// is left links to no one.
struct AuditEntry {
    std::int64_t atMs = 0;
    std::optional<std::int64_t> clinicianId;  // none for a sign-in with an unknown name
    std::string clinician;                    // the account's name then; empty when none
    std::string address;                      // the client's address
    std::string action;                       // "sign-in", "view", "enrol", ...
    std::optional<std::int64_t> playerId;
    std::string detail;  // what changed, never a child's name, date of birth or code
};

// The record of every access to a child and every change, appended only: nothing in the
// service edits or removes a row. Its own connection; safe from any thread.
class AuditTrail {
public:
    AuditTrail(const std::string& path, int busyTimeoutMs = Database::BUSY_TIMEOUT_MS);

    void record(const AuditEntry& entry);
    // Appends `entry` through another connection's statement, inside whatever transaction
    // that connection runs; the statement is made from INSERT_SQL.
    static void append(Statement& insert, const AuditEntry& entry);
    static const char* const INSERT_SQL;
    // The latest `limit` rows, newest first.
    std::vector<AuditEntry> latest(std::size_t limit);
    // Every row, oldest first.
    void each(const std::function<void(const AuditEntry&)>& take);

private:
    Database _db;
    Statement _insert, _latest, _all;
    std::mutex _mutex;
};

}  // namespace service
