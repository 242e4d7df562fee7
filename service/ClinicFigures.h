#pragma once

#include <cstdint>
#include <map>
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
    bool heardInFull = true;  // see ClinicFigures::countsAsHeard
    bool neverBegan = false;  // nothing of its sound played
    bool cutByPick = false;   // the child's own pick stopped its sound: an early answer
    std::string present{};    // the labels, for the animals and what was picked
    std::string response{};
};

// A trial whose sound the ear did not hear in full counts as presented and nowhere else:
// `correct` and the percentage are of the trials heard in full.
struct EarCount {
    long presented = 0;
    long correct = 0;
    long notHeard = 0;
    long neverBegan = 0;  // of those not heard, the ones that played nothing
    long cutByPick = 0;   // of those heard, the ones the child's own pick cut short
    long heard() const { return presented - notHeard; }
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

struct LevelFigures : EarPair {
    std::optional<int> level;  // none when the label names none
};

// One animal presented to one ear: how often, how often heard in full and found, and what
// was picked instead when it was heard and missed (picks of neither ear's animals).
struct AnimalFigures {
    std::string name;
    long presented = 0;
    long heard = 0;
    long correct = 0;
    std::map<std::string, long> instead;
    std::optional<double> percent() const;
    // "Pig 3, Dog 1", the most frequent first; empty when nothing was picked instead.
    std::string insteadText() const;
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

    // A sound that played this much less than its length was not heard in full.
    static constexpr double HEARD_TOLERANCE_MS = 10;

    EarPair total;
    std::vector<DayFigures> days;          // in date order, days with presentations only
    std::vector<OverlapFigures> overlaps;  // ascending overlap
    std::vector<KindFigures> kinds;        // Noise, Name, Both, Other; those with presentations
    std::vector<LevelFigures> levels;      // ascending level, the unknown one last
    // Rounds of one noise and one spoken name, by the ear that heard the name.
    EarPair nameToLeft, nameToRight;
    std::vector<AnimalFigures> leftAnimals, rightAnimals;  // by name

    // Sorts `events` as it needs them.
    static ClinicFigures of(std::vector<ClinicEvent>& events, const DayRange& range = {});
    static PresentationKind kindOf(std::string_view label);
    static const char* kindName(PresentationKind kind);
    static std::optional<double> lateralityIndex(long leftCorrect, long rightCorrect);
    // Whether an ear heard the sound of its presentation in full: it played at least its
    // length less HEARD_TOLERANCE_MS. The length is `soundMs` where the log gives it; else a
    // noise lasts the label's duration, each animal of the label in turn, and a spoken name
    // (shorter than its window by a length not given) is not heard only if it never played.
    // An unknown played length, or label without a length, counts as heard.
    static bool heardInFull(std::string_view label, std::optional<double> playedMs,
                            std::optional<double> soundMs = std::nullopt);
    // Whether a trial counts among those heard: heard in full, or cut short by the child's
    // own pick, which answered before the sound was over and is judged as answered.
    static bool countsAsHeard(std::string_view label, std::optional<double> playedMs, std::optional<double> soundMs,
                              bool cutByPick);
    // "YYYY-MM-DD HH:MM:SS" in the machine's local time.
    static std::string localTimeText(std::int64_t epochMs);
};

}  // namespace service
