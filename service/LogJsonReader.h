#pragma once

#include <nlohmann/json.hpp>

#include "service/LogSession.h"

namespace service {

// Reads the newer upload's JSON session. Throws LogFormatError when a member is missing or
// of the wrong kind; members it does not know are ignored.
class LogJsonReader {
public:
    static LogSession read(const nlohmann::json& session);
};

}  // namespace service
