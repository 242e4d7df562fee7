#pragma once

namespace service {

class Database;

// Every table of the service's database and the steps that bring an older file up to date.
// The file's user_version names the last step taken; each step runs once, in order, inside
// one transaction with the check, so that two programs opening the same file at once do not
// both take it.
class Schema {
public:
    static constexpr int VERSION = 5;

    // Creates what is missing and takes the steps not yet taken.
    static void prepare(Database& db);
};

}  // namespace service
