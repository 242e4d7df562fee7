// The specialist's figures, exports and pages from hand-made logs with known answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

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
    explicit TimeZone(const char* tz) {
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

ClinicEvent event(char ear, std::int64_t at, bool correct, double overlap = 0,
                  PresentationKind kind = PresentationKind::Noise, std::int64_t session = 1) {
    return ClinicEvent{session, at, at + 1500, overlap, ear, correct, kind};
}

// `n` events for an ear in the day's session, four seconds apart, the first `correct` of
// them right, at `overlap`.
void add(std::vector<ClinicEvent>& into, char ear, std::int64_t day, int n, int correct, double overlap = 0,
         PresentationKind kind = PresentationKind::Noise) {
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

    ASSERT_EQ(f.days.size(), 3u);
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
        ASSERT_EQ(d.laterality().has_value(), e.index.has_value());
        if (e.index) {
            EXPECT_DOUBLE_EQ(*d.laterality(), *e.index);
        }
    }
    EXPECT_EQ(f.total.left.presented, 23);
    EXPECT_EQ(f.total.right.correct, 8);
    // (8 - 10) / 18 of all days together.
    EXPECT_NEAR(*f.total.laterality(), -11.111, 0.001);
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

    ASSERT_EQ(f.overlaps.size(), 3u);
    EXPECT_EQ(f.overlaps[0].overlap, 0.0);
    EXPECT_EQ(*f.overlaps[0].left.percent(), 100.0);
    EXPECT_EQ(*f.overlaps[0].right.percent(), 75.0);
    EXPECT_EQ(f.overlaps[1].overlap, 0.75);
    EXPECT_EQ(f.overlaps[1].left.correct, 2);
    EXPECT_EQ(f.overlaps[1].right.presented, 4);
    EXPECT_EQ(f.overlaps[1].right.correct, 1);
    EXPECT_EQ(f.overlaps[2].overlap, 1.0);
    EXPECT_EQ(f.overlaps[2].right.presented, 0);
    EXPECT_FALSE(f.overlaps[2].right.percent());

    ASSERT_EQ(f.kinds.size(), 3u);
    EXPECT_EQ(f.kinds[0].kind, PresentationKind::Noise);
    EXPECT_EQ(f.kinds[0].left.presented + f.kinds[0].right.presented, 8);
    EXPECT_EQ(f.kinds[1].kind, PresentationKind::Name);
    EXPECT_EQ(f.kinds[1].right.correct, 1);
    EXPECT_EQ(f.kinds[2].kind, PresentationKind::Both);
}

TEST(ClinicFiguresTest, absurdMetricsCountButFormNoOverlapGroup) {
    std::vector<ClinicEvent> events;
    add(events, 'L', JAN_1, 2, 1, 0.5);
    add(events, 'L', JAN_1, 2, 2, ClinicFigures::MAX_GROUPED_METRIC);
    // Past what llround can take, and past the bound: counted in the day and the total only.
    for (const double metric : {1e300, -1e300, 9.3e18, 1e17, -ClinicFigures::MAX_GROUPED_METRIC * 1.0000001})
        add(events, 'R', JAN_1, 1, 1, metric);
    const ClinicFigures f = ClinicFigures::of(events);
    ASSERT_EQ(f.overlaps.size(), 2u);
    EXPECT_EQ(f.overlaps[0].overlap, 0.5);
    EXPECT_EQ(f.overlaps[1].overlap, ClinicFigures::MAX_GROUPED_METRIC);
    EXPECT_EQ(f.overlaps[0].right.presented + f.overlaps[1].right.presented, 0);
    EXPECT_EQ(f.total.right.presented, 5);
    EXPECT_EQ(f.days.at(0).right.correct, 5);
}

TEST(ClinicFiguresTest, readsTheKindAndLevelFromThePresentationLabel) {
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
        EXPECT_EQ(parsed ? std::optional(parsed->level) : std::nullopt, c.level) << c.label;
    }
}

TEST(ClinicFiguresTest, daysFollowTheLocalCalendar) {
    // 2026-01-01 23:30 UTC is the 2nd in a zone ten hours ahead and still the 1st in UTC; an
    // hour later is the 2nd in both.
    const std::int64_t lateEvening = JAN_1 + 23 * 3600'000 + 30 * 60'000;
    for (const auto& [tz, first, days] : {std::tuple{"UTC0", "2026-01-01", 2u}, std::tuple{"XYZ-10", "2026-01-02", 1u},
                                          std::tuple{"XYZ+5:30", "2026-01-01", 1u}}) {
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
    EXPECT_EQ(f.total.left.presented, 6);
    EXPECT_TRUE(ClinicFigures::of(events, {CivilDate::parse("2026-02-01"), std::nullopt}).days.empty());
}

TEST(ClinicFiguresTest, playTimeLeavesLongPausesOut) {
    TimeZone utc("UTC0");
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
    EXPECT_EQ(f.days[0].playMs, 20'000 + 60'000 + 1500 + 1500);
}

TEST(ClinicCsvTest, quotesWhatASpreadsheetWouldSplitOrRun) {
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
    EXPECT_EQ(csv, std::string(ClinicCsv::DAILY_HEADER) + "\r\n" +
                       "AB23CD45,\"Doe, \"\"Mia\"\"\",2026-01-01,4,1,25.0,4,3,75.0,50.0,0.2\r\n"
                       "AB23CD45,\"Doe, \"\"Mia\"\"\",2026-01-02,2,0,0.0,0,0,,,0.1\r\n");
}

TEST(ClinicPagesTest, numbersFitWhateverTheirSize) {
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
    EXPECT_NE(csv.find(",other,1.00e+300,"), std::string::npos) << csv;
}

TEST(ClinicPagesTest, escapesEveryValueAndSaysWhenARangeHasNoData) {
    ClinicPlayer p = player("<script>alert('x')</script> & Co");
    Clinician viewer{1, "Dr \"Ada\" <b>", false, false, "a form token"};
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
    EXPECT_EQ(ClinicPages::age("2019-05-02", today), "6 years 8 months");
    EXPECT_EQ(ClinicPages::age("2025-01-16", today), "0 years 11 months");
    EXPECT_EQ(ClinicPages::age("2025-01-15", today), "1 year 0 months");
    EXPECT_EQ(ClinicPages::age("2026-02-01", today), "");
    EXPECT_EQ(ClinicPages::age("not a date", today), "");
}
