#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/CivilDate.h"

namespace service {

// What a presentation label says was played: the animal's noise, its spoken name, or one of
// each to the two ears. Labels of another shape are Other.
enum class PresentationKind { Noise, Name, Both, Other };

// One logged presentation with its answer, as the figures need it.
struct ClinicEvent {
    std::int64_t sessionId = 0;
    std::int64_t presentMs = 0;
    std::int64_t responseMs = 0;
    double metric = 0;  // the overlap of the two ears' sounds
    char ear = 'L';
    bool correct = false;
    PresentationKind kind = PresentationKind::Other;
};

struct EarCount {
    long presented = 0;
    long correct = 0;
    std::optional<double> percent() const;
};

struct EarPair {
    EarCount left, right;
    // (R - L) / (R + L) x 100 of the correct answers; none when neither ear has any.
    std::optional<double> laterality() const;
    bool empty() const { return left.presented == 0 && right.presented == 0; }
};

struct DayFigures : EarPair {
    CivilDate day;
    std::int64_t playMs = 0;
};

struct OverlapFigures : EarPair {
    double overlap = 0;
};

struct KindFigures : EarPair {
    PresentationKind kind = PresentationKind::Other;
};

// Days in the local calendar, both ends included; an open end takes every day on its side.
struct DayRange {
    std::optional<CivilDate> from, to;
    bool contains(const CivilDate& day) const;
    bool all() const { return !from && !to; }
};

// The specialist's figures of one player, ear by ear: per day, per overlap and per kind of
// presentation. Only the left and right ears are counted.
struct ClinicFigures {
    // A gap between two presentations longer than this is a pause, not play.
    static constexpr std::int64_t MAX_PLAY_GAP_MS = 60'000;
    // Overlaps are fractions; a metric beyond this in size is no overlap a game could mean,
    // and is left out of the grouping by overlap (it still counts everywhere else).
    static constexpr double MAX_GROUPED_METRIC = 1e6;

    EarPair total;
    std::vector<DayFigures> days;          // in date order, days with presentations only
    std::vector<OverlapFigures> overlaps;  // ascending overlap
    std::vector<KindFigures> kinds;        // Noise, Name, Both, Other; those with presentations

    // Sorts `events` as it needs them.
    static ClinicFigures of(std::vector<ClinicEvent>& events, const DayRange& range = {});
    static PresentationKind kindOf(std::string_view label);
    static const char* kindName(PresentationKind kind);
    static std::optional<double> lateralityIndex(long leftCorrect, long rightCorrect);
    // "YYYY-MM-DD HH:MM:SS" in the machine's local time.
    static std::string localTimeText(std::int64_t epochMs);
};

}  // namespace service
