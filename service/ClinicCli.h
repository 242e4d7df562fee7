#pragma once

#include <string>

namespace service {

// add-specialist: makes the account (an administrator's with `admin`) and prints its one-time
// password. Returns the exit status.
int addSpecialistCommand(const std::string& databasePath, const std::string& name, bool admin);

// reset-specialist: gives the account a new one-time password and prints it, ending its
// sessions. Returns the exit status.
int resetSpecialistCommand(const std::string& databasePath, const std::string& name);

}  // namespace service
