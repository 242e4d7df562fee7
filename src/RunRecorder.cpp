/*
 * Collects a run's sound and log sessions frame by frame and completes both files when the
 * recorder is destroyed. Sound goes to disk as it is captured, while sessions are only held until
 * the end.
 */
#include "RunRecorder.h"

#include <algorithm>
#include <fstream>

#include "platform/GameServices.h"
#include "runtime/app/Application.h"
#include "runtime/core/Trace.h"
#include "runtime/net/Json.h"
#include "runtime/sound/HeadlessAudio.h"

RunRecorder::RunRecorder(rt::Application& app, const std::string& audioOut, const std::string& logOut)
    : _app(app), _logOut(logOut) {
    if (audioOut.empty()) return;
    if (auto* audio = _app.headlessAudio()) {
        _wav = std::make_unique<rt::WavWriter>();
        if (_wav->open(audioOut, 2, 44100, rt::WavWriter::Encoding::Pcm16)) {
            // Capture starts only once the file is open; otherwise _wav is reset, which turns
            // writeAudio() into a no-op.
            audio->startCapture();
        } else {
            rt::Trace::write("RunRecorder: cannot write " + audioOut);
            _wav.reset();
        }
    } else {
        rt::Trace::write("RunRecorder: --audio-out needs a headless run");
    }
}

// Takes the sound still captured before closing the file. Sessions are exported only now, so
// events added after a session was first seen are included.
RunRecorder::~RunRecorder() {
    writeAudio();
    if (_wav) _wav->close();
    if (_logOut.empty()) return;
    rt::Value list = rt::Value::list();
    for (const auto& s : _logSessions) list.push(s->exportToObject());
    std::ofstream out(_logOut, std::ios::binary | std::ios::trunc);
    out << rt::Json::stringify(list);
    if (!out) rt::Trace::write("RunRecorder: cannot write " + _logOut);
}

void RunRecorder::afterFrame() {
    writeAudio();
    if (const auto& log = platform::Platform::dataManager;
        log && log->session() && !_logOut.empty() && (_logSessions.empty() || _logSessions.back() != log->session()))
        _logSessions.push_back(log->session());
}

// Interleaves the two ears: left {a, b} and right {c, d} become a, c, b, d.
void RunRecorder::writeAudio() {
    auto* audio = _app.headlessAudio();
    if (!_wav || !audio) return;
    const auto& l = audio->left();
    const auto& r = audio->right();
    const std::size_t n = std::min(l.size(), r.size());
    if (n == 0) return;
    std::vector<float> frames(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        frames[2 * i] = l[i];
        frames[2 * i + 1] = r[i];
    }
    _wav->write(frames.data(), n);
    // Emptied after writing, so the next frame does not write the same samples again.
    audio->clearCapture();
}
