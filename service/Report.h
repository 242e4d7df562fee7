#pragma once

#include <optional>
#include <string>

#include "service/Store.h"

namespace service {

// The specialist's reading of one player's training, ear by ear, as plain text.
class Report {
public:
    // (R - L) / (R + L) x 100 over correct responses; none when neither ear has any.
    static std::optional<double> lateralityIndex(const PlayerReport& report);
    static std::string format(const PlayerReport& report);
};

}  // namespace service
