#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "runtime/core/Value.h"
#include "service/Store.h"

namespace service {

// What sign-in and progress answer: success, a message for the player when refused, and the
// player as the service holds it.
struct Answer {
    bool success = false;
    std::string errorMessage;
    std::optional<Player> player;

    static Answer refused(std::string message) { return Answer{false, std::move(message), std::nullopt}; }
    static Answer of(Player player) { return Answer{true, {}, std::move(player)}; }

    // The newer generation's members (the date of birth as playerDob).
    nlohmann::json toJson() const;
    // The older generation's result record (the date of birth as playerDOB).
    rt::Value toRecord() const;
};

}  // namespace service
