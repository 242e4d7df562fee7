#pragma once

#include <string>

namespace rt {

// A program's log file for this run: its folder made (0700) if missing, the file opened by
// the trace (rotating, 0600) and a first line that marks the run: the program's version and
// `details` (where the settings came from, the data folder, ...).
class RunLog {
public:
    static bool open(const std::string& file, const std::string& program, const std::string& details);
};

}  // namespace rt
