/*
 * Drives the debug panel on a headless stage with simulated keys and messages. Released keys reach
 * it through a listener on the stage, and messages go both to its text and to the trace. The tests
 * follow its visibility, its scrolling and line limit, and the end of its listening, whether by
 * destroy or by dropping the last reference.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "frameworks/core/DebugPanel.h"
#include "testing/DispatcherFixture.h"
#include "testing/HeadlessAppFixture.h"

using DebugPanelTest = tp::testing::HeadlessAppTest;

TEST_F(DebugPanelTest, BackquoteTogglesThePanel) {
    auto panel = fw::DebugPanel::create(app.stage());
    app.stage().addChild(panel);
    EXPECT_EQ(panel->text(), fw::DebugPanel::INTRO);
    EXPECT_TRUE(panel->wordWrap());
    struct Key {
        std::uint32_t charCode, keyCode;
        bool visibleAfter;
    };
    // The character code decides, not the key code: 126 comes with the same key code 192 as the
    // backquote's 96 and changes nothing.
    const Key keys[] = {{96, 192, false}, {'a', 'A', false}, {126, 192, false}, {96, 192, true}, {0, 8, true}};
    for (const auto& k : keys) {
        app.keyUp(k.charCode, k.keyCode);
        EXPECT_EQ(panel->visible(), k.visibleAfter) << k.charCode;
    }
    // Key presses do not toggle; only releases do.
    app.keyDown(96, 192);
    EXPECT_TRUE(panel->visible());

    // Once destroyed, the panel ignores the release that would have hidden it.
    panel->destroy();
    app.keyUp(96, 192);
    EXPECT_TRUE(panel->visible());
}

TEST_F(DebugPanelTest, DebugAppendsScrollsAndTraces) {
    tp::testing::TraceLines trace;
    auto panel = fw::DebugPanel::create(app.stage());
    panel->setSize(300, 60);
    for (int i = 0; i < 10; ++i) panel->debug("message " + std::to_string(i));
    EXPECT_EQ(trace.lines.back(), "message 9");
    EXPECT_EQ(std::count_if(trace.lines.begin(), trace.lines.end(),
                            [](const std::string& l) { return l.rfind("message ", 0) == 0; }),
              10);
    // "message 9" and its newline are 10 characters, so the last match must end the text.
    EXPECT_EQ(panel->text().rfind("message 9\n"), panel->text().size() - 10);
    EXPECT_GT(panel->maxScrollV(), 1);
    EXPECT_EQ(panel->scrollV(), panel->maxScrollV());
}

TEST_F(DebugPanelTest, OldestLinesGoPastTheLimit) {
    tp::testing::TraceLines trace;
    auto panel = fw::DebugPanel::create(app.stage());
    for (int i = 0; i < fw::DebugPanel::MAX_LINES + 20; ++i) panel->debug("m" + std::to_string(i));
    const std::string text = panel->text();
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, static_cast<std::size_t>(fw::DebugPanel::MAX_LINES));
    // The last message is number MAX_LINES + 19 = 519, so m0 to m19 have been pushed out.
    EXPECT_EQ(text.substr(text.size() - 5), "m519\n");
    EXPECT_EQ(text.find("m19\n"), std::string::npos);
}

TEST_F(DebugPanelTest, APanelOutlivedByNothingStopsListeningWhenDropped) {
    { auto panel = fw::DebugPanel::create(app.stage()); }
    EXPECT_FALSE(app.stage().hasEventListener(rt::KeyboardEvent::KEY_UP));
    app.keyUp(96, 192);  // no listener left that would reach a dead panel
}
