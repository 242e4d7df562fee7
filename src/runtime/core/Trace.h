#pragma once

#include <string>
#include <string_view>

#include "runtime/core/Function.h"

namespace rt {

// The debug trace: lines go to standard error and to the log file once one is open, each
// after its local time in ISO 8601, and as they are to any listening sinks (the on-screen
// debug output, tests). Never call it from the audio thread.
class Trace {
public:
    using Sink = Function<void(const std::string&)>;

    static void write(std::string_view line);

    static constexpr long LOG_LIMIT = 1024 * 1024;
    static constexpr int LOG_KEEP = 3;

    // Appends to `path` (made 0600). Once it reaches `limit` bytes it becomes path.1, the
    // older ones path.2 up to path.`keep`, and a new file starts.
    static bool openLogFile(const std::string& path, long limit = LOG_LIMIT, int keep = LOG_KEEP);
    static void closeLogFile();

    static void addSink(const Sink& sink);
    static void removeSink(const Sink& sink);

    // Keeps lines off standard error (sinks and the log file still get them).
    static void setQuiet(bool quiet);

    // "2026-12-25T09:30:05.123+01:00": now, local time.
    static std::string timestamp();

    // A player code as traces show it: its first two characters, the rest as '*'.
    static std::string maskCode(std::string_view code);
};

}  // namespace rt
