#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace tp::testing {

// A file's bytes as they are on disk; empty when it cannot be read.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tp::testing
