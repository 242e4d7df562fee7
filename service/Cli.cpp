#include "service/Cli.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/Trace.h"
#include "service/ClinicCli.h"
#include "service/PlayerCode.h"
#include "service/Report.h"
#include "service/Service.h"
#include "service/Store.h"
#include "service/TextNumber.h"

namespace service {

namespace {

const char* const USAGE =
    "usage: towerpals-service COMMAND [options]\n"
    "  serve [--port N] [--bind ADDR] [--api old|new] [--db FILE]\n"
    "      serve both generations; the API check announces the one chosen (default old).\n"
    "      Binds 127.0.0.1:8765 unless told otherwise; --port 0 takes a free port.\n"
    "  add-player --name NAME --dob YYYY-MM-DD [--level N] [--db FILE]\n"
    "      prints the new player's code; level is the last level completed, -1 (the\n"
    "      default) starts with the tutorial\n"
    "  list-players [--db FILE]\n"
    "  report CODE [--db FILE]\n"
    "  add-specialist --name NAME [--db FILE]\n"
    "      makes a sign-in for the specialists' pages under /clinic/ and prints its\n"
    "      password, once: only a hash of it is kept\n"
    "The database is FILE, else $TOWERPALS_SERVICE_DB, else towerpals-service.sqlite.\n";

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::string error;
};

Arguments parse(int argc, char** argv, const std::vector<std::string>& known) {
    Arguments a;
    if (argc < 2) {
        a.error = "no command";
        return a;
    }
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            a.positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2), value;
        const auto eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            a.error = "--" + name + " needs a value";
            return a;
        }
        bool isKnown = false;
        for (const auto& k : known) isKnown = isKnown || k == name;
        if (!isKnown) {
            a.error = "unknown option --" + name;
            return a;
        }
        a.options[name] = value;
    }
    return a;
}

std::optional<int> integer(const std::string& text) {
    const auto n = parseDecimal(text);
    if (!n || *n != static_cast<double>(static_cast<long long>(*n)) || *n < -1e9 || *n > 1e9) return std::nullopt;
    return static_cast<int>(*n);
}

std::string databasePath(const Arguments& a) {
    if (const auto it = a.options.find("db"); it != a.options.end()) return it->second;
    if (const char* env = std::getenv("TOWERPALS_SERVICE_DB"); env && *env) return env;
    return "towerpals-service.sqlite";
}

bool isLoopback(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return address == "localhost";
}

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
    if (!isLoopback(options.bind))
        std::cerr << "towerpals-service: warning: serving plain HTTP on " << options.bind
                  << ", beyond this machine; put a TLS front end before it\n";

    // Signals are taken by one thread, so that a stop never runs inside a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    Store store(databasePath(a));
    Service service(store, options);
    const int port = service.bind();
    if (port < 0) {
        std::cerr << "towerpals-service: cannot listen on " << options.bind << ":" << options.port << "\n";
        return 1;
    }
    std::thread([&service, signals] {
        int received = 0;
        sigwait(&signals, &received);
        rt::Trace::write("towerpals-service: stopping");
        service.stop();
    }).detach();
    std::cout << "towerpals-service: listening on http://" << options.bind << ":" << port << " ("
              << (options.newApi ? "newer" : "older") << " API)" << std::endl;
    service.run();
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
    Store store(databasePath(a));
    try {
        const Player player = store.addPlayer(name->second, dob->second, level);
        std::cout << player.code << std::endl;
    } catch (const std::invalid_argument& e) {
        std::cerr << "towerpals-service: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

int listPlayers(const Arguments& a) {
    Store store(databasePath(a));
    std::printf("%-8s  %-10s  %5s  %10s  %-8s  %s\n", "code", "born", "level", "score", "finished", "name");
    for (const Player& p : store.listPlayers())
        std::printf("%-8s  %-10s  %5d  %10.0f  %-8s  %s\n", p.code.c_str(), p.dob.c_str(), p.level, p.score,
                    p.completed ? "yes" : "no", p.name.c_str());
    return 0;
}

int report(const Arguments& a) {
    if (a.positional.size() != 1) {
        std::cerr << "towerpals-service: report takes one code\n";
        return 2;
    }
    Store store(databasePath(a));
    const auto code = PlayerCode::normalise(a.positional[0]);
    const auto r = code ? store.report(*code) : std::nullopt;
    if (!r) {
        std::cerr << "towerpals-service: no player with that code\n";
        return 1;
    }
    std::fputs(Report::format(*r).c_str(), stdout);
    return 0;
}

int addSpecialist(const Arguments& a) {
    const auto name = a.options.find("name");
    if (name == a.options.end()) {
        std::cerr << "towerpals-service: add-specialist needs --name\n";
        return 2;
    }
    return addSpecialistCommand(databasePath(a), name->second);
}

}  // namespace

int runCli(int argc, char** argv) {
    struct Command {
        const char* name;
        std::vector<std::string> options;
        int (*run)(const Arguments&);
        bool positional;
    };
    const Command commands[] = {
        {"serve", {"port", "bind", "api", "db"}, serve, false},
        {"add-player", {"name", "dob", "level", "db"}, addPlayer, false},
        {"list-players", {"db"}, listPlayers, false},
        {"report", {"db"}, report, true},
        {"add-specialist", {"name", "db"}, addSpecialist, false},
    };
    const std::string command = argc > 1 ? argv[1] : "";
    for (const Command& c : commands) {
        if (command != c.name) continue;
        const Arguments a = parse(argc, argv, c.options);
        if (!a.error.empty() || (!c.positional && !a.positional.empty())) {
            std::cerr << "towerpals-service: " << (a.error.empty() ? "unexpected argument" : a.error) << "\n" << USAGE;
            return 2;
        }
        try {
            return c.run(a);
        } catch (const std::exception& e) {
            std::cerr << "towerpals-service: " << e.what() << "\n";
            return 1;
        }
    }
    std::fputs(USAGE, command == "--help" || command == "help" ? stdout : stderr);
    return command == "--help" || command == "help" ? 0 : 2;
}

}  // namespace service
