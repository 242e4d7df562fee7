#pragma once

#include <memory>
#include <string>

namespace rt {

// Held for a whole run so that two copies never share one data folder: each would rewrite
// the stores from its own memory and lose what the other wrote.
class InstanceLock {
public:
    // The lock on `dir`, or null with the reason in `error` (`alreadyHeld` set when another
    // running copy has it).
    static std::unique_ptr<InstanceLock> acquire(const std::string& dir, std::string& error,
                                                 bool* alreadyHeld = nullptr);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : _fd(fd) {}
    int _fd;
};

}  // namespace rt
