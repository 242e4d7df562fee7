#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The progress that one upload carries.
class ServerProgressData {
public:
    std::int32_t level = 0;
    double score = 0;
    std::string achievements;
    std::string data;
};

}  // namespace platform
