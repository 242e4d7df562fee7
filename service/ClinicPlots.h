#pragma once

#include <string>
#include <vector>

#include "service/ClinicFigures.h"

namespace service {

// The specialist's plots as inline SVG. The ears differ by line dash and marker shape as
// well as by colour (blue and vermilion, apart for every common colour blindness), so that
// they read in print and in grey.
class ClinicPlots {
public:
    static void percentOverDays(std::string& out, const std::vector<DayFigures>& days);
    static void lateralityOverDays(std::string& out, const std::vector<DayFigures>& days);
    static void overlapBars(std::string& out, const std::vector<OverlapFigures>& overlaps);
};

}  // namespace service
