#pragma once

#include <string>
#include <string_view>

#include "runtime/core/Function.h"

namespace rt {

// The debug trace: lines go to standard error, to the log file once one is open, and to
// any listening sinks (the on-screen debug output, tests). Never call it from the audio
// thread.
class Trace {
public:
    using Sink = Function<void(const std::string&)>;

    static void write(std::string_view line);

    static bool openLogFile(const std::string& path);
    static void closeLogFile();

    static void addSink(const Sink& sink);
    static void removeSink(const Sink& sink);

    // Keeps lines off standard error (sinks and the log file still get them).
    static void setQuiet(bool quiet);

    // A player code as traces show it: its first two characters, the rest as '*'.
    static std::string maskCode(std::string_view code);
};

}  // namespace rt
