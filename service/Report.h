#pragma once

#include <optional>
#include <string>

#include "service/Laterality.h"
#include "service/Store.h"

namespace service {

// The specialist's reading of one player's training, ear by ear, as plain text.
class Report {
public:
    // Of the correct responses of the left and right ears; none when neither ear has any.
    static std::optional<Laterality> laterality(const PlayerReport& report);
    static std::string format(const PlayerReport& report);
};

}  // namespace service
