#pragma once

#include <string_view>
#include <vector>

#include "service/LogSession.h"

namespace service {

// Reads the older upload's text: a udid element followed by session elements. Throws
// LogFormatError for anything that is not exactly that.
class LogXmlReader {
public:
    static std::vector<LogSession> read(std::string_view data);
};

}  // namespace service
