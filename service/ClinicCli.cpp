/*
 * Runs the two account commands through one shared helper: each passes a callable that creates or
 * renews the account and returns its password. The helper opens the accounts, prints the result
 * and turns a std::invalid_argument into status 2 with a message on standard error.
 */
#include "service/ClinicCli.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

#include "runtime/core/Trace.h"
#include "service/ClinicianAccounts.h"

namespace service {

namespace {

// Shows the one-time password `issue` gives, once, on standard output only: never in the trace.
template <typename Issue>
int printOneTimePassword(const std::string& databasePath, const std::string& name, Issue issue) {
    ClinicianAccounts accounts(databasePath);
    try {
        // The password is issued before anything is printed, so a refused name leaves standard
        // output empty.
        const std::string password = issue(accounts);
        std::cout << "Password for " << name << " (shown only this once): " << password << std::endl;
    } catch (const std::invalid_argument& e) {
        std::cerr << "towerpals-service: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

}  // namespace

int addSpecialistCommand(const std::string& databasePath, const std::string& name, bool admin) {
    return printOneTimePassword(databasePath, name, [&name, admin](ClinicianAccounts& accounts) {
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return accounts.add(name, now, admin);
    });
}

int resetSpecialistCommand(const std::string& databasePath, const std::string& name) {
    return printOneTimePassword(databasePath, name, [&name](ClinicianAccounts& accounts) {
        std::string password = accounts.reissue(name);
        // Reached only once reissue has returned, so a refused name writes no such line; the text
        // carries neither the name nor the password.
        rt::Trace::write(
            "reset-specialist: a specialist was given a new one-time password; the account's "
            "sessions ended");
        return password;
    });
}

}  // namespace service
