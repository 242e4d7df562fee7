#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/sound/WavWriter.h"

namespace rt {
class Application;
}
namespace platform {
class Session;
}

// What a headless run heard and logged, for checking one against the other: both ears'
// output into a WAV file, and at the end the stored form of every log session of the run (a
// JSON list, every event whether uploaded or not).
class RunRecorder {
public:
    // Either file may be empty: that one is not written.
    RunRecorder(rt::Application& app, const std::string& audioOut, const std::string& logOut);
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // After every frame: the frame's sound, and the log session if it is a new one.
    void afterFrame();

private:
    void writeAudio();

    rt::Application& _app;
    std::unique_ptr<rt::WavWriter> _wav;
    std::string _logOut;
    std::vector<std::shared_ptr<platform::Session>> _logSessions;
};
