#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace service {

// Copies an SQLite database into another database, a PostgreSQL one as a rule, whole or not
// at all: every row of every table with its ids, in one transaction of the target that
// commits only when the target was empty and each table's count is the source's.
class DatabaseMigration {
public:
    struct Result {
        std::string error;                                       // empty when the copy committed
        std::vector<std::pair<std::string, std::int64_t>> rows;  // each table's, in copy order
    };

    // The tables, in an order in which each row's references are copied before it.
    static const std::vector<std::string>& tables();

    // `from` must be an SQLite file; its missing schema steps are taken first, as any command
    // would. The target's schema is made when missing.
    static Result copy(const std::string& from, const std::string& to);
};

}  // namespace service
