#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "service/LogSession.h"

namespace service {

// Writes sessions in the two upload forms, as the game sends them; for exercising the
// service (load runs, checks) without a game.
class LogWriter {
public:
    // The older form's data text: the udid element, then each session.
    static std::string xml(const std::vector<LogSession>& sessions);
    static nlohmann::json json(const LogSession& session);
};

}  // namespace service
