#pragma once

#include <string>
#include <vector>

namespace soundpack {

// Runs a program found on PATH with these arguments, without a shell, its output sent to
// /dev/null, and waits for it. True when it ran and exited with status 0.
bool runProgram(const std::vector<std::string>& argv, std::string* error = nullptr);

// Whether a program of this name is on PATH.
bool onPath(const std::string& program);

}  // namespace soundpack
