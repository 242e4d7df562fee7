/*
 * Drives a scrolling list that keeps elements just for the rows in view and takes them from a
 * pool. The tests scroll it directly, send pointer events through the app, or call the finger
 * methods, then step frames by hand to follow flings and snaps. Content top is 0 at the start and
 * falls as the list scrolls down; row positions are relative to the list, so both can be worked
 * out from the row pitch. The number of enter-frame listeners shows whether a motion is still
 * running.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frameworks/ui/UIKind.h"
#include "frameworks/ui/UIList.h"
#include "testing/UIFixture.h"

namespace {

using tp::testing::TestRow;
constexpr double NaN = fw::UIStyleRect::UNSET;

// Registers the kind on the first call and hands out the same reference afterwards. Tests that
// name "TestRow" as a string need this call to have happened.
const fw::UIKind& rowKind() {
    static const fw::UIKind& kind = fw::UIKind::registerKind<TestRow>("TestRow");
    return kind;
}

class UIListTest : public tp::testing::UITest {
protected:
    // A list 350 wide and `h` high at the content's top-left, `n` rows of 70 with 4 between.
    std::shared_ptr<fw::UIList> makeList(int n = 10, double h = 500) {
        m = makeManager();
        auto list = fw::UIList::create();
        list->anchor.update(0, NaN, NaN, 0);
        list->setWidth(350);
        list->setHeight(h);
        // Rows are 70 high, so each starts 74 below the one before: row n is at 74 × n.
        list->itemSpacing = 4;
        list->setDefaultItemData({{"class", rowKind()}, {"anchorLeft", 0}, {"anchorRight", 0}});
        std::vector<fw::UIData> rows;
        // The records carry next to nothing, so class and anchors come from the defaults. The two
        // anchors stretch a row to the list's width of 350.
        for (int i = 0; i < n; ++i) rows.push_back({{"transparency", 1}});
        list->setItemData(rows);
        m->push(list);
        // Rows are built by this redraw, once the list has its size, its data and a manager.
        m->redraw();
        return list;
    }

    // Index and y of every row that exists.
    static std::vector<std::pair<int, double>> rows(const fw::UIList& list) {
        std::vector<std::pair<int, double>> out;
        for (const auto& item : list.itemBox()->children()) out.emplace_back(item->index, item->y());
        return out;
    }

    // Keeps the manager alive for the test body. Another makeList call replaces it.
    std::shared_ptr<fw::UIManager> m;
};

}  // namespace

TEST_F(UIListTest, OnlyVisibleRowsExistAndScrollingStopsAtTheEnds) {
    auto list = makeList();
    // Row 6 starts at 444 and is in view; row 7 would start at 518, below the height of 500.
    EXPECT_EQ(rows(*list),
              (std::vector<std::pair<int, double>>{{0, 0}, {1, 74}, {2, 148}, {3, 222}, {4, 296}, {5, 370}, {6, 444}}));
    // 10 × 74, so the spacing after the last row counts as content.
    EXPECT_EQ(list->contentBottom(), 740);
    EXPECT_EQ(list->itemBox()->getChildByIndex(0)->width(), 350);

    // Taken after the first layout, so that the check after the steps sees elements made by
    // scrolling alone.
    const auto made = fw::UIElement::createdCount();
    struct Step {
        double dy;
        bool moved;
        double top, bottom;
        // The lowest top is 500 - 740 = -240, which puts row 3 at 222 - 240 = -18. The steps run
        // on one list, so each starts where the last one ended, and scroll returns false when a
        // limit leaves no movement.
        std::vector<std::pair<int, double>> rows;
    } steps[] = {
        // Limited to -240: rows 0 to 2 go, row 3 stays partly visible, 7 to 9 come.
        {-300, true, -240, 500, {{3, -18}, {4, 56}, {5, 130}, {6, 204}, {7, 278}, {8, 352}, {9, 426}}},
        {-10, false, -240, 500, {{3, -18}, {4, 56}, {5, 130}, {6, 204}, {7, 278}, {8, 352}, {9, 426}}},
        // Back to the top by 240 only.
        {500, true, 0, 740, {{0, 0}, {1, 74}, {2, 148}, {3, 222}, {4, 296}, {5, 370}, {6, 444}}},
        {10, false, 0, 740, {{0, 0}, {1, 74}, {2, 148}, {3, 222}, {4, 296}, {5, 370}, {6, 444}}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(list->scroll(s.dy), s.moved) << s.dy;
        EXPECT_EQ(list->contentTop(), s.top) << s.dy;
        EXPECT_EQ(list->contentBottom(), s.bottom) << s.dy;
        EXPECT_EQ(rows(*list), s.rows) << s.dy;
    }
    // Rows that scrolled out were reused for those that scrolled in.
    EXPECT_EQ(fw::UIElement::createdCount(), made);
    // Their display went with them.
    EXPECT_EQ(list->itemBox()->container()->numChildren(), 7);
}

TEST_F(UIListTest, RedrawKeepsTheScrollPosition) {
    auto list = makeList();
    list->scroll(-100);
    const auto before = rows(*list);
    // A redraw must build the rows from the current top, not from 0.
    list->redraw();
    EXPECT_EQ(rows(*list), before);
    EXPECT_EQ(list->contentTop(), -100);
    EXPECT_EQ(list->contentBottom(), 640);
}

TEST_F(UIListTest, ATapReachesTheRowUnderTheFingerInItsOwnUnits) {
    auto list = makeList();
    app->pointerDown(10, 100);
    app->pointerUp(10, 100);
    auto row = std::static_pointer_cast<TestRow>(list->itemBox()->getChildByIndex(1));
    EXPECT_EQ(row->taps, std::vector<int>{1});
    // Row 1 starts at 74, so a tap at 100 arrives at 100 - 74 = 26.
    EXPECT_EQ(row->lastTap, (rt::Point{10, 26}));
    // Between rows: nobody.
    app->pointerDown(10, 72);
    app->pointerUp(10, 72);
    for (const auto& item : list->itemBox()->children())
        EXPECT_EQ(std::static_pointer_cast<TestRow>(item)->taps.size(), item->index == 1 ? 1u : 0u);
}

TEST_F(UIListTest, AFlickFlingsWithFrictionAndAnEndStopsIt) {
    // 200 rows make the content 14800 high, so the fling cannot reach the lower end during the
    // five frames.
    auto list = makeList(200);
    // 40 units up in a frame of 0.02 s.
    app->pointerDown(100, 300);
    app->pointerMove(100, 260);
    // Speed is the distance over the frame time: -40 / 0.02 = -2000 units per second.
    frame(20);
    EXPECT_EQ(list->velocity(), -2000);
    EXPECT_EQ(list->contentTop(), -40);
    app->pointerUp(100, 260);
    EXPECT_TRUE(list->scrolling());
    double top = -40, v = -2000;
    for (int i = 0; i < 5; ++i) {
        frame(20);
        // The loss comes before the step. The first frame gives -2000 × 0.94 = -1880 and moves the
        // list by -37.6, to -77.6.
        v *= 0.94;  // 6 % lost in each frame
        top += v * 0.02;
        EXPECT_NEAR(list->velocity(), v, 1e-6);
        EXPECT_NEAR(list->contentTop(), top, 1e-6);
    }
    // A press stops it at once.
    app->pointerDown(100, 300);
    EXPECT_FALSE(list->scrolling());
    EXPECT_EQ(list->velocity(), 0);
    EXPECT_EQ(d->enterFrameCount(), 1u);  // the manager's move check only
    app->pointerUp(100, 300);

    // Flung back towards the top, it stops there without a snap.
    list->fingerDown({});
    // Called on the list directly with its own time step: 10 / 0.002 = 5000. The content is about
    // 200 units from the top, a few frames at this speed.
    list->fingerMove({}, 0, 10, 0.002);
    EXPECT_EQ(list->velocity(), 5000);
    list->fingerUp({});
    frames(30, 20);
    EXPECT_EQ(list->contentTop(), 0);
    EXPECT_FALSE(list->scrolling());
    EXPECT_FALSE(list->snapping());
    // With the pointer up and the list at rest, no step may stay registered.
    EXPECT_EQ(d->enterFrameCount(), 0u);
}

TEST_F(UIListTest, SlowReleasesSnapARowTopOntoTheListTop) {
    // The middle of a row decides. At -30, row 0 shows 40 of its 70 units and returns; at -50 it
    // shows 20, so the list moves on to row 1 at -74.
    struct Case {
        double scrolled;
        double velocity, settledTop;
    } cases[] = {
        {-30, 60, 0},     // more than half of row 0 shows: back down to it
        {-50, -60, -74},  // less than half: up to row 1
        {0, 60, 0},       // already in place
    };
    for (const auto& c : cases) {
        auto list = makeList();
        list->scroll(c.scrolled);
        list->fingerDown({});
        list->fingerMove({}, 0, 0.4, 0.02);  // 20 units per second
        list->fingerUp({});
        EXPECT_TRUE(list->snapping()) << c.scrolled;
        EXPECT_FALSE(list->scrolling());
        EXPECT_EQ(list->velocity(), c.velocity) << c.scrolled;
        // 40 frames of 33 ms are 1.32 s, about 79 units at speed 60 and more than any case needs.
        // The last step has to be cut to land exactly on the row.
        frames(40, 33);
        EXPECT_EQ(list->contentTop(), c.settledTop) << c.scrolled;
        EXPECT_FALSE(list->snapping());
        EXPECT_EQ(d->enterFrameCount(), 0u);
        // Releases this case's manager before makeList puts a new one in its place.
        m->release();
    }
}

TEST_F(UIListTest, ASnapPastTheLowerEndWaitsForTheNextPress) {
    // With height 480 the lowest top is 480 - 740 = -260. Row 4 would need -296 to reach the list
    // top, which lies past that limit.
    auto list = makeList(10, 480);
    ASSERT_TRUE(list->scroll(-1000));
    EXPECT_EQ(list->contentTop(), -260);  // row 3 at -38: more than half hidden
    list->fingerDown({});
    list->fingerUp({});
    EXPECT_EQ(list->velocity(), -60);
    frames(10);
    EXPECT_EQ(list->contentTop(), -260);
    // The target cannot be reached, so the snap stays active without moving until a press ends it.
    EXPECT_TRUE(list->snapping());
    list->fingerDown({});
    EXPECT_FALSE(list->snapping());
    EXPECT_EQ(d->enterFrameCount(), 0u);
}

TEST_F(UIListTest, RowsTakeTheirKindHeightSpacingAndDefaults) {
    tp::testing::TraceLines trace;
    m = makeManager();
    auto list = fw::UIList::create();
    // Top, right and left are anchored and bottom is not, so the width comes from the content and
    // the height is set by hand.
    list->anchor.update(0, 0, NaN, 0);
    list->setHeight(300);
    list->itemSpacing = 2;
    list->setDefaultItemData(
        {{"class", "TestRow"}, {"color", 0x112233}, {"anchorLeft", 0}, {"anchorRight", 0}, {"unusedByRows", 1}});
    // The defaults above name the kind as a string, so it must be registered before the redraw
    // looks it up, even when this test runs alone.
    rowKind();
    list->setItemData({
        {{"height", 40}},                                             // kind by name from the defaults
        {{"class", "Nobody"}, {"height", 50}},                        // unknown kind: skipped, traced
        {{"class", rowKind()}, {"spacing", 10}, {"color", nullptr}},  // null: the default applies
        {{"color", 0xFF0000}, {"size", 3}},                           // "size" is no key of a box
    });
    m->push(list);
    m->redraw();
    // Row 0 is 40 high, so row 2 starts at 40 + 2 = 42. Its own spacing puts row 3 at 42 + 70 + 10
    // = 122, and the content ends at 122 + 70 + 2 = 194. The skipped record leaves a gap in the
    // indices but no space.
    EXPECT_EQ(rows(*list), (std::vector<std::pair<int, double>>{{0, 0}, {2, 42}, {3, 122}}));
    EXPECT_EQ(list->contentBottom(), 194);
    // These are positions in the box, not row indices: items[1] is the row with index 2.
    const auto& items = list->itemBox()->children();
    EXPECT_EQ(items[0]->height(), 40);
    EXPECT_EQ(items[1]->height(), 70);
    EXPECT_EQ(std::static_pointer_cast<TestRow>(items[1])->color, 0x112233);
    EXPECT_EQ(std::static_pointer_cast<TestRow>(items[2])->color, 0xFF0000);
    EXPECT_EQ(list->width(), 1024);
    EXPECT_EQ(items[0]->width(), 1024);
    const auto lines = tp::testing::toolkitLines(trace);
    // "Nobody" and "size" are traced. The default "unusedByRows" is not, since defaults may hold
    // keys that a kind does not know.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Nobody"), std::string::npos);
    EXPECT_NE(lines[1].find("\"size\""), std::string::npos);

    // Cleared: nothing shows and nothing scrolls.
    list->clear();
    list->redraw();
    EXPECT_EQ(list->itemBox()->childCount(), 0);
    EXPECT_FALSE(list->scroll(-10));
    EXPECT_FALSE(list->scroll(10));
}

TEST_F(UIListTest, AJumpPastEveryVisibleRowShowsTheRowsOfThatPosition) {
    auto list = makeList(200);
    struct Case {
        double dy, top;
        int firstIndex;
        double firstY;
    } cases[] = {{-2000, -2000, 27, -2}, {1500, -500, 6, -56}, {-10000, -10500, 141, -66}};
    for (const auto& c : cases) {
        ASSERT_TRUE(list->scroll(c.dy));
        EXPECT_EQ(list->contentTop(), c.top);
        const auto shown = rows(*list);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), (std::pair<int, double>{c.firstIndex, c.firstY})) << c.dy;
        // The same rows as a column built afresh at that position.
        list->redraw();
        // Scrolling moves and swaps rows, while a redraw builds them anew; both ways must agree.
        EXPECT_EQ(rows(*list), shown) << c.dy;
    }
}

TEST_F(UIListTest, ReleasingAFlingingListStopsItsStep) {
    tp::testing::TraceLines trace;
    auto list = makeList(50);
    list->fingerMove({}, 0, -40, 0.02);
    list->fingerUp({});
    EXPECT_EQ(d->enterFrameCount(), 1u);
    // Counted after the move, which may itself have changed the pool, and before the release.
    const auto pooled = fw::UIPool<TestRow>::size();
    const auto shown = static_cast<std::size_t>(list->itemBox()->childCount());
    // At -40, row 0 still shows 30 units and row 7 has come in at 518 - 40 = 478.
    EXPECT_EQ(shown, 8u);  // rows 0 to 7 after 40 units
    list->release();
    EXPECT_EQ(d->enterFrameCount(), 0u);
    EXPECT_EQ(list->childCount(), 0);
    // Its rows went back to their pool.
    EXPECT_EQ(fw::UIPool<TestRow>::size(), pooled + shown);
    EXPECT_EQ(tp::testing::toolkitLines(trace), std::vector<std::string>{"UIList.release"});
    // Runs frames after the release, where a step left behind would still act on the list.
    frames(5);
}

TEST(UIKind, RegistryFindsAndReplacesKindsByName) {
    int made = 0;
    const fw::UIKind& k = fw::UIKind::registerKind("Counted", 30, [&made] {
        ++made;
        return std::make_shared<fw::UIElement>();
    });
    EXPECT_EQ(fw::UIKind::find("Counted"), &k);
    EXPECT_EQ(fw::UIKind::find("Uncounted"), nullptr);
    EXPECT_NE(k.create(), nullptr);
    EXPECT_EQ(made, 1);
    // The entry is changed in place, so references held elsewhere remain valid and see the new
    // height. It also drops the lambda, which refers to the local counter of this test.
    const fw::UIKind& again = fw::UIKind::registerKind("Counted", 45, nullptr);
    EXPECT_EQ(&again, &k);
    EXPECT_EQ(k.defaultHeight(), 45);
    EXPECT_EQ(k.create(), nullptr);  // no factory: no row
}
