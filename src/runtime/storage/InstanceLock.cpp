#include "runtime/storage/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rt {

std::unique_ptr<InstanceLock> InstanceLock::acquire(const std::string& dir, std::string& error, bool* alreadyHeld) {
    if (alreadyHeld) *alreadyHeld = false;
    const std::string path = (dir.empty() ? std::string(".") : dir) + "/towerpals.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // flock, not fcntl: it belongs to this open file, so even a second open in this very
    // process is refused, and it goes away with the process however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) {
            if (alreadyHeld) *alreadyHeld = true;
            error = "another copy is running on " + (dir.empty() ? std::string(".") : dir);
        } else {
            error = "cannot lock " + path + ": " + std::strerror(e);
        }
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() { ::close(_fd); }

}  // namespace rt
