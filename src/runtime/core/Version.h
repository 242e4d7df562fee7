#pragma once

#include <string>
#include <string_view>

namespace rt {

// The project's version, and the commit it was built from (empty outside a checkout).
const char* versionNumber();
const char* versionCommit();

// "PROGRAM 0.1.0 (commit abc123)", as --version prints it and each log starts with.
std::string versionText(std::string_view program);

}  // namespace rt
