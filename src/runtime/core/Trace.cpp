#include "runtime/core/Trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace rt {

namespace {

struct TraceState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::vector<Trace::Sink> sinks;
    bool quiet = false;
};

TraceState& state() {
    static TraceState s;
    return s;
}

}  // namespace

void Trace::write(std::string_view line) {
    auto& s = state();
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(s.mutex);
        if (!s.quiet) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
        }
        if (s.file) {
            std::fwrite(line.data(), 1, line.size(), s.file);
            std::fputc('\n', s.file);
            std::fflush(s.file);
        }
        sinks = s.sinks;
    }
    // Outside the lock, so that a sink may trace or change the sinks.
    const std::string text(line);
    for (const auto& sink : sinks) sink(text);
}

bool Trace::openLogFile(const std::string& path) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    // Player codes and training notes pass through the trace: the user's alone from the start.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    s.file = ::fdopen(fd, "a");
    if (!s.file) ::close(fd);
    return s.file != nullptr;
}

void Trace::closeLogFile() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

void Trace::addSink(const Sink& sink) {
    if (!sink) return;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sinks.push_back(sink);
}

void Trace::removeSink(const Sink& sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(std::remove(s.sinks.begin(), s.sinks.end(), sink), s.sinks.end());
}

void Trace::setQuiet(bool quiet) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.quiet = quiet;
}

std::string Trace::maskCode(std::string_view code) {
    std::string out(code.substr(0, 2));
    if (code.size() > 2) out.append(code.size() - 2, '*');
    return out;
}

}  // namespace rt
