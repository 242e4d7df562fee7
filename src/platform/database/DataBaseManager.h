#pragma once

#include <memory>
#include <string>

#include "frameworks/core/ContextField.h"
#include "runtime/core/Value.h"

namespace rt {
class SharedStorage;
}

namespace platform {

// The platform's small persistent key-value store: the player list, the daily play records
// and the game's per-player memories. Every value is filed under category and key; while a
// player's game is open the player's code is put in front of every key. Values are live:
// what reaches the disk is each value's state when the store is written.
class DataBaseManager {
public:
    static constexpr const char* DB_NAME = "BRENVO";
    static constexpr double DB_VERSION = 1;
    static constexpr const char* VERSION_KEY = "VERSION";

    DataBaseManager() = delete;

    // Opens (or creates) the storage DB_NAME + "_" + gameCode; a storage without the
    // version entry is reset.
    static void init(const std::string& gameCode);
    static void setUserCode(const std::string& userCode);
    static const std::string& userCode();
    // The stored version; DB_VERSION when no storage is open.
    static double version();
    // Ignored when no storage is open.
    static void save(const std::string& category, const std::string& key, const rt::Value& value);
    // The stored value; `defaultValue` when nothing, null or an empty text is stored there;
    // null when no storage is open.
    static rt::Value load(const std::string& category, const std::string& key, const rt::Value& defaultValue);
    // Removes every entry, the version entry included.
    static void deleteDB();
    // Writes the storage to disk now.
    static void flush();
    // Removes every entry, then stores DB_VERSION under the version entry.
    static void reset();

    // Writes the storage and lets it go, as at the end of the application; the next `init`
    // reads it back from disk. The user code returns to the empty text.
    static void close();

    // The entry name of category and key under the current user code.
    static std::string entryName(const std::string& category, const std::string& key);

    // What the statics below hold, one per context (the storage writes itself when let go).
    struct State {
        std::shared_ptr<rt::SharedStorage> _storage;
        std::string _userCode;
    };

private:
    static constexpr fw::ContextField<State, &State::_storage> _storage{};
    static constexpr fw::ContextField<State, &State::_userCode> _userCode{};
};

}  // namespace platform
