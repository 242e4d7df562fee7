#pragma once

#include <string>

namespace service {

// add-specialist: makes the account and prints its one-time password. Returns the exit status.
int addSpecialistCommand(const std::string& databasePath, const std::string& name);

}  // namespace service
