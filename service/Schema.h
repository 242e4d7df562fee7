#pragma once

namespace service {

class Database;

// Every table of the service's database and the steps that bring an older one up to date,
// written once for both engines. The version names the last step taken (an SQLite file's
// user_version, PostgreSQL's schema_version table); each step runs once, in order, inside one
// transaction with the check, so that two programs opening the same database at once do not
// both take it. Forward only: a database of a later version is refused untouched.
class Schema {
public:
    static constexpr int VERSION = 6;

    // Creates what is missing and takes the steps not yet taken.
    static void prepare(Database& db);
};

}  // namespace service
