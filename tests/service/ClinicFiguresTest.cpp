// The specialist's figures, exports and pages from hand-made logs with known answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>

#include "service/ClinicCsv.h"
#include "service/ClinicFigures.h"
#include "service/ClinicPages.h"
#include "service/Html.h"
#include "service/PresentationLabel.h"
#include "testing/ServiceFixtures.h"

using namespace service;
using tp::testing::DAY_MS;
using tp::testing::JAN_1;

namespace {

// Runs the test in a time zone, put back afterwards.
class TimeZone {
public:
    // The zone belongs to the whole process, and tzset makes the C library read the new value.
    // Objects must end in the reverse order of their making, as scopes do, or the wrong zone is
    // put back.
    explicit TimeZone(const char* tz) {
        // Copied into a string because setenv may invalidate the pointer that getenv returned. The
        // value stays absent when TZ was not set, so that the destructor removes the variable
        // instead of setting it to something.
        if (const char* old = std::getenv("TZ")) _old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        if (_old)
            setenv("TZ", _old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> _old;
};

// The answer comes 1.5 seconds after the presentation. Play time depends on this: the last event
// of a session adds these 1500 ms.
ClinicEvent event(char ear, std::int64_t at, bool correct, double overlap = 0,
                  PresentationKind kind = PresentationKind::Noise, std::int64_t session = 1) {
    return ClinicEvent{session, at, at + 1500, overlap, ear, correct, kind};
}

// `n` events for an ear in the day's session, four seconds apart, the first `correct` of
// them right, at `overlap`.
void add(std::vector<ClinicEvent>& into, char ear, std::int64_t day, int n, int correct, double overlap = 0,
         PresentationKind kind = PresentationKind::Noise) {
    // Starts at 10:00 UTC and takes the session number from the day. Calls for both ears on one
    // day therefore share a session and its times, so the i-th left and right events form one
    // round and add no play time twice.
    for (int i = 0; i < n; ++i)
        into.push_back(event(ear, day + 10 * 3600'000 + i * 4000, i < correct, overlap, kind, day / DAY_MS));
}

ClinicPlayer player(std::string name) {
    ClinicPlayer p;
    p.code = "AB23CD45";
    p.name = std::move(name);
    p.dob = "2019-05-02";
    return p;
}

}  // namespace

TEST(ClinicFiguresTest, percentagesAndLateralityPerEarAndDay) {
    TimeZone utc("UTC0");
    std::vector<ClinicEvent> events;
    add(events, 'L', JAN_1, 10, 4);              // 40 %
    add(events, 'R', JAN_1, 10, 6);              // 60 %: (6 - 4) / 10 = +20
    add(events, 'L', JAN_1 + 2 * DAY_MS, 8, 6);  // 75 %
    add(events, 'R', JAN_1 + 2 * DAY_MS, 8, 2);  // 25 %: (2 - 6) / 8 = -50
    add(events, 'L', JAN_1 + 3 * DAY_MS, 5, 0);  // neither ear right: no index
    add(events, 'R', JAN_1 + 3 * DAY_MS, 5, 0);
    events.push_back(event('B', JAN_1, true));  // other ears stay out of the figures
    const ClinicFigures f = ClinicFigures::of(events);

    // No event falls on 2 January, and a day without events gets no row: three rows over a span of
    // four days.
    ASSERT_EQ(f.days.size(), 3u);
    // The counts are presented and correct for the left ear, then the same for the right. The
    // index is the right ear's correct answers less the left's, over both together, times 100:
    // positive favours the right ear, and it is absent when neither ear was ever right.
    const struct {
        const char* day;
        long lp, lc, rp, rc;
        std::optional<double> leftPercent, index;
    } expected[] = {
        {"2026-01-01", 10, 4, 10, 6, 40.0, 20.0},
        {"2026-01-03", 8, 6, 8, 2, 75.0, -50.0},
        {"2026-01-04", 5, 0, 5, 0, 0.0, std::nullopt},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& e = expected[i];
        const DayFigures& d = f.days[i];
        SCOPED_TRACE(e.day);
        EXPECT_EQ(d.day.text(), e.day);
        EXPECT_EQ(d.left.presented, e.lp);
        EXPECT_EQ(d.left.correct, e.lc);
        EXPECT_EQ(d.right.presented, e.rp);
        EXPECT_EQ(d.right.correct, e.rc);
        EXPECT_EQ(d.left.percent(), e.leftPercent);
        // Must stop the test when only one side has a value, since both are dereferenced below.
        ASSERT_EQ(d.laterality().has_value(), e.index.has_value());
        if (e.index) {
            EXPECT_DOUBLE_EQ(*d.laterality(), *e.index);
        }
    }
    // Left presented is 10 + 8 + 5 and right correct is 6 + 2 + 0; the single 'B' event is in
    // neither.
    EXPECT_EQ(f.total.left.presented, 23);
    EXPECT_EQ(f.total.right.correct, 8);
    // (8 - 10) / 18 of all days together.
    EXPECT_NEAR(*f.total.laterality(), -11.111, 0.001);
    // With nothing presented there is no percentage, rather than 0 % or a division by zero.
    EXPECT_FALSE(EarCount{}.percent());
}

TEST(ClinicFiguresTest, groupsByOverlapAndByKindOfPresentation) {
    std::vector<ClinicEvent> events;
    add(events, 'L', JAN_1, 4, 4, 0.0);
    add(events, 'R', JAN_1, 4, 3, 0.0);
    add(events, 'L', JAN_1, 4, 2, 0.75, PresentationKind::Name);
    add(events, 'R', JAN_1, 4, 1, 0.7500000001, PresentationKind::Name);  // the same overlap, as logged in float
    add(events, 'L', JAN_1, 2, 0, 1.0, PresentationKind::Both);
    const ClinicFigures f = ClinicFigures::of(events);

    // Five calls make three groups, in rising order of overlap: 0.75 and 0.7500000001 fall
    // together, so the middle group holds the left and the right ear's events of the same rounds.
    ASSERT_EQ(f.overlaps.size(), 3u);
    EXPECT_EQ(f.overlaps[0].overlap, 0.0);
    EXPECT_EQ(*f.overlaps[0].left.percent(), 100.0);
    EXPECT_EQ(*f.overlaps[0].right.percent(), 75.0);
    EXPECT_EQ(f.overlaps[1].overlap, 0.75);
    EXPECT_EQ(f.overlaps[1].left.correct, 2);
    EXPECT_EQ(f.overlaps[1].right.presented, 4);
    EXPECT_EQ(f.overlaps[1].right.correct, 1);
    EXPECT_EQ(f.overlaps[2].overlap, 1.0);
    // A group exists as soon as one ear has events in it; the other ear then counts 0 and has no
    // percentage.
    EXPECT_EQ(f.overlaps[2].right.presented, 0);
    EXPECT_FALSE(f.overlaps[2].right.percent());

    ASSERT_EQ(f.kinds.size(), 3u);
    EXPECT_EQ(f.kinds[0].kind, PresentationKind::Noise);
    // Kinds are grouped across both ears and apart from overlap: the four left and four right
    // noise events make 8.
    EXPECT_EQ(f.kinds[0].left.presented + f.kinds[0].right.presented, 8);
    EXPECT_EQ(f.kinds[1].kind, PresentationKind::Name);
    EXPECT_EQ(f.kinds[1].right.correct, 1);
    EXPECT_EQ(f.kinds[2].kind, PresentationKind::Both);
}

TEST(ClinicFiguresTest, absurdMetricsCountButFormNoOverlapGroup) {
    std::vector<ClinicEvent> events;
    add(events, 'L', JAN_1, 2, 1, 0.5);
    // The bound itself still forms a group; the last metric in the list below lies just outside it
    // on the negative side.
    add(events, 'L', JAN_1, 2, 2, ClinicFigures::MAX_GROUPED_METRIC);
    // Past what llround can take, and past the bound: counted in the day and the total only.
    for (const double metric : {1e300, -1e300, 9.3e18, 1e17, -ClinicFigures::MAX_GROUPED_METRIC * 1.0000001})
        add(events, 'R', JAN_1, 1, 1, metric);
    const ClinicFigures f = ClinicFigures::of(events);
    ASSERT_EQ(f.overlaps.size(), 2u);
    EXPECT_EQ(f.overlaps[0].overlap, 0.5);
    EXPECT_EQ(f.overlaps[1].overlap, ClinicFigures::MAX_GROUPED_METRIC);
    // None of the five right-ear events may slip into a group of the left ear's, yet the total and
    // the day still hold all five.
    EXPECT_EQ(f.overlaps[0].right.presented + f.overlaps[1].right.presented, 0);
    EXPECT_EQ(f.total.right.presented, 5);
    EXPECT_EQ(f.days.at(0).right.correct, 5);
}

TEST(ClinicFiguresTest, readsTheKindAndLevelFromThePresentationLabel) {
    // The cases show the form: "L", a level of one to five digits, an underscore, a length in ms,
    // a tag, then the animals. The level is read separately from the rest, so "L3_ms__Cow*" has
    // level 3 but an unknown kind, while six digits or a missing underscore leave no level either.
    const struct {
        const char* label;
        PresentationKind kind;
        std::optional<int> level;
    } cases[] = {
        {"L3_2000ms__Cow*", PresentationKind::Noise, 3},
        {"L12_1000ms__Cow*_Pig*", PresentationKind::Noise, 12},
        {"L3_2000ms_voice_Cow*", PresentationKind::Name, 3},
        {"L3_2000ms_mixed_sound_Cow*", PresentationKind::Both, 3},
        {"L3_2000ms_mixed_voice_Dog*", PresentationKind::Both, 3},
        {"L3_2000ms_noise_cat*", PresentationKind::Other, 3},
        {"L99999_2000ms__Cow*", PresentationKind::Noise, 99999},
        {"L3_ms__Cow*", PresentationKind::Other, 3},
        {"L3_", PresentationKind::Other, 3},
        {"L_2000ms__Cow*", PresentationKind::Other, std::nullopt},
        {"L123456_2000ms__Cow*", PresentationKind::Other, std::nullopt},
        {"L3", PresentationKind::Other, std::nullopt},
        {"R3_2000ms__Cow*", PresentationKind::Other, std::nullopt},
        {"", PresentationKind::Other, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClinicFigures::kindOf(c.label), c.kind) << c.label;
        const auto parsed = PresentationLabel::parse(c.label);
        // A label that does not parse has no level, which must stay distinct from any number; the
        // kind falls back to Other in both situations.
        EXPECT_EQ(parsed ? std::optional(parsed->level) : std::nullopt, c.level) << c.label;
    }
}

TEST(ClinicFiguresTest, daysFollowTheLocalCalendar) {
    // 2026-01-01 23:30 UTC is the 2nd in a zone ten hours ahead and still the 1st in UTC; an
    // hour later is the 2nd in both.
    const std::int64_t lateEvening = JAN_1 + 23 * 3600'000 + 30 * 60'000;
    // In a TZ value the sign counts westwards, so "XYZ-10" is ten hours ahead of UTC and
    // "XYZ+5:30" is behind it. The two events, at 23:30 and 00:30 UTC, are 09:30 and 10:30 on the
    // 2nd in the first zone, and 18:00 and 19:00 on the 1st in the other: one day each, against
    // two in UTC.
    for (const auto& [tz, first, days] : {std::tuple{"UTC0", "2026-01-01", 2u}, std::tuple{"XYZ-10", "2026-01-02", 1u},
                                          std::tuple{"XYZ+5:30", "2026-01-01", 1u}}) {
        // Lives for one pass of the loop, so each zone is put back before the next is set.
        TimeZone zone(tz);
        std::vector<ClinicEvent> events{event('L', lateEvening, true), event('R', lateEvening + 3600'000, false)};
        const ClinicFigures f = ClinicFigures::of(events);
        ASSERT_EQ(f.days.size(), days) << tz;
        EXPECT_EQ(f.days[0].day.text(), first) << tz;
    }
    // A range takes whole local days, both ends included.
    TimeZone utc("UTC0");
    std::vector<ClinicEvent> events;
    for (int d = 0; d < 5; ++d) add(events, 'L', JAN_1 + d * DAY_MS, 2, 1);
    const DayRange range{CivilDate::parse("2026-01-02"), CivilDate::parse("2026-01-04")};
    const ClinicFigures f = ClinicFigures::of(events, range);
    ASSERT_EQ(f.days.size(), 3u);
    EXPECT_EQ(f.days.front().day.text(), "2026-01-02");
    EXPECT_EQ(f.days.back().day.text(), "2026-01-04");
    // Three days of two events each; the 1st and the 5th lie outside the range.
    EXPECT_EQ(f.total.left.presented, 6);
    // A range may lack an end: from February on there is nothing.
    EXPECT_TRUE(ClinicFigures::of(events, {CivilDate::parse("2026-02-01"), std::nullopt}).days.empty());
}

TEST(ClinicFiguresTest, playTimeLeavesLongPausesOut) {
    TimeZone utc("UTC0");
    // Nine in the morning, so that the event three hours later still belongs to the same day.
    const std::int64_t t = JAN_1 + 9 * 3600'000;
    std::vector<ClinicEvent> events{
        event('L', t, true),
        event('R', t, true),  // a round
        event('L', t + 20'000, true),
        event('R', t + 20'000, false),      // 20 s later
        event('L', t + 20 * 60'000, true),  // after a 20-minute pause: counts one minute
        event('L', t + 3 * 3600'000, true, 0, PresentationKind::Noise, 2),  // another session, alone: until its answer
    };
    const ClinicFigures f = ClinicFigures::of(events);
    ASSERT_EQ(f.days.size(), 1u);
    // Each event lasts until the next one of its session, at most one minute, and the last until
    // its answer. Two events at the same moment add 0, then come 20 s, then 19 min 40 s cut to 60
    // s, then 1.5 s; the second session adds its own 1.5 s, together 83 s.
    EXPECT_EQ(f.days[0].playMs, 20'000 + 60'000 + 1500 + 1500);
}

TEST(ClinicFiguresTest, aSoundIsHeardInFullWhenItPlayedItsLengthLessTenMilliseconds) {
    // Without a logged length a noise is measured against the label's length times its number of
    // animals, and a spoken name only against 10 ms, the least that counts as having begun. A
    // logged length replaces both: 1989.9 fails against the label's 2000, which asks for 1990, but
    // passes against a logged 1995, which asks for 1985.
    const struct {
        const char* label;
        std::optional<double> played;
        bool heard;
        // The default lets the rows without a logged length leave this value out.
        std::optional<double> sound = std::nullopt;  // the whole length, where logged
    } cases[] = {
        {"L3_2000ms__Cow*", std::nullopt, true},  // not logged: counts as heard
        {"L3_2000ms__Cow*", 2000, true},
        {"L3_2000ms__Cow*", 1990, true},  // 2000 - 10
        {"L3_2000ms__Cow*", 1989.9, false},
        {"L3_2000ms__Cow*", 0, false},  // stopped before it began
        {"L3_2000ms__Cow*", 2400, true},
        {"L12_1000ms__Cow*_Pig*", 1990, true},  // two animals of 1000 ms each
        {"L12_1000ms__Cow*_Pig*", 1000, false},
        {"L3_500ms_mixed_sound_Cow*", 489, false},
        {"L3_500ms_mixed_sound_Cow*", 490, true},
        // A spoken name is shorter than its window by what the log does not say: only one
        // that never played is not heard.
        {"L3_2000ms_voice_Cow*", 1400, true},
        {"L3_2000ms_voice_Cow*", 0, false},
        {"L3_2000ms_mixed_voice_Dog*", 10, true},
        {"L3_2000ms_mixed_voice_Dog*", 9, false},
        // Without a length there is nothing to measure against.
        {"L3_ms__Cow*", 0, true},
        {"L3_", 0, true},
        {"R3_2000ms__Cow*", 0, true},
        {"", 0, true},
        // With the whole length logged, that is the measure: a spoken name by its own length,
        // a noise by its recording's, even without a label to read.
        {"L3_2000ms_voice_Cow*", 1400, false, 1450},
        {"L3_2000ms_voice_Cow*", 1440, true, 1450},
        {"L3_2000ms_mixed_voice_Dog*", 10, false, 812.5},
        {"L12_1000ms_voice_Cow*_Pig*", 1700, true, 1710},
        {"L3_2000ms__Cow*", 1989.9, true, 1995},
        {"L3_2000ms__Cow*", 1984.9, false, 1995},
        {"L3_2000ms__Cow*", 0, false, 2000},
        {"", 0, false, 2000},
        {"L3_2000ms__Cow*", std::nullopt, true, 2000},  // not logged how much played: heard
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClinicFigures::heardInFull(c.label, c.played, c.sound), c.heard)
            << c.label << " " << (c.played ? std::to_string(*c.played) : "unknown") << " of "
            << (c.sound ? std::to_string(*c.sound) : "unknown");
}

TEST(ClinicFiguresTest, trialsNotHeardInFullAreCountedApartAndLeftOutOfThePercentages) {
    TimeZone utc("UTC0");
    std::vector<ClinicEvent> events;
    add(events, 'L', JAN_1, 10, 7);
    add(events, 'R', JAN_1, 10, 5);
    // Two left trials were cut short, one of them answered right by chance.
    events[0].heardInFull = false;
    // Events 0 to 9 are the left ear's and the first seven of them are right, so event 0 takes a
    // correct answer out of the count and event 9 a wrong one.
    events[9].heardInFull = false;
    events[9].neverBegan = true;
    const ClinicFigures f = ClinicFigures::of(events);
    // Left: 10 presented, 2 not heard, 6 of the 8 heard found: 75 %; right 5 of 10.
    EXPECT_EQ(f.total.left.presented, 10);
    EXPECT_EQ(f.total.left.notHeard, 2);
    // A trial that never began is one of those not heard, not a further one: 2 not heard already
    // include it.
    EXPECT_EQ(f.total.left.neverBegan, 1);
    EXPECT_EQ(f.total.left.heard(), 8);
    EXPECT_EQ(f.total.left.correct, 6);
    EXPECT_EQ(f.total.left.percent(), 75.0);
    EXPECT_EQ(f.total.right.notHeard, 0);
    EXPECT_EQ(f.total.right.percent(), 50.0);
    // The index of the heard answers: (5 - 6) / 11.
    EXPECT_NEAR(*f.total.laterality(), -9.0909, 1e-4);
    ASSERT_EQ(f.days.size(), 1u);
    EXPECT_EQ(f.days[0].left.notHeard, 2);
    EXPECT_EQ(f.days[0].left.percent(), 75.0);
    // No trial heard: no percentage rather than 0 %.
    EXPECT_FALSE((EarCount{3, 0, 3}.percent()));
}

TEST(ClinicFiguresTest, aSoundTheChildsOwnPickCutShortCountsAsAnsweredRightOrWrong) {
    // The child's own pick outweighs the measured length: 400 of 2000 ms counts when the pick cut
    // the sound and does not when something else did, and the same goes for a sound that never
    // began.
    const struct {
        std::optional<double> played, sound;
        bool cutByPick, counts;
    } cases[] = {
        {400, 2000, true, true},                    // an early pick: answered
        {400, 2000, false, false},                  // cut by something else: not heard
        {0, 2000, true, true},                      // a pick before the second sound of the ear began
        {0, 2000, false, false},                    // never began, for want of anything else
        {2000, 2000, true, true},                   // whole whatever stopped it
        {std::nullopt, std::nullopt, false, true},  // an old log: nothing known, heard
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClinicFigures::countsAsHeard("L3_2000ms__Cow*", c.played, c.sound, c.cutByPick), c.counts)
            << (c.played ? *c.played : -1) << " of " << (c.sound ? *c.sound : -1) << (c.cutByPick ? " cut" : "");

    // Left: two heard and found, one tapped early and wrong, one cut by a pause and found.
    std::vector<ClinicEvent> events;
    add(events, 'L', JAN_1, 4, 2);
    add(events, 'R', JAN_1, 4, 4);
    // This flag only feeds its own count. Whether the trial is heard follows from heardInFull,
    // which is still set here, so the wrong pick stays among the answers.
    events[2].cutByPick = true;
    events[3].correct = true;
    // Marked correct as well, to show that a right answer to a sound not heard in full is left
    // out: 2 correct of 3 heard, not 3 of 4.
    events[3].heardInFull = false;
    const ClinicFigures f = ClinicFigures::of(events);
    EXPECT_EQ(f.total.left.presented, 4);
    EXPECT_EQ(f.total.left.heard(), 3);
    EXPECT_EQ(f.total.left.cutByPick, 1);
    EXPECT_EQ(f.total.left.notHeard, 1);
    EXPECT_EQ(f.total.left.correct, 2);
    EXPECT_NEAR(*f.total.left.percent(), 66.667, 1e-3) << "the early wrong pick is a wrong answer";
    EXPECT_EQ(f.total.right.cutByPick, 0);
    EXPECT_EQ(f.days.at(0).left.cutByPick, 1);
}

TEST(ClinicFiguresTest, levelsAnimalsAndTheEarThatHeardTheName) {
    std::vector<ClinicEvent> events;
    // Adds one round: two events at the same moment with a label per ear but one shared answer,
    // which lists the picked animals joined by underscores. Only the left ear can be marked as not
    // heard.
    auto round = [&](std::int64_t at, const char* left, const char* right, const char* answer, bool leftRight,
                     bool rightRight, bool leftHeard = true) {
        for (const char ear : {'L', 'R'}) {
            ClinicEvent e = event(ear, at, ear == 'L' ? leftRight : rightRight, 0,
                                  ClinicFigures::kindOf(ear == 'L' ? left : right));
            e.present = ear == 'L' ? left : right;
            e.response = answer;
            e.heardInFull = ear == 'R' || leftHeard;
            events.push_back(e);
        }
    };
    const std::int64_t t = JAN_1 + 9 * 3600'000;
    round(t, "L3_2000ms_mixed_voice_Cow*", "L3_2000ms_mixed_sound_Dog*", "Cow_Dog", true, true);
    round(t + 8000, "L3_2000ms_mixed_sound_Pig*", "L3_2000ms_mixed_voice_Cow*", "Owl_Pig", true, false);
    round(t + 16000, "L4_1000ms__Cat Meow*", "L4_1000ms__Dog*", "Dog_Seal", false, true);
    round(t + 24000, "L4_1000ms__Bee*", "L4_1000ms__Dog*", "Dog_Bee", true, true, false);
    // Double mode: both of the left ear's animals found, one of the right ear's missed for
    // an animal that the left ear heard.
    round(t + 32000, "L5_1000ms__Owl*_Pig*", "L5_1000ms__Dog*_Cow*", "Owl_Dog_Pig_Owl", true, false);
    events.push_back(event('L', t + 40000, true));  // a label without animals
    const ClinicFigures f = ClinicFigures::of(events);

    const struct {
        std::optional<int> level;
        long leftPresented, leftNotHeard, leftCorrect, rightPresented, rightCorrect;
    } levels[] = {{3, 2, 0, 2, 2, 1}, {4, 2, 1, 0, 2, 2}, {5, 1, 0, 1, 1, 0}, {std::nullopt, 1, 0, 1, 0, 0}};
    // Levels come in rising order and the events without one last. At level 4 the left ear has 2
    // presented but 0 correct: the cat was missed, and the bee, though picked, was not heard in
    // full.
    ASSERT_EQ(f.levels.size(), std::size(levels));
    for (std::size_t i = 0; i < std::size(levels); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.levels[i].level, levels[i].level);
        EXPECT_EQ(f.levels[i].left.presented, levels[i].leftPresented);
        EXPECT_EQ(f.levels[i].left.notHeard, levels[i].leftNotHeard);
        EXPECT_EQ(f.levels[i].left.correct, levels[i].leftCorrect);
        EXPECT_EQ(f.levels[i].right.presented, levels[i].rightPresented);
        EXPECT_EQ(f.levels[i].right.correct, levels[i].rightCorrect);
    }

    // The first mixed round gave the name to the left ear, the second to the right.
    EXPECT_EQ(f.nameToLeft.left.correct, 1);
    EXPECT_EQ(f.nameToLeft.right.correct, 1);
    EXPECT_EQ(f.nameToRight.left.correct, 1);
    EXPECT_EQ(f.nameToRight.right.presented, 1);
    EXPECT_EQ(f.nameToRight.right.correct, 0);

    // Counts per animal come from the picks, not from the event's own flag: the last round is
    // wrong for the right ear, yet its dog was found and makes 4 of 4. A missed animal is charged
    // with the picks that neither ear heard. For "Dog_Seal" the dog was the right ear's, so only
    // the seal stands against the cat; in the last round the second owl was the left ear's, so the
    // cow keeps just the one owl of the second round.
    const struct {
        const char* name;
        long presented, heard, correct;
        std::map<std::string, long> instead;
    } left[] = {{"Bee", 1, 0, 0, {}},
                {"Cat Meow", 1, 1, 0, {{"Seal", 1}}},
                {"Cow", 1, 1, 1, {}},
                {"Owl", 1, 1, 1, {}},
                {"Pig", 2, 2, 2, {}}},
      right[] = {{"Cow", 2, 2, 0, {{"Owl", 1}}}, {"Dog", 4, 4, 4, {}}};
    // One loop can take both lists because the two arrays come from a single declaration and so
    // share their unnamed type.
    for (const auto& [expected, actual] :
         {std::pair{std::vector(std::begin(left), std::end(left)), f.leftAnimals},
          std::pair{std::vector(std::begin(right), std::end(right)), f.rightAnimals}}) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(actual[i].name, expected[i].name);
            EXPECT_EQ(actual[i].presented, expected[i].presented);
            EXPECT_EQ(actual[i].heard, expected[i].heard);
            EXPECT_EQ(actual[i].correct, expected[i].correct);
            EXPECT_EQ(actual[i].instead, expected[i].instead);
        }
    }
}

TEST(ClinicPagesTest, thePlayerPageCountsTrialsNotHeardApartAndShowsLevelsAndAnimals) {
    TimeZone utc("UTC0");
    Clinician viewer{1, "Dr Ada", false, false, "a form token"};
    std::vector<ClinicEvent> events;
    add(events, 'L', JAN_1, 4, 3);
    add(events, 'R', JAN_1, 4, 2);
    for (ClinicEvent& e : events) {
        e.present = e.ear == 'L' ? "L2_1000ms__Cow*" : "L2_1000ms__Dog*";
        // Both animals of a wrong answer were played to neither ear, so each of them is counted as
        // picked instead.
        e.response = e.correct ? (e.ear == 'L' ? "Cow_Pig" : "Dog_Pig") : "Pig_Owl";
    }
    const std::string heardAll = ClinicPages::player(viewer, player("Mia"), ClinicFigures::of(events), {}, {});
    EXPECT_NE(heardAll.find("<p id=\"not-heard\">Not heard in full: 0 (left 0, right 0), of which 0 never began."),
              std::string::npos);
    // Without a trial cut short the tables keep their columns.
    EXPECT_EQ(heardAll.find("<th>not heard in full</th>"), std::string::npos);

    // Events 0 to 3 are the left ear's and 4 to 7 the right's. Number 0 was right, so the left ear
    // falls from 3 of 4 to 2 of 3; number 5 was right too and stays counted, because the child's
    // own pick ended the sound.
    events[0].heardInFull = false;
    events[5].cutByPick = true;
    const std::string page = ClinicPages::player(viewer, player("Mia"), ClinicFigures::of(events), {}, {});
    // The index rests on 2 right answers per ear, so it is 0. The Wilson interval for 2 of 4 runs
    // from 0.15 to 0.85, and twice that less one gives -70 to +70. The wrong answers, one to the
    // left ear and two to the right, give "Owl 1, Pig 1" and "Owl 2, Pig 2".
    for (const char* part : {
             "<p id=\"not-heard\">Not heard in full: 1 (left 1, right 0), of which 0 never began.",
             "Answered before the sound was over: 1 (left 0, right 1): a sound the child's own pick cut short "
             "counts as answered",
             "<th>presented</th><th>not heard in full</th><th>correct</th><th>percent</th>",
             // Left: 4 presented, 1 not heard, 2 of the 3 heard found.
             "<td>4</td><td>1</td><td>2</td><td>66.7 %</td><td>4</td><td>0</td><td>2</td><td>50.0 %</td>",
             "Laterality index: <strong>0 (95 % interval -70.0 to +70.0): no clear ear advantage</strong>",
             "Wilson score interval",
             "<section id=\"levels\"><h2>By level</h2>",
             "<td class=\"text\">2</td><td>4</td><td>1</td><td>2</td>",
             "<td class=\"text\">Cow</td><td>4</td><td>3</td><td>2</td><td>66.7 %</td><td class=\"text\">Owl 1, Pig "
             "1</td>",
             "<td class=\"text\">Dog</td><td>4</td><td>4</td><td>2</td><td>50.0 %</td><td class=\"text\">Owl 2, Pig "
             "2</td>",
         })
        EXPECT_NE(page.find(part), std::string::npos) << part;
}

TEST(ClinicCsvTest, quotesWhatASpreadsheetWouldSplitOrRun) {
    // A comma, a quote or a line break puts the value in quotes, with inner quotes doubled. If the
    // first character after any white space is one that starts a formula, an apostrophe goes in
    // front of the whole value, and it is quoted as well. In "a =1" the sign is not first, so the
    // value stays as it is.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"Mia", "Mia"},
        {"Mia, Ann", "\"Mia, Ann\""},
        {"Mia \"Bee\" Example", "\"Mia \"\"Bee\"\" Example\""},
        {"two\nlines", "\"two\nlines\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"@sum", "\"'@sum\""},
        {" =1+1", "\"' =1+1\""},
        {"  \n-2", "\"'  \n-2\""},
        {"\t@x", "\"'\t@x\""},
        {"a =1", "a =1"},
        {"   ", "   "},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        ClinicCsv::text(out, c.value);
        EXPECT_EQ(out, c.written) << c.value;
    }
}

TEST(ClinicCsvTest, dailyTableHasAHeaderAndOneRowPerDay) {
    TimeZone utc("UTC0");
    std::vector<ClinicEvent> events;
    add(events, 'L', JAN_1, 4, 1);
    add(events, 'R', JAN_1, 4, 3);
    add(events, 'L', JAN_1 + DAY_MS, 2, 0);
    // Play: three four-second steps and the last answer (13.5 s); then one step and an answer.
    const std::string csv = ClinicCsv::daily(player("Doe, \"Mia\""), ClinicFigures::of(events));
    // On the first day the index is (3 - 1) / 4 = 50 and 13.5 s are 0.225 minutes, written 0.2. On
    // the second, 5.5 s give 0.1; the right ear had no trials and the left none right, so the
    // right percentage and the index are left blank instead of 0. Rows end in CR LF.
    EXPECT_EQ(csv, std::string(ClinicCsv::DAILY_HEADER) + "\r\n" +
                       "AB23CD45,\"Doe, \"\"Mia\"\"\",2026-01-01,4,1,25.0,4,3,75.0,50.0,0.2,0,0\r\n"
                       "AB23CD45,\"Doe, \"\"Mia\"\"\",2026-01-02,2,0,0.0,0,0,,,0.1,0,0\r\n");
}

TEST(ClinicPagesTest, numbersFitWhateverTheirSize) {
    // A value that rounds to zero loses its minus sign. Large numbers are written in full while
    // they fit, as 1e20 does, and switch to an exponent when they do not; a number of decimals
    // that cannot be served, or a value that is not a number, gives a dash.
    const struct {
        double value;
        int decimals;
        const char* written;
    } cases[] = {
        {12.345, 2, "12.35"},
        {-0.04, 1, "0.0"},
        {1e20, 2, "100000000000000000000.00"},
        {1e300, 2, "1.00e+300"},
        {-1.7976931348623157e308, 0, "-2e+308"},
        {0.5, 200, "-"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "-"},
    };
    for (const auto& c : cases) {
        // Starts with a character already in place, because the number must be appended and not
        // replace what is there.
        std::string out = "x";
        Html::number(out, c.value, c.decimals);
        EXPECT_EQ(out, std::string("x") + c.written) << c.value;
    }
    // The export writes an absurd metric whole, not whatever memory lay after it.
    LoggedEvent e;
    e.ear = "R";
    e.metric = 1e300;
    std::string csv;
    ClinicCsv::add(csv, player("Mia"), e);
    // The commas on both sides make sure the whole field is matched; the event has no label, so
    // its kind reads "other".
    EXPECT_NE(csv.find(",other,1.00e+300,"), std::string::npos) << csv;
}

TEST(ClinicPagesTest, escapesEveryValueAndSaysWhenARangeHasNoData) {
    ClinicPlayer p = player("<script>alert('x')</script> & Co");
    Clinician viewer{1, "Dr \"Ada\" <b>", false, false, "a form token"};
    // The figures are empty but a range is given, so the page must name that range and draw no
    // plots. Both the player's and the viewer's name carry markup, since the two reach the page
    // separately.
    const std::string page = ClinicPages::player(
        viewer, p, ClinicFigures{}, {}, DayRange{CivilDate::parse("2026-03-01"), CivilDate::parse("2026-03-31")});
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; Co"), std::string::npos);
    EXPECT_NE(page.find("Dr &quot;Ada&quot; &lt;b&gt;"), std::string::npos);
    EXPECT_NE(page.find("No training was logged from 2026-03-01 to 2026-03-31."), std::string::npos);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
}

TEST(ClinicPagesTest, ageInYearsAndMonths) {
    const CivilDate today{2026, 1, 15};
    // Whole months only: six years are complete on 2 May 2025 and eight more months on 2 January
    // 2026. A birthday counts from the day itself, so 15 January 2025 gives one year, and one day
    // later still gives eleven months.
    EXPECT_EQ(ClinicPages::age("2019-05-02", today), "6 years 8 months");
    EXPECT_EQ(ClinicPages::age("2025-01-16", today), "0 years 11 months");
    EXPECT_EQ(ClinicPages::age("2025-01-15", today), "1 year 0 months");
    EXPECT_EQ(ClinicPages::age("2026-02-01", today), "");
    EXPECT_EQ(ClinicPages::age("not a date", today), "");
}
