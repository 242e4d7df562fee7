#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/TempDir.h"

namespace tp::testing {

using TempDir = tp::testing::TempDir;

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the towerpals-service binary with these arguments (TZ=UTC) and waits for it.
CommandResult runService(const std::vector<std::string>& args);

// Runs a program (args[0], a path) with the environment changed by `environment` ("NAME=value"
// sets, "NAME" removes) in `folder` (the current one when empty), and waits for it.
CommandResult runProgram(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                         const std::string& folder = {});

// Adds a player through the command line (belonging to the named specialist, when one is
// named) and returns its code.
std::string addPlayer(const std::string& db, const std::string& name, const std::string& dob, int level = -1,
                      const std::string& specialist = {});
// Gives the player with code `from` the code `to` instead: a picture that shows the code of a
// player the service made is then the same on every run.
void setPlayerCode(const std::string& db, const std::string& from, const std::string& to);

// The environment that starts a program's wall clock at `when` ("2026-03-02 10:00:00", UTC)
// through libfaketime, its steady clock left alone; none when libfaketime is not installed.
std::vector<std::string> wallClockFrom(const std::string& when);

// The real towerpals-service serving on a free loopback port, stopped by SIGTERM.
class ServiceProcess {
public:
    // `serveOptions` are added to the serve command's ("--busy-timeout", "200"). Its output
    // goes to `outputs` + ".out" and ".err" (the database's path when empty), so that several
    // processes can serve one database. `environment` changes its environment as
    // runProgram's does.
    ServiceProcess(const std::string& db, const std::string& api = "old",
                   const std::vector<std::string>& serveOptions = {}, const std::string& outputs = {},
                   const std::vector<std::string>& environment = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int port() const { return _port; }
    std::string url(const std::string& path) const;
    // Stops the service; its exit status, or -1 when it did not exit normally.
    int stop();
    // Whether the process is still running.
    bool alive();
    // Sends it a signal (SIGHUP: read the TLS files again).
    void signal(int number);
    // What it wrote to standard error so far (complete after stop()).
    std::string errors() const;

private:
    pid_t _pid = -1;
    int _port = -1;
    std::string _errPath;
    std::unique_ptr<TempDir> _files;
};

struct HttpResult {
    long status = 0;  // 0 when the exchange failed in transport
    std::string body;
    std::string contentType;
};

// One exchange through libcurl, over loopback only.
HttpResult httpGet(const std::string& url);
HttpResult httpPost(const std::string& url, const std::string& contentType, const std::string& body);

// The form encoding of one value.
std::string formEscape(const std::string& value);

}  // namespace tp::testing
