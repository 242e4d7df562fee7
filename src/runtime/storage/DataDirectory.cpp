/*
 * Creates a folder path level by level, because mkdir makes just the last part of a path, then
 * checks that a folder is really there.
 */
#include "runtime/storage/DataDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace rt {

bool prepareDataDirectory(const std::string& dir, std::string& error) {
    if (dir.empty()) {
        error = "no data folder";
        return false;
    }
    std::size_t pos = 0;
    while (pos <= dir.size()) {
        std::size_t next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        // For "/a/b" the prefixes are "", "/a" and "/a/b"; the empty one is skipped.
        const std::string partial = dir.substr(0, next);
        pos = next + 1;
        if (partial.empty()) continue;
        // Only what is made here gets 0700; the umask cannot loosen it, mkdir only narrows.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + partial + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    // mkdir also reports EEXIST for a plain file, so the type is checked here. stat follows links,
    // so a link to a folder is accepted.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = dir + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace rt
