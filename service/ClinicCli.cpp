#include "service/ClinicCli.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

#include "service/ClinicianAccounts.h"

namespace service {

int addSpecialistCommand(const std::string& databasePath, const std::string& name) {
    ClinicianAccounts accounts(databasePath);
    try {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const std::string password = accounts.add(name, now);
        std::cout << "Password for " << name << " (shown only this once): " << password << std::endl;
    } catch (const std::invalid_argument& e) {
        std::cerr << "towerpals-service: " << e.what() << "\n";
        return 2;
    }
    return 0;
}

}  // namespace service
