#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rt {

// The look of a stretch of text. Every field is optional: a format applied to text changes
// only the fields it sets, and a format read from text leaves unset the fields that differ
// along it.
struct TextFormat {
    static constexpr const char* ALIGN_LEFT = "left";
    static constexpr const char* ALIGN_CENTER = "center";
    static constexpr const char* ALIGN_RIGHT = "right";
    static constexpr const char* ALIGN_JUSTIFY = "justify";

    std::optional<std::string> font;
    std::optional<double> size;          // pixels
    std::optional<std::uint32_t> color;  // 0xRRGGBB
    std::optional<bool> bold;
    std::optional<std::string> align;  // one of the ALIGN_ names
    std::optional<double> leading;     // extra pixels between lines

    // The format of a new field: "_sans", 12, black, regular, left, no leading.
    static TextFormat defaults();

    // Takes every field that `over` sets.
    void merge(const TextFormat& over);
    // Clears every field whose value differs from `other`'s.
    void intersect(const TextFormat& other);
    // This format with the unset fields taken from `base`.
    TextFormat completedBy(const TextFormat& base) const;

    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

}  // namespace rt
