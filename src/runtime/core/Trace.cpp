/*
 * Trace::write stamps a line and passes it to standard error, the log file and the sinks, in that
 * order. The open file, its limits and the sinks are one shared state behind one mutex. The file's
 * length is counted as lines are written, so the need to rotate is seen before a line would cross
 * the limit.
 */
#include "runtime/core/Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace rt {

namespace {

// size follows the length of file from its opening on, so it does not see what another process
// appends.
struct TraceState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    long size = 0;
    long limit = Trace::LOG_LIMIT;
    int keep = Trace::LOG_KEEP;
    std::vector<Trace::Sink> sinks;
    bool quiet = false;
};

TraceState& state() {
    static TraceState s;
    return s;
}

// Player codes and training notes pass through the trace: the user's alone from the start.
std::FILE* openPrivate(const std::string& path, long& size) {
    // The mode counts only when the file is created. O_NOFOLLOW makes the open fail where path
    // itself is a symbolic link, and O_CLOEXEC closes the descriptor in programs started by exec.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Lines are appended, so what an earlier run left counts towards the limit.
    size = ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
    std::FILE* f = ::fdopen(fd, "a");
    // fdopen takes over the descriptor only when it succeeds.
    if (!f) ::close(fd);
    return f;
}

// Under the lock: path.N-1 to path.N ... path to path.1, and a fresh path.
void rotate(TraceState& s) {
    std::fclose(s.file);
    s.file = nullptr;
    // Highest number first, so that no file is replaced before it has moved. With keep = 2, path.1
    // replaces path.2, then path becomes path.1. A rename of a file that is not there fails
    // without harm.
    for (int n = s.keep; n >= 1; --n) {
        const std::string from = n == 1 ? s.path : s.path + "." + std::to_string(n - 1);
        std::rename(from.c_str(), (s.path + "." + std::to_string(n)).c_str());
    }
    // With nothing to keep, the loop did not run, and opening path again would append to the full
    // file.
    if (s.keep < 1) std::remove(s.path.c_str());
    s.file = openPrivate(s.path, s.size);
}

}  // namespace

std::string Trace::timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long millis =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // +0100, written +01:00 as ISO 8601 has it
    char out[64];
    std::snprintf(out, sizeof out, "%s.%03ld%.3s:%.2s", date, millis, zone, zone + 3);
    return out;
}

void Trace::write(std::string_view line) {
    auto& s = state();
    std::vector<Sink> sinks;
    {
        std::string stamped = timestamp();
        stamped += ' ';
        stamped += line;
        stamped += '\n';
        std::lock_guard lock(s.mutex);
        if (!s.quiet) std::fwrite(stamped.data(), 1, stamped.size(), stderr);
        // An empty file is not rotated, so a single line longer than the limit is still written.
        if (s.file && s.size > 0 && s.size + static_cast<long>(stamped.size()) > s.limit) rotate(s);
        if (s.file) {
            std::fwrite(stamped.data(), 1, stamped.size(), s.file);
            std::fflush(s.file);
            s.size += static_cast<long>(stamped.size());
        }
        // A copy, so a sink that is removed meanwhile may still get this line.
        sinks = s.sinks;
    }
    // Outside the lock, so that a sink may trace or change the sinks.
    const std::string text(line);
    for (const auto& sink : sinks) sink(text);
}

bool Trace::openLogFile(const std::string& path, long limit, int keep) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The old file is closed first, so if the new one cannot be opened there is no log file at
    // all.
    if (s.file) std::fclose(s.file);
    s.path = path;
    s.limit = limit;
    s.keep = keep;
    s.file = openPrivate(path, s.size);
    if (s.file && s.size >= s.limit) rotate(s);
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
    // Takes out each equal entry, so a sink added twice is gone after one call.
    s.sinks.erase(std::remove(s.sinks.begin(), s.sinks.end(), sink), s.sinks.end());
}

void Trace::setQuiet(bool quiet) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.quiet = quiet;
}

std::string Trace::maskCode(std::string_view code) {
    // The length stays visible: "ABCD1234" becomes "AB******".
    std::string out(code.substr(0, 2));
    if (code.size() > 2) out.append(code.size() - 2, '*');
    return out;
}

}  // namespace rt
