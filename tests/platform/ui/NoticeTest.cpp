/*
 * Takes a notice through its life on one headless shell: shown on top, passed over by a tap, faded
 * after its time, then replaced and hidden. The steps share the stage and the current notice, so
 * their order matters.
 */
#include "platform/ui/Notice.h"

#include <gtest/gtest.h>

#include "runtime/display/Sprite.h"
#include "runtime/events/Event.h"
#include "testing/HeadlessShell.h"
#include "testing/TextContrast.h"

using platform::Notice;

TEST(NoticeTest, ShowsOnTopTakesNoTapsAndFadesAway) {
    tp::testing::HeadlessShell shell;
    // Something to tap under the notice.
    auto under = rt::Sprite::create();
    // The fill covers the stage's top 200 pixels. The tap at the notice's centre has to land
    // inside it for the press count to mean anything.
    under->graphics().beginFill(0x3366AA);
    under->graphics().drawRect(0, 0, 1024, 200);
    under->graphics().endFill();
    shell.app->stage().addChild(under);
    int presses = 0;
    under->addEventListener(rt::PointerEvent::PRESS, [&](rt::Event&) { ++presses; });

    auto notice = Notice::show(shell.app->stagePtr(), "No sound device was found.");
    ASSERT_TRUE(notice);
    EXPECT_EQ(Notice::current(), notice);
    EXPECT_EQ(shell.app->stage().children().back(), notice) << "on top of everything";
    const auto b = notice->getBounds(nullptr);
    EXPECT_NEAR(b.x + b.width / 2, 512, 4) << "centred";
    EXPECT_GE(b.y, 0);
    EXPECT_EQ(tp::testing::unreadableTexts(*shell.app, notice.get()), "");
    shell.tap(b.x + b.width / 2, b.y + b.height / 2);
    EXPECT_EQ(presses, 1) << "the tap goes through to what is under it";

    // Stops half a second short of the showing time. The next 1500 ms end about one second past
    // it, which is the room left for the fade.
    shell.runMs(static_cast<std::int64_t>(Notice::SHOW_SECONDS * 1000) - 500);
    EXPECT_EQ(Notice::current(), notice) << "still there";
    shell.runMs(1500);
    EXPECT_EQ(Notice::current(), nullptr) << "faded and gone";
    EXPECT_EQ(notice->parent(), nullptr);

    // A second one replaces the first; hide takes it away at once.
    Notice::show(shell.app->stagePtr(), "one");
    auto second = Notice::show(shell.app->stagePtr(), "two");
    EXPECT_EQ(second->field()->text(), "two");
    int notices = 0;
    // Counted by type, so a first notice left on the stage would give 2 even when current()
    // already names the second.
    for (const auto& child : shell.app->stage().children()) notices += dynamic_cast<Notice*>(child.get()) ? 1 : 0;
    EXPECT_EQ(notices, 1);
    Notice::hide();
    EXPECT_EQ(second->parent(), nullptr);
}
