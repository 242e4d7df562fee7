#pragma once

#include <string>

namespace service {

// Whole copies of a database file through SQLite's online backup: a consistent picture of
// the database at one moment, taken while the service goes on writing, and checked before
// anyone relies on it.
class DatabaseCopy {
public:
    // Copies `from` into `to` (made afresh, 0600, put in place whole) and checks the copy;
    // empty when all is well, else what went wrong, `to` left as it was.
    static std::string backup(const std::string& from, const std::string& to);
    // Checks `from`, then copies it over `to`; the same answer as backup().
    static std::string restore(const std::string& from, const std::string& to);
    // "ok", or what the database's integrity check found.
    static std::string integrity(const std::string& path);
};

}  // namespace service
