/*
 * Keeps a set of registered class names and cuts or demangles names. The set holds plain strings,
 * so classExists needs the exact spelling that was registered.
 */
#include "frameworks/utils/ClassUtil.h"

#include <cxxabi.h>

#include <cstdlib>
#include <set>

namespace fw {

namespace {

std::set<std::string, std::less<>>& registry() {
    // Made on first use, so that registrations from other files' start-up find it ready.
    static std::set<std::string, std::less<>> names;
    return names;
}

}  // namespace

TP_REGISTER_CLASS(fw::ClassUtil);

bool ClassUtil::classExists(std::string_view qualifiedName) {
    return registry().find(qualifiedName) != registry().end();
}

void ClassUtil::registerClass(std::string_view qualifiedName) {
    // Empty names are ignored, and a repeated name leaves the set unchanged.
    if (!qualifiedName.empty()) registry().emplace(qualifiedName);
}

std::string ClassUtil::getClassName(std::string_view qualifiedName) {
    const std::size_t colon = qualifiedName.rfind(':');
    if (colon == std::string_view::npos) return std::string(qualifiedName);
    return std::string(qualifiedName.substr(colon + 1));
}

std::string ClassUtil::qualifiedName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates the buffer, so it is copied into a string and then freed. On failure
    // the raw type name is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

}  // namespace fw
