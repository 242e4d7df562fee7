/*
 * Checks the log's two outputs, the trace and an optional text field on the stage, and the way
 * values are written out as text. The field belongs to Debug itself and not to a stage, so
 * enabling it again moves it. It returns to the top of the stage with each logged line and also by
 * a timer on the dispatcher, which the fixture drives by hand. The dump tests build nested records
 * and compare complete lines, indentation included.
 */
#include <gtest/gtest.h>

#include "frameworks/utils/Debug.h"
#include "runtime/display/Sprite.h"
#include "testing/DispatcherFixture.h"

namespace {

class DebugTest : public tp::testing::DispatcherFixture {};

// Splits at line feeds. A feed at the very end adds no empty line, so "a\nb" and "a\nb\n" both
// give two entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
        out.push_back(text.substr(start, p - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

}  // namespace

TEST_F(DebugTest, LogShowsInTheFieldKeptOnTopOfTheStage) {
    tp::testing::TraceLines trace;
    auto stage = rt::Stage::create(400, 300);
    // Logging works without a field. This line reaches the trace but is not carried over later, so
    // the field holds 8 lines and not 9.
    fw::Debug::log("before the field");
    fw::Debug::enableTextField(*stage, *d, 200, 60, 10, 20);
    const auto& field = fw::Debug::textField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->parent(), stage.get());
    EXPECT_EQ(field->boxWidth(), 200);
    EXPECT_EQ(field->x(), 10);
    EXPECT_EQ(field->y(), 20);
    EXPECT_FALSE(field->mouseEnabled());
    EXPECT_FALSE(field->selectable());
    EXPECT_EQ(*field->defaultTextFormat().font, "_sans");
    EXPECT_EQ(*field->defaultTextFormat().size, 12);

    auto cover = rt::Sprite::create();
    stage->addChild(cover);
    // Eight lines at size 12 need more than the field's height of 60, which makes it scroll. Each
    // call must also lift the field above the cover.
    for (int i = 1; i <= 8; ++i) fw::Debug::log("line " + std::to_string(i));
    EXPECT_EQ(trace.lines.front(), "before the field");
    EXPECT_EQ(trace.lines.back(), "line 8");
    EXPECT_EQ(lines(field->text()).back(), "line 8");
    EXPECT_EQ(lines(field->text()).size(), 8u);
    // Scrolled to the end, and on top after each line.
    EXPECT_GT(field->maxScrollV(), 1);
    EXPECT_EQ(field->scrollV(), field->maxScrollV());
    EXPECT_EQ(stage->getChildAt(stage->numChildren() - 1).get(), field.get());

    // Something added later is covered again within a second.
    stage->addChild(rt::Sprite::create());
    // The timer's period is 1000 ms: after 999 the new sprite is still on top, and one more raises
    // the field.
    frame(999);
    EXPECT_NE(stage->getChildAt(stage->numChildren() - 1).get(), field.get());
    frame(1);
    EXPECT_EQ(stage->getChildAt(stage->numChildren() - 1).get(), field.get());

    // Enabling again moves the same field and keeps one timer.
    auto other = rt::Stage::create(100, 100);
    fw::Debug::enableTextField(*other, *d, 50, 50);
    EXPECT_EQ(fw::Debug::textField().get(), field.get());
    EXPECT_EQ(field->parent(), other.get());
    EXPECT_FALSE(stage->contains(field.get()));
    EXPECT_EQ(d->timerCount(), 1u);
}

// logObject writes a plain value behind its label, and for a record or list a heading followed by
// its entries, two spaces further in per level. Without a label it says Object.
TEST(Debug, DumpsOfPlainValuesAndRecords) {
    tp::testing::TraceLines trace;
    fw::Debug::logObject("hello", "greeting");
    fw::Debug::logObject(42);
    fw::Debug::logObject(true, "flag");
    const auto record = rt::Value::record({{"name", "Pip"},
                                           {"age", 7},
                                           {"saveCode", false},
                                           {"level", rt::Value::record({{"number", 3}, {"title", "Farm"}})},
                                           {"plays", rt::Value::list({10, 20})},
                                           {"nothing", rt::Null{}}});
    fw::Debug::logObject(record, "player");
    const std::vector<std::string> expected = {
        "[greeting]:hello", "[Object]:42",       "[flag]:true", "[player]:",      "  name: Pip",
        "  age: 7",         "  saveCode: false", "  [level]:",  "    number: 3",  "    title: Farm",
        "  [plays]:",       "    0: 10",         "    1: 20",   "  nothing: null"};
    EXPECT_EQ(trace.lines, expected);

    // The string form differs from the log: nested records and lists lose their heading, null
    // entries are left out, and a plain value gives an empty string.
    EXPECT_EQ(fw::Debug::objectToString(record),
              "name: Pip\nage: 7\nsaveCode: false\n  number: 3\n  title: Farm\n  0: 10\n  1: 20\n");
    EXPECT_EQ(fw::Debug::objectToString("plain"), "");
}

TEST(Debug, ShowPointDrawsACrossAtThePoint) {
    auto parent = rt::Sprite::create();
    fw::Debug::showPoint({30, 40}, *parent);
    ASSERT_EQ(parent->numChildren(), 1);
    const auto bounds = parent->getChildAt(0)->getBounds(parent.get());
    // The arms reach 4 from the point each way: 30 - 4 = 26, 36 across from the top, 8 x 8 in all.
    // The hit tests ask for the drawn shape, so (33, 43) misses although it lies within these
    // bounds.
    EXPECT_EQ(bounds, (rt::Rectangle{26, 36, 8, 8}));
    EXPECT_TRUE(parent->getChildAt(0)->hitTestPoint(30, 43, true));
    EXPECT_FALSE(parent->getChildAt(0)->hitTestPoint(33, 43, true));
}

TEST(Debug, RecordsThatHoldThemselvesAreDumpedOnceAndMarked) {
    tp::testing::TraceLines trace;
    // Copies of a Value share one record or list, so even a const one can be filled later and put
    // inside itself.
    const auto player = rt::Value::record({{"name", "Pip"}});
    const auto plays = rt::Value::list({1});
    player.set("self", player);
    player.set("plays", plays);
    plays.push(plays);
    plays.push(player);
    fw::Debug::logObject(player, "player");
    const std::vector<std::string> expected = {
        "[player]:", "  name: Pip", "  self: {...}", "  [plays]:", "    0: 1", "    1: [...]", "    2: {...}"};
    EXPECT_EQ(trace.lines, expected);
    // Here an entry that leads back to its own holder is dropped without a mark.
    EXPECT_EQ(fw::Debug::objectToString(player), "name: Pip\n  0: 1\n");

    // The same record twice side by side is no cycle.
    const auto level = rt::Value::record({{"number", 3}});
    // The dump must remember just the holders it is currently inside; remembering every record
    // seen would mark the second level as a cycle.
    fw::Debug::logObject(rt::Value::record({{"a", level}, {"b", level}}), "twice");
    EXPECT_EQ(std::vector<std::string>(trace.lines.end() - 5, trace.lines.end()),
              (std::vector<std::string>{"[twice]:", "  [a]:", "    number: 3", "  [b]:", "    number: 3"}));
    // Takes the loops apart again, so that neither the record nor the list still holds itself.
    player.set("self", rt::Null{});
    plays.asList().items().clear();
}
