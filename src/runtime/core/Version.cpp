/*
 * Builds the version line, with the commit in brackets only when there is one.
 */
#include "runtime/core/Version.h"

namespace rt {

std::string versionText(std::string_view program) {
    std::string text = std::string(program) + " " + versionNumber();
    if (*versionCommit()) text += std::string(" (commit ") + versionCommit() + ")";
    return text;
}

}  // namespace rt
