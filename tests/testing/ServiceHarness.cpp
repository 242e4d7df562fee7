/*
 * Runs programs and the service as child processes and talks to the service over HTTP. One-off
 * commands go through runProgram, which spawns, waits and then reads the output files;
 * ServiceProcess uses the same spawn but keeps the child running and polls its output for the
 * port. Children get the test's environment with TZ set to UTC, unless the caller's changes say
 * otherwise. The process id in ServiceProcess is the shared state: -1 means there is nothing left
 * to signal or wait for.
 */
#include "testing/ServiceHarness.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "service/Database.h"
#include "testing/Files.h"
#include "testing/ProcessArgs.h"

extern char** environ;

namespace tp::testing {

namespace {

// Inherited TZ entries are dropped before the UTC one is added, so the child does not get two that
// disagree.
std::vector<std::string> environmentUtc() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TZ=", 0) != 0) env.emplace_back(*e);
    env.emplace_back("TZ=UTC");
    return env;
}

pid_t spawn(std::vector<std::string> args, const std::string& outPath, const std::string& errPath,
            const std::vector<std::string>& environment = {}, const std::string& folder = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they were added, so with a folder given, relative
    // output paths and a relative args[0] are resolved from that folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto env = environmentUtc();
    // NAME=value replaces NAME; a bare NAME removes it.
    for (const std::string& change : environment) {
        // The name ends at the first '=', so a value may hold more of them; without one, substr
        // takes the whole string. Matching on name + "=" means that a change to TZ leaves TZDIR
        // alone.
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    // Both arrays point into args and env, so neither vector may change until posix_spawn has
    // returned.
    auto argv = processArgs(args);
    auto envp = processArgs(env);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Waits for the child and reaps it, so a pid may be passed here once. A child ended by a signal
// gives -1, as a failed wait does.
int exitStatusOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CommandResult runService(const std::vector<std::string>& args) {
    std::vector<std::string> all{TP_SERVICE_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all);
}

CommandResult runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                         const std::string& folder) {
    // The folder must live until both files are read. Files rather than pipes also mean that a
    // child with much output cannot block while the parent is still waiting for it.
    TempDir dir;
    const pid_t pid = spawn(args, dir.file("out"), dir.file("err"), environment, folder);
    CommandResult r;
    r.exitCode = exitStatusOf(pid);
    r.out = tp::testing::fileBytes(dir.file("out"));
    r.err = tp::testing::fileBytes(dir.file("err"));
    return r;
}

std::string addPlayer(const std::string& db, const std::string& name, const std::string& dob, int level,
                      const std::string& specialist) {
    std::vector<std::string> args{"add-player",          "--name", name, "--dob", dob, "--level",
                                  std::to_string(level), "--db",   db};
    if (!specialist.empty()) args.insert(args.end(), {"--specialist", specialist});
    const auto r = runService(args);
    // The code is the first 8 characters of the output, and at least one more must follow it.
    if (r.exitCode != 0 || r.out.size() < 9) throw std::runtime_error("add-player failed: " + r.err);
    return r.out.substr(0, 8);
}

void setPlayerCode(const std::string& db, const std::string& from, const std::string& to) {
    service::Database database(db);
    service::Statement update(database, "UPDATE players SET code = ?1 WHERE code = ?2");
    update.start().bind(1, to).bind(2, from).run();
    // An UPDATE that matches no row is not an SQL error, so the row count is what reveals an
    // unknown code.
    if (database.changes() != 1) throw std::runtime_error("no player has the code " + from);
}

std::vector<std::string> wallClockFrom(const std::string& when) {
    // The threaded variant: the service answers on more than one thread.
    const std::string library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
    if (::access(library.c_str(), R_OK) != 0) return {};
    // The preloaded clock comes before a sanitizer's runtime; that is fine for them both.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The caller's sanitizer options are kept in front, because spawn replaces the whole variable:
    // "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0". Without that last option
    // the sanitizer would refuse to start behind another preloaded library.
    return {"LD_PRELOAD=" + library, "FAKETIME=@" + when, "FAKETIME_DONT_FAKE_MONOTONIC=1",
            std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}

ServiceProcess::ServiceProcess(const std::string& db, const std::string& api,
                               const std::vector<std::string>& serveOptions, const std::string& outputs,
                               const std::vector<std::string>& environment) {
    // Beside a database file unless named; in a folder of its own for a server's database.
    std::string base = outputs.empty() ? db : outputs;
    // A URL cannot serve as a file path, so the output files need a place of their own.
    if (outputs.empty() && db.find("://") != std::string::npos) {
        _files = std::make_unique<TempDir>();
        base = _files->file("service");
    }
    const std::string outPath = base + ".out";
    _errPath = base + ".err";
    std::vector<std::string> args{TP_SERVICE_BINARY, "serve", "--port", "0", "--api", api, "--db", db};
    args.insert(args.end(), serveOptions.begin(), serveOptions.end());
    _pid = spawn(args, outPath, _errPath, environment);
    // The service names its port on its first line once it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = tp::testing::fileBytes(outPath);
        const auto colon = out.rfind(':');
        if (out.find('\n') != std::string::npos && colon != std::string::npos) {
            _port = std::atoi(out.c_str() + colon + 1);
            if (_port > 0) return;
        }
        if (!alive()) break;
        usleep(10'000);
    }
    // A constructor that throws gets no destructor call, so the child must be ended here. Once it
    // has been reaped, the error file read for the message is complete.
    stop();
    throw std::runtime_error("the service did not start: " + tp::testing::fileBytes(_errPath));
}

ServiceProcess::~ServiceProcess() { stop(); }

std::string ServiceProcess::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void ServiceProcess::signal(int number) {
    // The guard matters: kill with pid -1 would signal every process the user may signal.
    if (_pid > 0) ::kill(_pid, number);
}

bool ServiceProcess::alive() {
    if (_pid <= 0) return false;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs. Once it has ended, this call reaps it
    // and drops its exit status, so a later stop() returns -1.
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
        _pid = -1;
        return false;
    }
    return true;
}

// May be called again, as the destructor does after a test's own stop(); the second call returns
// -1 without signalling a pid that may have been reused.
int ServiceProcess::stop() {
    if (_pid <= 0) return -1;
    kill(_pid, SIGTERM);
    const int code = exitStatusOf(_pid);
    _pid = -1;
    return code;
}

std::string ServiceProcess::errors() const { return tp::testing::fileBytes(_errPath); }

namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // libcurl aborts the transfer if the callback returns anything but the number of bytes it was
    // given.
    return size * count;
}

HttpResult exchange(const std::string& url, const std::string* contentType, const std::string* body) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    HttpResult r;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    // Keeps libcurl's timeouts from using signals, which are unsuited to a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_slist* headers = nullptr;
    // An empty value removes the header. Otherwise libcurl may send "Expect: 100-continue" with a
    // larger body and pause for the answer.
    headers = curl_slist_append(headers, "Expect:");
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy this body, so it must outlive the transfer. The explicit size lets
        // it contain zero bytes, as AMF packets do.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        headers = curl_slist_append(headers, ("Content-Type: " + *contentType).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // An HTTP error such as 404 still counts as a completed transfer and is reported through the
    // status.
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        // The string belongs to the curl handle and must be copied before the cleanup.
        if (type) r.contentType = type;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return r;
}

}  // namespace

HttpResult httpGet(const std::string& url) { return exchange(url, nullptr, nullptr); }

HttpResult httpPost(const std::string& url, const std::string& contentType, const std::string& body) {
    return exchange(url, &contentType, &body);
}

std::string formEscape(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep isalnum defined and the table index in range for values above 127. A
    // space (32) becomes "%20", and a two-byte UTF-8 letter becomes two escapes.
    for (const unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace tp::testing
