#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "runtime/core/Value.h"

namespace platform {

// One presentation of the training log with the child's response to it.
class GameEvent {
public:
    std::string present;
    rt::DateTime presentTime;
    std::string response;
    rt::DateTime responseTime;
    bool result = false;
    double metric = 0;
    bool sentToServer = false;

    // Reads the stored-object form; missing or mistyped fields keep their initial values.
    static GameEvent createFromObject(const rt::Value& stored);
    rt::Value exportToObject() const;
    std::string exportToXML() const;
    nlohmann::json exportToJson() const;
    void markDataAsSent() { sentToServer = true; }
};

}  // namespace platform
