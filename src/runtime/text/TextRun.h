#pragma once

#include <string>
#include <vector>

#include "runtime/text/TextFormat.h"

namespace rt {

// A stretch of UTF-8 text in one complete format.
struct TextRun {
    std::string text;
    TextFormat format;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

using TextRuns = std::vector<TextRun>;

}  // namespace rt
