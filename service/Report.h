#pragma once

#include <optional>
#include <string>

#include "service/ClinicFigures.h"
#include "service/Laterality.h"
#include "service/Store.h"

namespace service {

// The specialist's reading of one player's training, ear by ear, as plain text.
class Report {
public:
    // Of the correct responses of the left and right ears; none when neither ear has any.
    static std::optional<Laterality> laterality(const PlayerReport& report);
    // With `figures`, also the tables by animal and of the rounds of a noise and a name.
    static std::string format(const PlayerReport& report, const ClinicFigures* figures = nullptr);
};

}  // namespace service
