/*
 * Turns logged presentations into the figures shown per day, overlap, kind, level and animal. The
 * events are sorted by session and time, then one pass adds each left or right event in the day
 * range to every grouping it belongs to, and the groups are finally copied out in key order. The
 * small rules used on the way, such as what counts as heard, the kind of a label and the
 * laterality index, are separate functions, so that exports can apply the same ones to single
 * events.
 */
#include "service/ClinicFigures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <map>

#include "service/PresentationLabel.h"

namespace service {

namespace {

// Local dates change only on a quarter hour in every time zone, so one lookup serves all
// the events of a quarter hour.
class LocalDays {
public:
    long dayOf(std::int64_t ms) {
        // Rounds down for times before 1970 too, where plain division would round towards zero: -1
        // ms falls in bucket -1, not in bucket 0 with the first quarter hour after the epoch.
        const std::int64_t bucket = ms >= 0 ? ms / QUARTER_HOUR_MS : (ms - QUARTER_HOUR_MS + 1) / QUARTER_HOUR_MS;
        if (bucket != _bucket) {
            _bucket = bucket;
            _day = CivilDate::localDateOf(ms).daysSinceEpoch();
        }
        return _day;
    }

private:
    static constexpr std::int64_t QUARTER_HOUR_MS = 15 * 60 * 1000;
    // No time in milliseconds can give this bucket, so the first call always looks the date up.
    std::int64_t _bucket = INT64_MIN;
    long _day = 0;
};

// A trial not heard in full adds to presented and notHeard and then stops, so its answer never
// reaches correct, even when it was right. Any ear other than 'L' lands on the right, so callers
// filter the ear first.
void count(EarPair& pair, const ClinicEvent& e) {
    EarCount& ear = e.ear == 'L' ? pair.left : pair.right;
    ++ear.presented;
    if (!e.heardInFull) {
        ++ear.notHeard;
        if (e.neverBegan) ++ear.neverBegan;
        return;
    }
    if (e.cutByPick) ++ear.cutByPick;
    if (e.correct) ++ear.correct;
}

// The round's picks: the answer label's log names joined by "_".
std::vector<std::string_view> picks(std::string_view answer) {
    // The views point into the answer's text and must not outlive it. For example, cat*_dog gives
    // cat and dog, and empty pieces are dropped.
    std::vector<std::string_view> out;
    while (!answer.empty()) {
        const std::size_t end = answer.find('_');
        std::string_view name = answer.substr(0, end);
        // Labels written with a star after each name read the same.
        if (name.ends_with('*')) name.remove_suffix(1);
        if (!name.empty()) out.push_back(name);
        if (end == std::string_view::npos) break;
        answer.remove_prefix(end + 1);
    }
    return out;
}

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Per animal of one ear's presentation; `other` is the other ear's label of the same round,
// empty when it is not known.
void countAnimals(std::map<std::string, AnimalFigures, std::less<>>& into, const ClinicEvent& e,
                  std::string_view other) {
    const auto label = PresentationLabel::parse(e.present);
    if (!label) return;
    const std::vector<std::string_view> own = label->animals();
    if (own.empty()) return;
    // Holds the animals of both ears, so that naming what the other ear heard is not taken for a
    // confusion. With cat on the left, dog on the right and the answer dog_cow, cat gains one cow
    // under instead and no dog.
    std::vector<std::string_view> round = own;
    if (const auto otherLabel = PresentationLabel::parse(other))
        for (const std::string_view name : otherLabel->animals()) round.push_back(name);
    const std::vector<std::string_view> picked = picks(e.response);
    for (const std::string_view name : own) {
        auto it = into.find(name);
        if (it == into.end()) {
            it = into.emplace(std::string(name), AnimalFigures()).first;
            it->second.name = name;
        }
        AnimalFigures& a = it->second;
        ++a.presented;
        // An unheard trial stays in presented but not in heard, which is the divisor of the
        // percentage.
        if (!e.heardInFull) continue;
        ++a.heard;
        if (contains(picked, name)) {
            ++a.correct;
            continue;
        }
        for (const std::string_view pick : picked)
            if (!contains(round, pick)) ++a.instead[std::string(pick)];
    }
}

}  // namespace

std::optional<double> EarCount::percent() const {
    if (heard() <= 0) return std::nullopt;
    return 100.0 * static_cast<double>(correct) / static_cast<double>(heard());
}

std::optional<double> AnimalFigures::percent() const {
    if (heard == 0) return std::nullopt;
    return 100.0 * static_cast<double>(correct) / static_cast<double>(heard);
}

std::string AnimalFigures::insteadText() const {
    std::vector<std::pair<std::string, long>> sorted(instead.begin(), instead.end());
    // The stable sort puts the most frequent pick first and leaves equal counts in the order the
    // container gave them, so the text does not vary between calls.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string out;
    for (const auto& [pick, times] : sorted) {
        if (!out.empty()) out += ", ";
        out += pick + " " + std::to_string(times);
    }
    return out;
}

std::optional<double> EarPair::laterality() const {
    return ClinicFigures::lateralityIndex(left.correct, right.correct);
}

bool DayRange::contains(const CivilDate& day) const {
    const long d = day.daysSinceEpoch();
    // Both ends are inclusive, and a missing end leaves that side open.
    return (!from || d >= from->daysSinceEpoch()) && (!to || d <= to->daysSinceEpoch());
}

// Positive means more correct on the right: 30 left and 50 right give 20 / 80 * 100 = 25. With
// nothing correct on either side there is no index, which also avoids dividing by zero.
std::optional<double> ClinicFigures::lateralityIndex(long leftCorrect, long rightCorrect) {
    if (leftCorrect + rightCorrect == 0) return std::nullopt;
    return static_cast<double>(rightCorrect - leftCorrect) / static_cast<double>(rightCorrect + leftCorrect) * 100.0;
}

// Tries the best evidence first: the sound's own length, then the length the label implies. Where
// neither the played time nor an expected length is known, the trial counts as heard.
bool ClinicFigures::heardInFull(std::string_view label, std::optional<double> playedMs, std::optional<double> soundMs) {
    if (!playedMs) return true;
    if (soundMs) return *playedMs >= *soundMs - HEARD_TOLERANCE_MS;
    const auto parsed = PresentationLabel::parse(label);
    if (!parsed || !parsed->durationMs) return true;
    // For a spoken name the label's duration is not used; it is enough that playing lasted as long
    // as the tolerance.
    if (parsed->spokenName()) return *playedMs >= HEARD_TOLERANCE_MS;
    // The label's duration is per animal, so two animals at 500 ms need 1000 ms less the
    // tolerance. A label without animals is treated as one.
    const double animals = static_cast<double>(std::max<std::size_t>(1, parsed->animals().size()));
    return *playedMs >= animals * *parsed->durationMs - HEARD_TOLERANCE_MS;
}

bool ClinicFigures::countsAsHeard(std::string_view label, std::optional<double> playedMs, std::optional<double> soundMs,
                                  bool cutByPick) {
    // A pick that stops the sound early is an answer, not a failed playback, so the trial stays in
    // the percentages.
    return cutByPick || heardInFull(label, playedMs, soundMs);
}

PresentationKind ClinicFigures::kindOf(std::string_view label) {
    const auto parsed = PresentationLabel::parse(label);
    if (!parsed || !parsed->tag) return PresentationKind::Other;
    const std::string_view tag = *parsed->tag;
    if (tag.starts_with('_')) return PresentationKind::Noise;
    if (tag.starts_with("voice_")) return PresentationKind::Name;
    if (tag.starts_with("mixed_")) return PresentationKind::Both;
    return PresentationKind::Other;
}

std::string ClinicFigures::localTimeText(std::int64_t epochMs) {
    std::int64_t seconds = epochMs / 1000;
    // Division truncates towards zero, so a negative time with a remainder needs one second less:
    // -1500 ms becomes -2 s, not -1 s.
    if (epochMs % 1000 < 0) --seconds;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

const char* ClinicFigures::kindName(PresentationKind kind) {
    switch (kind) {
        case PresentationKind::Noise: return "noise";
        case PresentationKind::Name: return "spoken name";
        case PresentationKind::Both: return "both (noise and name)";
        case PresentationKind::Other: break;
    }
    return "other";
}

ClinicFigures ClinicFigures::of(std::vector<ClinicEvent>& events, const DayRange& range) {
    // Reorders the caller's vector. The play time below relies on this order, as it reads the next
    // event to find where a presentation ends.
    std::sort(events.begin(), events.end(), [](const ClinicEvent& a, const ClinicEvent& b) {
        return a.sessionId != b.sessionId ? a.sessionId < b.sessionId : a.presentMs < b.presentMs;
    });
    ClinicFigures f;
    std::map<long, DayFigures> days;
    std::map<long long, OverlapFigures> overlaps;  // by hundredths, so that 0.3 and 0.30000001 meet
    KindFigures kinds[4];
    std::map<std::pair<bool, int>, LevelFigures> levels;  // the unknown level last
    std::map<std::string, AnimalFigures, std::less<>> animals[2];
    // The two ears of a round carry the same presentation time.
    std::map<std::pair<std::int64_t, std::int64_t>, const ClinicEvent*> rounds[2];
    // Filled before the main pass so that either ear can find its partner. It keeps pointers into
    // events, which must not be resized or reordered from here on; of duplicates for one ear and
    // time, the first is kept.
    for (const ClinicEvent& e : events)
        if (e.ear == 'L' || e.ear == 'R') rounds[e.ear == 'R'].emplace(std::pair(e.sessionId, e.presentMs), &e);
    LocalDays localDays;
    auto lastDay = days.end();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ClinicEvent& e = events[i];
        if (e.ear != 'L' && e.ear != 'R') continue;
        const long dayNumber = localDays.dayOf(e.presentMs);
        // Neighbouring events mostly share a day, so the map is searched only when the day
        // changes. Inserting into a std::map leaves the kept iterator valid.
        if (lastDay == days.end() || lastDay->first != dayNumber) {
            lastDay = days.try_emplace(dayNumber).first;
            lastDay->second.day = CivilDate::fromDaysSinceEpoch(dayNumber);
        }
        DayFigures& day = lastDay->second;
        // The day's entry already exists at this point; days outside the range stay empty and are
        // dropped when the results are copied out.
        if (!range.all() && !range.contains(day.day)) continue;
        count(f.total, e);
        count(day, e);
        // Keeps the rounding to an integer key within bounds, and a NaN fails the test as well.
        // Such events miss only the overlap table and still count everywhere else.
        if (std::abs(e.metric) <= MAX_GROUPED_METRIC) {
            OverlapFigures& o = overlaps[std::llround(e.metric * 100.0)];
            o.overlap = static_cast<double>(std::llround(e.metric * 100.0)) / 100.0;
            count(o, e);
        }
        count(kinds[static_cast<int>(e.kind)], e);
        const auto label = PresentationLabel::parse(e.present);
        // False sorts before true, so parsed levels come out in ascending order ahead of the entry
        // for labels that could not be parsed.
        LevelFigures& level = levels[label ? std::pair(false, label->level) : std::pair(true, 0)];
        if (label) level.level = label->level;
        count(level, e);
        if (e.kind == PresentationKind::Both) {
            const bool nameHere = label && label->spokenName();
            // Both ears of a round go to the same group: with the name on the left, the left event
            // gives true == true and the right one false == false, so both count under nameToLeft.
            count((e.ear == 'L') == nameHere ? f.nameToLeft : f.nameToRight, e);
        }
        const bool right = e.ear == 'R';
        const auto other = rounds[!right].find(std::pair(e.sessionId, e.presentMs));
        countAnimals(animals[right], e, other == rounds[!right].end() ? std::string_view() : other->second->present);
        // Play runs from one presentation to the next of the session; a long gap is a pause,
        // and the last presentation counts until its answer.
        const bool nextInSession = i + 1 < events.size() && events[i + 1].sessionId == e.sessionId;
        // The first ear of a round sees its partner at the same time and adds 0, so the round is
        // counted once: presentations at 1000, 1000 and 6000 ms add 0 and then 5000, up to the
        // cap. The clamp also turns an answer stamped before its presentation into 0.
        const std::int64_t until = nextInSession ? events[i + 1].presentMs : e.responseMs;
        day.playMs += std::clamp<std::int64_t>(until - e.presentMs, 0, MAX_PLAY_GAP_MS);
    }
    for (auto& [number, day] : days)
        if (!day.empty()) f.days.push_back(day);
    for (auto& [key, o] : overlaps) f.overlaps.push_back(o);
    for (auto& [key, level] : levels) f.levels.push_back(level);
    for (int side = 0; side < 2; ++side)
        for (auto& [name, a] : animals[side]) (side ? f.rightAnimals : f.leftAnimals).push_back(std::move(a));
    // The index is the numeric value of the kind, so the array size and this bound must grow
    // together with the enumeration.
    for (int k = 0; k < 4; ++k) {
        kinds[k].kind = static_cast<PresentationKind>(k);
        if (!kinds[k].empty()) f.kinds.push_back(kinds[k]);
    }
    return f;
}

}  // namespace service
