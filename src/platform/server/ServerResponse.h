#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A parsed answer of the service, of either interface. A text field that the answer did
// not carry (absent or null) is none.
class ServerResponse {
public:
    std::optional<std::string> code;
    std::optional<std::string> success = std::string();
    std::optional<std::string> errorMessage = std::string();
    std::optional<std::string> playerName = std::string();
    std::optional<std::string> playerDOB = std::string();
    std::int32_t playerAgeDays = 0;
    double playerAgeYears = 0;
    std::int32_t level = 0;
    double score = 0;
    std::optional<std::string> achievements = std::string();
    std::optional<std::string> data = std::string();

    // True exactly when success is "true" or "TRUE".
    bool isSuccess() const { return success == "true" || success == "TRUE"; }
};

}  // namespace platform
