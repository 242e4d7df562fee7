/*
 * Gives a test its own SQLite file or its own database on the run's PostgreSQL cluster. The
 * constructor reads the cluster's URL from a file, creates a uniquely named database through it
 * and derives the location from that URL; the destructor connects through the cluster URL again to
 * drop it. An empty name means there is nothing to drop.
 */
#include "testing/TestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>

namespace tp::testing {

::testing::internal::ParamGenerator<service::Engine> storeEngines() {
    return ::testing::Values(service::Engine::SQLite, service::Engine::PostgreSQL);
}

std::string engineName(const ::testing::TestParamInfo<service::Engine>& info) {
    return info.param == service::Engine::SQLite ? "SQLite" : "PostgreSQL";
}

std::string TestDatabase::clusterUrl() {
    std::ifstream in(TP_PG_CLUSTER_DIR "/url");
    std::string url;
    std::getline(in, url);
    // A missing file leaves the string empty, which the constructor reports as unavailable.
    return url;
}

std::string TestDatabase::clusterPassword() {
    std::ifstream in(TP_PG_CLUSTER_DIR "/pgpass");
    std::string line;
    std::getline(in, line);
    return line.substr(line.rfind(':') + 1);
}

std::string TestDatabase::withDatabase(const std::string& url, const std::string& name) {
    const std::size_t authority = url.find("://") + 3;
    const std::size_t slash = url.find('/', authority);
    const std::size_t query = url.find('?', authority);
    const std::size_t start = slash == std::string::npos ? std::min(query, url.size()) : slash;
    const std::size_t end = query == std::string::npos ? url.size() : query;
    return url.substr(0, start) + "/" + name + url.substr(end);
}

TestDatabase::TestDatabase(service::Engine engine) : _engine(engine) {
    if (engine == service::Engine::SQLite) {
        _dir = std::make_unique<TempDir>();
        _location = _dir->file("service.sqlite");
        return;
    }
    const std::string cluster = clusterUrl();
    if (cluster.empty()) {
        _unavailable = "no PostgreSQL cluster in this run (ctest starts one: the fixture pg_cluster.start)";
        return;
    }
    static std::atomic<int> made{0};
    // The pid separates test processes running side by side and the counter separates databases
    // within one. The name goes into the SQL unquoted, so it keeps to lower-case letters, digits
    // and underscores.
    _name = "tp_" + std::to_string(::getpid()) + "_" + std::to_string(++made) + "_" +
            std::to_string(std::random_device{}() % 100000);
    // A cluster named but not answering is a failure, never a skip.
    service::Database(cluster).exec(("CREATE DATABASE " + _name).c_str());
    _location = withDatabase(cluster, _name);
}

TestDatabase::~TestDatabase() {
    if (_name.empty()) return;
    try {
        service::Database(clusterUrl()).exec(("DROP DATABASE IF EXISTS " + _name + " WITH (FORCE)").c_str());
    } catch (const service::DatabaseError& e) {
        // An exception leaving a destructor would end the whole test program, so it is recorded as
        // a test failure instead.
        ADD_FAILURE() << "cannot drop " << _name << ": " << e.what();
    }
}

long long TestDatabase::number(const std::string& sql) const {
    service::Database db(_location);
    service::Statement st(db, sql);
    const long long n = st.step() ? st.integer(0) : -1;
    st.reset();
    return n;
}

}  // namespace tp::testing
