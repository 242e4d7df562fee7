#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "service/Database.h"
#include "testing/TempDir.h"

namespace tp::testing {

// Both engines, for INSTANTIATE_TEST_SUITE_P; the cases are named after them.
::testing::internal::ParamGenerator<service::Engine> storeEngines();
std::string engineName(const ::testing::TestParamInfo<service::Engine>& info);

// A fresh, empty database of one engine for one test: a file in a folder of its own, or a
// database of its own on the PostgreSQL cluster the test run started (tests/service/pg-cluster),
// dropped afterwards with whatever is still connected to it. Without that cluster (a
// program run alone, the sanitizer stage) a PostgreSQL one is unavailable: skip the test.
class TestDatabase {
public:
    explicit TestDatabase(service::Engine engine);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    service::Engine engine() const { return _engine; }
    // What --db and the store take.
    const std::string& location() const { return _location; }
    operator const std::string&() const { return _location; }
    // PostgreSQL's name of it; empty for a file.
    const std::string& name() const { return _name; }
    // Empty when usable; else why not.
    const std::string& unavailable() const { return _unavailable; }

    // One integer from a query, read beside whatever else uses the database; -1 for no row.
    long long number(const std::string& sql) const;

    // The run's cluster: a URL of its maintenance database, empty when there is none.
    static std::string clusterUrl();
    // The password of the cluster's account (kept in its passfile, never in its URL).
    static std::string clusterPassword();
    // `url` with its database name replaced.
    static std::string withDatabase(const std::string& url, const std::string& name);

private:
    service::Engine _engine;
    std::unique_ptr<TempDir> _dir;
    std::string _location;
    std::string _name;  // PostgreSQL's database
    std::string _unavailable;
};

}  // namespace tp::testing

// In a test body or SetUp: skips the test when its database cannot be had.
#define TP_NEED_DATABASE(db) \
    if (!(db).unavailable().empty()) GTEST_SKIP() << (db).unavailable()

namespace service {
// Names the engine in a parameterised test's description.
inline void PrintTo(Engine engine, std::ostream* out) { *out << (engine == Engine::SQLite ? "SQLite" : "PostgreSQL"); }
}  // namespace service
