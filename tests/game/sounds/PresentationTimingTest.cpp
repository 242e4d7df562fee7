#include "game/sounds/PresentationTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using game::PresentationTiming;

namespace {

// D × (100 − p) % of a millisecond in frames, worked out in whole numbers; half-way goes later.
std::int64_t exactFrames(std::int64_t numeratorMsTimes100, std::int64_t extraHalfFrames = 0) {
    const std::int64_t thousandths = numeratorMsTimes100 * 441 + extraHalfFrames * 500;  // frames × 1000
    return (thousandths + 500) / 1000;
}

}  // namespace

TEST(PresentationTiming, EveryOverlapOfTheLevelFileGivesTheExactLagAndSpacing) {
    // The overlaps the level file holds, read as the level loader reads them.
    for (int percent : {0, 20, 25, 40, 50, 60, 75, 80, 100})
        for (std::int32_t d : {500, 1000, 2000, 3000, 4000, 5000}) {
            SCOPED_TRACE(std::to_string(percent) + "% of " + std::to_string(d));
            const double overlap = static_cast<float>(percent) * 0.01;
            const std::int64_t lag = exactFrames(static_cast<std::int64_t>(d) * (100 - percent));
            EXPECT_EQ(PresentationTiming::lagFrames(d, overlap), lag);
            const std::int64_t spacing = exactFrames((static_cast<std::int64_t>(d) + 500) * 100 + d * (100 - percent));
            EXPECT_EQ(PresentationTiming::spacingFrames(d, overlap), spacing);
            // Rounded once: not the sum of the two rounded figures (500 ms at 25 %: 77175, not 77176).
            EXPECT_EQ(PresentationTiming::onset(d, overlap, {true, 1, false, 0}),
                      exactFrames((static_cast<std::int64_t>(d) + 500) * 100 + 2 * d * (100 - percent)))
                << "the trailing ear's second presentation";
        }
    EXPECT_EQ(PresentationTiming::lagFrames(3000, 0.8), 26460) << "not 26416, as a millisecond timer had it";
    EXPECT_EQ(PresentationTiming::lagFrames(500, 0.75), 5513) << "125 ms is 5512.5 frames: the later one";
}

TEST(PresentationTiming, SpokenNamesAreCentredAndHalfFramesGoToTheLaterFrame) {
    struct Case {
        std::int32_t duration;
        double overlap;
        PresentationTiming::Sound sound;
        std::int64_t frames;
    } cases[] = {
        {10, 0.5, {true, 0, false, 0}, 221},              // 5 ms is 220.5 frames
        {3000, 0.5, {false, 0, true, 2 * 52920}, 13230},  // a 1200 ms name twice: 300 ms in
        {3000, 0.5, {false, 0, true, 2 * 52921}, 13229},
        {1000, 0, {false, 0, true, 1}, 22050},         // 44099 spare frames: half of them, later
        {1000, 0, {true, 0, true, 44100 * 2}, 44100},  // longer than its window: not before it
        {4000, 0, {false, 0, true, 0}, 88200},         // no repetition fits: half the window late
        {2000, 1, {true, 1, true, 44100}, 110250 + 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + " " + std::to_string(c.overlap));
        EXPECT_EQ(PresentationTiming::onset(c.duration, c.overlap, c.sound), c.frames);
    }
}

TEST(PresentationTiming, OverlapsOutsideTheRangeCountAsItsEnds) {
    for (double o : {-0.5, 0.0, std::nan("")}) EXPECT_EQ(PresentationTiming::lagFrames(1000, o), 44100) << o;
    for (double o : {1.0, 1.5}) EXPECT_EQ(PresentationTiming::lagFrames(1000, o), 0) << o;
    EXPECT_EQ(PresentationTiming::overlapSteps(0.3333333), 333333);
}
