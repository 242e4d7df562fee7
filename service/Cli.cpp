/*
 * Turns a command line into one call of a command function and hands back its exit status.
 * runCli() declares the subcommands, whose options all land in one Arguments, parses, drops the
 * options that were not given and calls the function paired with the subcommand named. The
 * functions here check their own values and answer 2 for a wrong use and 1 for work that failed.
 * Where a database must already be there they ask existingDatabase(); databasePath() is for the
 * commands that may start one. serve() stays until a signal or the service itself ends it.
 */
#include "service/Cli.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/CommandLine.h"
#include "runtime/core/RunLog.h"
#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"
#include "runtime/core/Version.h"
#include "service/ClinicCli.h"
#include "service/ClinicRecords.h"
#include "service/ClinicianAccounts.h"
#include "service/DatabaseCopy.h"
#include "service/DatabaseMigration.h"
#include "service/PlayerCode.h"
#include "service/Report.h"
#include "service/Service.h"
#include "service/Store.h"
#include "service/TextNumber.h"

namespace service {

namespace {

// What the parser fills, for every command alike. The keys of options are the names without
// dashes, and by the time a command runs a key is there only if its option was given, so find()
// answers whether it was, and the value may still be empty.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool admin = false;
    std::vector<std::string> publicHosts;
    bool accessLog = false;
    std::vector<std::string> metricsAllow;
};

// Reads a whole number. A fraction fails against its own truncated value, as 8.5 does against 8,
// and the bounds of 1e9 either way keep the last cast inside an int, which ends a little above
// 2.1e9.
std::optional<int> integer(const std::string& text) {
    const auto n = parseDecimal(text);
    if (!n || *n != static_cast<double>(static_cast<long long>(*n)) || *n < -1e9 || *n > 1e9) return std::nullopt;
    return static_cast<int>(*n);
}

// The service's own data folder, not the current one: every command finds the same players
// wherever it is run.
std::string defaultDatabase() { return rt::xdgDataHome(rt::environmentMap()) + "/towerpals-service/service.sqlite"; }

// The database --db or else the environment names; none when neither does.
std::optional<std::string> namedDatabase(const Arguments& a) {
    // --db wins over the environment and counts even when empty; an empty variable is passed over
    // as if unset.
    if (const auto it = a.options.find("db"); it != a.options.end()) return it->second;
    if (const char* env = std::getenv("TOWERPALS_SERVICE_DB"); env && *env) return env;
    return std::nullopt;
}

bool isServer(const std::string& db) { return Database::engineOf(db) == Engine::PostgreSQL; }

std::string databasePath(const Arguments& a) {
    if (auto named = namedDatabase(a)) return *named;
    std::string path = defaultDatabase();
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // Only the default folder is made here, not one for a database named by --db or the
    // environment. The mode is set just when this call made the folder, so one that was there
    // keeps its own. A failure goes into ec and is not reported: the path is returned all the
    // same.
    if (!std::filesystem::exists(dir, ec) && std::filesystem::create_directories(dir, ec))
        ::chmod(dir.c_str(), 0700);  // children's names and dates of birth
    return path;
}

// For the commands that only read: a missing database is an error, never a new empty one.
std::optional<std::string> existingDatabase(const Arguments& a) {
    // Asks defaultDatabase() and not databasePath(), which would make the folder on the way to
    // finding nothing in it.
    const std::string path = namedDatabase(a).value_or(defaultDatabase());
    // A server's database is made by its administrator; a missing one fails to connect.
    if (isServer(path)) return path;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    std::cerr << "towerpals-service: no database at " << path
              << " (add a player first, or name the database with --db or TOWERPALS_SERVICE_DB)\n";
    return std::nullopt;
}

bool isLoopback(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return address == "localhost";
}

// Checks the options before it touches the signals, the log or the database, so a wrong one ends
// with 2 and makes no folder. After that the order matters: signals blocked, store and service
// made, port bound, signal thread started, service run, thread joined.
int serve(const Arguments& a) {
    ServiceOptions options;
    if (const auto it = a.options.find("port"); it != a.options.end()) {
        const auto port = integer(it->second);
        if (!port || *port < 0 || *port > 65535) {
            std::cerr << "towerpals-service: --port takes 0 to 65535\n";
            return 2;
        }
        options.port = *port;
    }
    if (const auto it = a.options.find("bind"); it != a.options.end()) options.bind = it->second;
    if (const auto it = a.options.find("api"); it != a.options.end()) {
        if (it->second != "old" && it->second != "new") {
            std::cerr << "towerpals-service: --api takes old or new\n";
            return 2;
        }
        options.newApi = it->second == "new";
    }
    int busyTimeoutMs = Database::BUSY_TIMEOUT_MS;
    if (const auto it = a.options.find("busy-timeout"); it != a.options.end()) {
        const auto ms = integer(it->second);
        if (!ms || *ms < 0) {
            std::cerr << "towerpals-service: --busy-timeout takes a whole number of milliseconds, 0 or more\n";
            return 2;
        }
        busyTimeoutMs = *ms;
    }
    options.publicHosts = a.publicHosts;
    const auto cert = a.options.find("tls-cert"), key = a.options.find("tls-key");
    if ((cert == a.options.end()) != (key == a.options.end())) {
        std::cerr << "towerpals-service: --tls-cert and --tls-key go together\n";
        return 2;
    }
    if (cert != a.options.end()) {
        options.tlsCert = cert->second;
        options.tlsKey = key->second;
    }
    // Goes by the value and not by the option: --tls-cert given empty counts as plain HTTP for the
    // warning below and for the scheme printed.
    const bool tls = !options.tlsCert.empty();
    options.accessLog = a.accessLog;
    options.metricsAllow = a.metricsAllow;
    // Beyond this machine the names it is reached by must be given: any other Host is a
    // page of another site that a name of its own has pointed here.
    if (!isLoopback(options.bind) && options.publicHosts.empty()) {
        std::cerr << "towerpals-service: serving on " << options.bind
                  << " needs --public-host NAME, the name (or names) clients reach the service by\n";
        return 2;
    }
    if (!isLoopback(options.bind) && !tls)
        std::cerr << "towerpals-service: warning: serving plain HTTP on " << options.bind
                  << ", beyond this machine; put a TLS front end before it\n";

    // Signals are taken by one thread, so that a stop never runs inside a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);   // reads the TLS certificate and key again
    sigaddset(&signals, SIGUSR1);  // wakes the signal thread once the service has ended
    // Blocked before the store, the service and the signal thread are made, because a thread
    // starts with the mask of the one that makes it. A thread started earlier could still take
    // SIGTERM by its default action and end the process at once. A signal that comes before the
    // thread below is waiting stays pending for it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    const std::string db = databasePath(a);
    const std::string details = "database " + Database::displayName(db);
    if (const auto it = a.options.find("log-file"); it != a.options.end())
        rt::RunLog::open(it->second, "towerpals-service", details);
    else
        rt::Trace::write("---- " + rt::versionText("towerpals-service") + " starts; " + details);
    Store store(db, busyTimeoutMs);
    Service service(store, options);
    // Taking the port apart from run() gives the real number to print, which with --port 0 differs
    // from options.port. A failure returns before the signal thread exists, so there is nothing to
    // wake or join.
    const int port = service.bind();
    if (port < 0) {
        std::cerr << "towerpals-service: cannot listen on " << options.bind << ":" << options.port << "\n";
        return 1;
    }
    // Joined before the service goes: a stop still running when run() returns would use it
    // after its end. When run() ends by itself, the thread is woken by SIGUSR1.
    std::atomic<bool> ended{false};
    std::thread stopper([&service, &ended, signals] {
        int received = 0;
        // SIGINT and SIGTERM leave the loop and stop the service. SIGHUP reads the certificate
        // again and waits on; a SIGUSR1 sent from outside while the service runs is passed over.
        // Once ended is set, whichever signal comes leaves the loop, and the test after it skips
        // stop().
        while (sigwait(&signals, &received) == 0 && (received == SIGUSR1 || received == SIGHUP) && !ended) {
            if (received != SIGHUP) continue;
            const std::string error = service.reloadTls();
            rt::Trace::write(error.empty()
                                 ? "towerpals-service: TLS certificate and key read again"
                                 : "towerpals-service: TLS reload failed, the previous certificate stays: " + error);
        }
        if (ended) return;
        rt::Trace::write("towerpals-service: stopping");
        service.stop();
    });
    // std::endl flushes the line at once: run() holds this thread from here, and a program that
    // waits for the line through a pipe would otherwise see nothing while the text sat in the
    // buffer.
    std::cout << "towerpals-service: listening on " << (tls ? "https" : "http") << "://" << options.bind << ":" << port
              << " (" << (options.newApi ? "newer" : "older") << " API)" << std::endl;
    service.run();
    // Set before the signal is sent: the thread looks at it on waking, and if it still read false,
    // SIGUSR1 would be passed over, the thread would wait again and join() would not return.
    ended = true;
    // After a SIGTERM the thread may have left its loop already; as it is not yet joined, its
    // handle still holds. SIGUSR1 is blocked there, so it does not end the process as it would by
    // default.
    pthread_kill(stopper.native_handle(), SIGUSR1);
    stopper.join();
    return 0;
}

int addPlayer(const Arguments& a) {
    const auto name = a.options.find("name");
    const auto dob = a.options.find("dob");
    if (name == a.options.end() || dob == a.options.end()) {
        std::cerr << "towerpals-service: add-player needs --name and --dob\n";
        return 2;
    }
    int level = -1;
    if (const auto it = a.options.find("level"); it != a.options.end()) {
        const auto n = integer(it->second);
        if (!n) {
            std::cerr << "towerpals-service: --level takes a whole number\n";
            return 2;
        }
        level = *n;
    }
    const std::string db = databasePath(a);
    std::optional<std::int64_t> specialist;
    if (const auto it = a.options.find("specialist"); it != a.options.end()) {
        // The name becomes an id before the store is opened, so an unknown specialist ends the
        // command with no player added. The accounts object is a temporary, gone at the end of
        // this line.
        specialist = ClinicianAccounts(db).idOf(it->second);
        if (!specialist) {
            std::cerr << "towerpals-service: there is no specialist with that name\n";
            return 2;
        }
    }
    Store store(db);
    try {
        const Player player = store.addPlayer(name->second, dob->second, level, specialist);
        // The code goes alone to standard output and the messages to standard error, so that a
        // script can take the code as it stands.
        std::cout << player.code << std::endl;
    } catch (const std::invalid_argument& e) {
        // The values were refused, which is a wrong use; other exceptions go up to runCli() and
        // end as 1.
        std::cerr << "towerpals-service: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

int listPlayers(const Arguments& a) {
    const auto db = existingDatabase(a);
    if (!db) return 1;
    Store store(*db);
    // The name comes last and unpadded. printf counts widths in bytes, so columns after a name
    // with accented letters in UTF-8 would not line up.
    std::printf("%-8s  %-10s  %5s  %10s  %-8s  %s\n", "code", "born", "level", "score", "finished", "name");
    for (const Player& p : store.listPlayers())
        std::printf("%-8s  %-10s  %5d  %10.0f  %-8s  %s\n", p.code.c_str(), p.dob.c_str(), p.level, p.score,
                    p.completed ? "yes" : "no", p.name.c_str());
    return 0;
}

// A server's copies are its own tools' work: they copy every table at one moment too.
int serverCopies(const char* command) {
    std::cerr << "towerpals-service: " << command
              << " copies SQLite files; for a PostgreSQL database use pg_dump and pg_restore\n";
    return 2;
}

int backup(const Arguments& a) {
    const auto to = a.options.find("to");
    if (to == a.options.end() || to->second.empty()) {
        std::cerr << "towerpals-service: backup needs --to FILE\n";
        return 2;
    }
    const auto db = existingDatabase(a);
    if (!db) return 1;
    if (isServer(*db)) return serverCopies("backup");
    if (const std::string error = DatabaseCopy::backup(*db, to->second); !error.empty()) {
        std::cerr << "towerpals-service: backup failed: " << error << "\n";
        return 1;
    }
    std::cout << "towerpals-service: " << *db << " copied to " << to->second << ", integrity check ok\n";
    return 0;
}

int restore(const Arguments& a) {
    const auto from = a.options.find("from");
    if (from == a.options.end() || from->second.empty()) {
        std::cerr << "towerpals-service: restore needs --from FILE\n";
        return 2;
    }
    // The target need not exist yet, as on a new machine, so it is not looked for; with no
    // database named, this also makes the default folder to put it in.
    const std::string db = databasePath(a);
    if (isServer(db)) return serverCopies("restore");
    if (const std::string error = DatabaseCopy::restore(from->second, db); !error.empty()) {
        std::cerr << "towerpals-service: restore failed: " << error << "\n";
        return 1;
    }
    std::cout << "towerpals-service: " << db << " restored from " << from->second << ", integrity check ok\n";
    return 0;
}

// Both ends must be spelled out: neither --db nor TOWERPALS_SERVICE_DB is looked at here, so a
// variable left set can't choose the source or the target.
int migrate(const Arguments& a) {
    const auto from = a.options.find("from"), to = a.options.find("to");
    if (from == a.options.end() || to == a.options.end() || from->second.empty() || to->second.empty()) {
        std::cerr << "towerpals-service: migrate needs --from FILE and --to postgresql://...\n";
        return 2;
    }
    const auto result = DatabaseMigration::copy(from->second, to->second);
    const std::string target = Database::displayName(to->second);
    if (!result.error.empty()) {
        std::cerr << "towerpals-service: migrate failed, nothing copied to " << target << ": " << result.error << "\n";
        return 1;
    }
    for (const auto& [table, rows] : result.rows)
        std::printf("%-20s %10lld\n", table.c_str(), static_cast<long long>(rows));
    std::cout << "towerpals-service: " << from->second << " copied to " << target << ", every table's count checked\n";
    return 0;
}

int report(const Arguments& a) {
    if (a.positional.size() != 1) {
        std::cerr << "towerpals-service: report takes one code\n";
        return 2;
    }
    const auto db = existingDatabase(a);
    if (!db) return 1;
    Store store(*db);
    // A code that can't be read and one that no player has end in the same message and status.
    // Only the normalised form is looked up.
    const auto code = PlayerCode::normalise(a.positional[0]);
    const auto r = code ? store.report(*code) : std::nullopt;
    if (!r) {
        std::cerr << "towerpals-service: no player with that code\n";
        return 1;
    }
    ClinicRecords records(*db);
    std::vector<ClinicEvent> events = records.events(r->player.id);
    const ClinicFigures figures = ClinicFigures::of(events);
    std::fputs(Report::format(*r, &figures).c_str(), stdout);
    return 0;
}

// The account a specialist's command is about; none, after saying so, without --name.
std::optional<std::string> specialistName(const Arguments& a, const char* command) {
    if (const auto it = a.options.find("name"); it != a.options.end()) return it->second;
    std::cerr << "towerpals-service: " << command << " needs --name\n";
    return std::nullopt;
}

int addSpecialist(const Arguments& a) {
    const auto name = specialistName(a, "add-specialist");
    // databasePath() is asked only when there is a name, so a call without one makes no folder. It
    // is used here and not existingDatabase() because the first specialist may come before the
    // first player.
    return name ? addSpecialistCommand(databasePath(a), *name, a.admin) : 2;
}

int resetSpecialist(const Arguments& a) {
    const auto name = specialistName(a, "reset-specialist");
    if (!name) return 2;
    // An account to reset is in a database that exists: never make an empty one for it.
    const auto db = existingDatabase(a);
    return db ? resetSpecialistCommand(*db, *name) : 1;
}

}  // namespace

int runCli(int argc, char** argv) {
    rt::CommandLine line("towerpals-service", "The training service: players, their training logs and reports.");
    CLI::App& app = line.app();
    app.require_subcommand(1);
    app.footer("The database is --db FILE, else $TOWERPALS_SERVICE_DB, else " + defaultDatabase() +
               ". A postgresql://USER@HOST[:PORT]/DBNAME URL names a PostgreSQL database instead; give its password "
               "in PGPASSFILE (or ?passfile=FILE) or PGPASSWORD, never on the command line, which others can read.");
    const std::string dbHelp =
        "The database: an SQLite file, or a postgresql:// URL. Environment: TOWERPALS_SERVICE_DB. Default: " +
        defaultDatabase();

    Arguments a;
    auto option = [&a](CLI::App* command, const std::string& name, const std::string& value, const std::string& help) {
        // The parser keeps a reference to the map's string until parse() fills it. That holds
        // because adding to a std::map doesn't move the entries it has. Commands with an option of
        // the same name share one string: db is declared by several, and since one command runs
        // per call they don't disturb each other.
        return command->add_option("--" + name, a.options[name], help)->type_name(value);
    };
    struct Command {
        CLI::App* app;
        int (*run)(const Arguments&);
    };
    std::vector<Command> commands;

    CLI::App* serveCommand = line.subcommand("serve",
                                             "Serve both generations of the protocol and the clinic's pages. "
                                             "The API check announces the one chosen.");
    option(serveCommand, "port", "N", "The port; 0 takes a free one. Default: 8765");
    option(serveCommand, "bind", "ADDR", "The address to listen on. Default: 127.0.0.1");
    option(serveCommand, "api", "old|new", "The generation the API check announces. Default: old");
    option(serveCommand, "db", "FILE", dbHelp);
    option(serveCommand, "busy-timeout", "MS",
           "How long a request waits for another program's lock on the database before it fails. Default: " +
               std::to_string(Database::BUSY_TIMEOUT_MS));
    option(serveCommand, "log-file", "FILE",
           "Also write the trace to FILE (0600), rotated at 1 MB keeping three. Default: standard error only");
    serveCommand
        ->add_option("--public-host", a.publicHosts,
                     "A host name clients reach the service by (repeatable); requests for any other name are "
                     "answered 421. Default: the loopback names and the --bind address; required when --bind "
                     "is not a loopback address")
        ->type_name("NAME");
    option(serveCommand, "tls-cert", "FILE",
           "Speak TLS (1.2 or later) only, with this certificate chain (PEM); SIGHUP reads it again. Needs "
           "--tls-key");
    option(serveCommand, "tls-key", "FILE", "The private key (PEM) of --tls-cert");
    serveCommand->add_flag("--access-log", a.accessLog,
                           "A trace line for every request answered: method, route and status. Default: off");
    serveCommand
        ->add_option("--metrics-allow", a.metricsAllow,
                     "A client address GET /metrics answers (repeatable); others hear 404. Default: the loopback "
                     "addresses")
        ->type_name("ADDR");
    commands.push_back({serveCommand, serve});

    CLI::App* add = line.subcommand("add-player", "Add a player and print the new player's code.");
    // Required, but checked by the command, which says so in its own words.
    option(add, "name", "NAME", "The child's name (required)");
    option(add, "dob", "YYYY-MM-DD", "The child's date of birth (required)");
    option(add, "level", "N", "The last level completed. Default: -1, which starts with the tutorial");
    option(add, "specialist", "NAME",
           "The specialist the child belongs to, by sign-in name. Default: none, until an administrator assigns one");
    option(add, "db", "FILE", dbHelp);
    commands.push_back({add, addPlayer});

    CLI::App* list = line.subcommand("list-players", "List the players: code, birth date, level, score, name.");
    option(list, "db", "FILE", dbHelp);
    commands.push_back({list, listPlayers});

    CLI::App* backupCommand =
        line.subcommand("backup", "Copy the database to a file while the service goes on serving, and check the copy.");
    option(backupCommand, "to", "FILE", "The copy to make (required); put in place only once checked");
    option(backupCommand, "db", "FILE", dbHelp);
    commands.push_back({backupCommand, backup});

    CLI::App* restoreCommand = line.subcommand(
        "restore", "Replace the database with a checked copy that backup made. Stop the service first.");
    option(restoreCommand, "from", "FILE", "The copy to restore (required)");
    option(restoreCommand, "db", "FILE", dbHelp);
    commands.push_back({restoreCommand, restore});

    CLI::App* migrateCommand =
        line.subcommand("migrate",
                        "Copy an SQLite database into an empty PostgreSQL one in one transaction, ids and all, "
                        "and check every table's count. Stop the service first.");
    option(migrateCommand, "from", "FILE", "The SQLite database to copy (required)");
    option(migrateCommand, "to", "URL", "The database to fill, postgresql://... (required); it must be empty");
    commands.push_back({migrateCommand, migrate});

    CLI::App* reportCommand = line.subcommand("report", "Print a player's training report.");
    reportCommand->add_option("code", a.positional, "The player's code")->required()->expected(1);
    option(reportCommand, "db", "FILE", dbHelp);
    commands.push_back({reportCommand, report});

    // The two specialist commands share these options. The subcommand is returned so that one of
    // them can have a flag of its own; reset-specialist thus has no --admin.
    auto specialistCommand = [&](const char* name, const char* help, int (*run)(const Arguments&)) {
        CLI::App* command = line.subcommand(name, help);
        option(command, "name", "NAME", "The specialist's sign-in name (required)");
        option(command, "db", "FILE", dbHelp);
        commands.push_back({command, run});
        return command;
    };
    CLI::App* addSpecialistApp =
        specialistCommand("add-specialist",
                          "Make a sign-in for the specialists' pages under /clinic/ and print its password, "
                          "once: only a hash of it is kept.",
                          addSpecialist);
    addSpecialistApp->add_flag("--admin", a.admin,
                               "A clinic administrator: sees every child, moves children between specialists and "
                               "runs the specialists' sign-ins from the browser");
    specialistCommand("reset-specialist",
                      "Give a specialist's sign-in a new one-time password and print it, once; "
                      "end the sign-in's sessions.",
                      resetSpecialist);

    // Taken before the parser, as no subcommand of this name is declared here. "help serve" has an
    // argc of 3 and goes to the parser.
    if (argc == 2 && std::string(argv[1]) == "help") {
        std::cout << app.help();
        return 0;
    }
    if (auto status = line.parse(argc, argv, std::cout, std::cerr)) return *status;
    // Only the options given count: the commands tell "not given" from "given empty".
    for (auto it = a.options.begin(); it != a.options.end();) {
        // option() made a key for every name, so without this loop find() would succeed for all of
        // them and namedDatabase() would return an empty path instead of none. Each key is looked
        // up on the parsed command: for "backup --to copy.sqlite", to has a count of 1 and stays,
        // db has 0 and goes, and port, which backup doesn't have, gives a null option and goes
        // too.
        const CLI::Option* given = nullptr;
        for (const Command& c : commands)
            if (c.app->parsed()) given = c.app->get_option_no_throw("--" + it->first);
        it = given && given->count() > 0 ? std::next(it) : a.options.erase(it);
    }
    for (const Command& c : commands) {
        if (!c.app->parsed()) continue;
        // A command that throws ends as one line on standard error and status 1; uncaught, the
        // exception would end the process through std::terminate.
        try {
            return c.run(a);
        } catch (const std::exception& e) {
            std::cerr << "towerpals-service: " << e.what() << "\n";
            return 1;
        }
    }
    return rt::CommandLine::USAGE_ERROR;
}

}  // namespace service
