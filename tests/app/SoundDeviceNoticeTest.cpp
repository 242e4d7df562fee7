// The game in a window without a sound device says so; headless runs, which mix into memory
// on purpose, and windows with a device do not.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "testing/TempDir.h"

namespace {

// Runs the command in a shell and gives back all it wrote to standard output. Reading goes on
// until the pipe closes, so the call lasts as long as the program does. A popen that fails gives
// an empty string, the same as a silent program.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

}  // namespace

TEST(SoundDeviceNotice, ShownOnlyInAWindowThatHasNoSoundDevice) {
    struct Case {
        const char* name;
        const char* audioDriver;
        bool headless;
        bool notice;
    };
    for (const Case& c : {Case{"a window, no device", "nosuchdriver", false, true},
                          Case{"headless, no device", "nosuchdriver", true, false},
                          Case{"a window with a device", "dummy", false, false}}) {
        SCOPED_TRACE(c.name);
        tp::testing::TempDir dir;
        // Standard error is joined to the pipe, so the trace is caught on either stream.
        const std::string trace =
            run(std::string("env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=") + c.audioDriver + " " +
                TP_TOWERPALS_BINARY + (c.headless ? " --headless" : "") + " --frames=20 --data-dir=" + dir.path() +
                " --config-dir=" + dir.path() + " --state-dir=" + dir.path() + " 2>&1");
        // Compared with the expected flag both ways: a notice that should not be there fails just
        // like a missing one.
        EXPECT_EQ(trace.find("no sound device; the notice says so") != std::string::npos, c.notice) << trace;
    }
}
