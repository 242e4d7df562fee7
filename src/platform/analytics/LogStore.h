#pragma once

#include <string>
#include <vector>

#include "runtime/core/Value.h"

namespace rt {
class SharedStorage;
}

namespace platform {

// Log sessions in a storage of their own, one entry per game of a session, so that damage
// to one entry costs at most that game's events. An entry is the session's stored form
// with just that game, its place (`queue`, the session's index; `part`, the game's) and a
// `check` over the session's and the game's own fields; every event carries a `check` too.
// Of a damaged entry every event whose check still holds is kept. The earlier layout, one
// entry holding every session, is read as well and replaced at the next write.
class LogStore {
public:
    static constexpr const char* ENTRY_PREFIX = "game_";

    // Puts the sessions (stored-object records, with `stuck` if they have it) in place of
    // the storage's log entries; the storage's next flush writes them in one transaction.
    static void put(rt::SharedStorage& storage, const std::vector<rt::Value>& sessions, const std::string& legacyKey);
    // The sessions the storage holds, as stored-object records, oldest first.
    static std::vector<rt::Value> get(const rt::SharedStorage& storage, const std::string& legacyKey);
    static bool holdsAny(const rt::SharedStorage& storage, const std::string& legacyKey);

    // The check of a record: over its fields but `check`, in their order.
    static double checkOf(const rt::Value& record);
};

}  // namespace platform
