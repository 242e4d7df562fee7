/*
 * Prepares the log's folder, hands the file to Trace and marks the start of a run.
 */
#include "runtime/core/RunLog.h"

#include <sys/stat.h>

#include <filesystem>

#include "runtime/core/Trace.h"
#include "runtime/core/Version.h"

namespace rt {

bool RunLog::open(const std::string& file, const std::string& program, const std::string& details) {
    const std::filesystem::path dir = std::filesystem::path(file).parent_path();
    std::error_code ec;
    if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        // Only a last folder made here gets 0700; one that already exists keeps its mode.
        if (!ec) ::chmod(dir.c_str(), 0700);
    }
    const bool opened = Trace::openLogFile(file);
    // Tracing works without the file, so a failure is reported and the run goes on.
    if (!opened) Trace::write(program + ": cannot open the log file " + file);
    Trace::write("---- " + versionText(program) + " starts; " + details);
    return opened;
}

}  // namespace rt
