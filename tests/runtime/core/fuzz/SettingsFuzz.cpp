// libFuzzer target: any bytes as settings.json, read at start as the game reads it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "runtime/core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once per process and reused for later inputs.
    static const std::string dir = [] {
        std::string d = "/tmp/tp-fuzz-settings-" + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    // Truncating removes the rest of a longer earlier input. The stream closes at the end of the
    // statement, before load() opens the file.
    std::ofstream(dir + "/settings.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::string configDir = "--config-dir=" + dir;
    const char* argv[] = {"towerpals", configDir.c_str(), nullptr};
    // Keeps the default folders away from the home of whoever runs the fuzzer.
    const char* environment[] = {"HOME=/nonexistent", nullptr};
    const rt::Settings s = rt::Settings::load(2, argv, environment);
    (void)s.serviceUrl.size();
    return 0;
}
