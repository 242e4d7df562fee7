#pragma once

#include <string>

namespace rt {

// Makes the data folder and the folders above it that are missing, for the user alone. A
// folder that already exists keeps its mode: it may be shared on purpose. False, with the
// reason, when it cannot be made or is not a folder.
bool prepareDataDirectory(const std::string& dir, std::string& error);

}  // namespace rt
