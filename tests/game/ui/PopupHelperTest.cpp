/*
 * Checks the queue that shows popups one at a time on a layer, and the level-over panel that is
 * closed by a tap. showPopup puts a popup up at once if none is showing, else it waits; hiding the
 * current one releases it, runs its follow-up and then brings up the next. The helper is a single
 * shared instance, so the fixture gives it a fresh layer before each test and resets it
 * afterwards. Popups and follow-ups write to one log, which is how the order of these steps is
 * checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/LevelOverPopup.h"
#include "game/ui/PopupHelper.h"
#include "runtime/events/Event.h"
#include "testing/GameFixture.h"
#include "testing/TowerWorld.h"

using namespace game;

namespace {

// A popup that notes when it shows and is released.
class NotingPopup : public PopupBase {
public:
    // Keeps a reference to the log, so the log must outlive the popup.
    NotingPopup(std::vector<std::string>& log, std::string name) : _log(log), _name(std::move(name)) {}
    void show() override { _log.push_back("show " + _name); }
    void release() override {
        _log.push_back("release " + _name);
        PopupBase::release();
    }

private:
    std::vector<std::string>& _log;
    std::string _name;
};

class PopupHelperTest : public tp::testing::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        helper.init(layer);
    }
    void TearDown() override {
        // Must come while the fixture still lives: popups and follow-ups left in the shared helper
        // refer to its log.
        helper.reset();
        GameFixture::TearDown();
    }
    std::shared_ptr<NotingPopup> popup(const std::string& name) { return std::make_shared<NotingPopup>(log, name); }
    // The follow-up captures the fixture itself and may run only while the fixture exists.
    rt::Function<void()> note(const std::string& what) {
        return [this, what] { log.push_back(what); };
    }
    PopupHelper& helper = PopupHelper::instance();
    rt::SpritePtr layer = rt::Sprite::create();
    std::vector<std::string> log;
};

}  // namespace

TEST_F(PopupHelperTest, PopupsComeUpOneAtATimeAndEachFollowUpRunsBeforeTheNext) {
    auto first = popup("1"), second = popup("2"), third = popup("3");
    helper.showPopup(first, note("callback 1"));
    helper.showPopup(second, note("callback 2"));
    helper.showPopup(third);
    EXPECT_TRUE(helper.showing());
    EXPECT_EQ(layer->numChildren(), 1);
    EXPECT_EQ(first->parent(), layer.get());
    EXPECT_EQ(second->parent(), nullptr) << "not on screen until the first hides";

    first->hide();
    first->hide();  // a second tap on a closing panel does not advance twice
    EXPECT_EQ(second->parent(), layer.get());
    EXPECT_EQ(first->parent(), nullptr);
    second->hide();
    third->hide();
    EXPECT_FALSE(helper.showing());
    EXPECT_EQ(layer->numChildren(), 0);
    // Each popup is released and its follow-up run before the next one shows. The third has no
    // follow-up, so its release ends the log.
    EXPECT_EQ(log, (std::vector<std::string>{"show 1", "release 1", "callback 1", "show 2", "release 2", "callback 2",
                                             "show 3", "release 3"}));
}

TEST_F(PopupHelperTest, AFollowUpMayQueueTheNextPopup) {
    auto first = popup("1"), second = popup("2");
    helper.showPopup(first, [&] {
        log.push_back("callback 1");
        helper.showPopup(second);
        // The first popup is already released here, but the queue moves on only after the
        // follow-up returns, so the second has no parent yet.
        log.push_back(second->parent() ? "2 already up" : "2 waits");
    });
    first->hide();
    EXPECT_EQ(second->parent(), layer.get());
    EXPECT_EQ(log, (std::vector<std::string>{"show 1", "release 1", "callback 1", "2 waits", "show 2"}));
}

TEST_F(PopupHelperTest, ResetTakesEverythingAwayWithoutFollowUps) {
    auto first = popup("1"), second = popup("2");
    helper.showPopup(first, note("callback 1"));
    helper.showPopup(second, note("callback 2"));
    helper.reset();
    EXPECT_FALSE(helper.showing());
    EXPECT_EQ(helper.queued(), 0u);
    EXPECT_EQ(layer->numChildren(), 0);
    // The second popup is released without ever having been shown, and neither callback appears.
    EXPECT_EQ(log, (std::vector<std::string>{"show 1", "release 1", "release 2"}));
    first->hide();  // released: no hide step left
    EXPECT_FALSE(helper.showing());
    // The queue works again afterwards.
    auto third = popup("3");
    helper.showPopup(third);
    EXPECT_EQ(third->parent(), layer.get());
}

TEST_F(PopupHelperTest, ATapOnTheLevelOverPanelClosesItAndRunsItsFollowUp) {
    auto panel = std::make_shared<LevelOverPopup>(1024, 768);
    ASSERT_NE(panel->panel(), nullptr);
    // Centred across the 1024 wide screen; 304 is 80 above the middle of its 768 height.
    EXPECT_DOUBLE_EQ(panel->panel()->x(), 512);
    EXPECT_DOUBLE_EQ(panel->panel()->y(), 304);
    auto txt = panel->panel()->getChild<rt::MovieClip>("clip_panel_txt");
    ASSERT_NE(txt, nullptr);
    EXPECT_EQ(txt->currentFrame(), 1);
    int followUps = 0;
    helper.showPopup(panel, [&] { ++followUps; });
    EXPECT_EQ(panel->parent(), layer.get());

    // A press alone does not close it.
    rt::PointerEvent press(rt::PointerEvent::PRESS, 0, 0);
    // The event goes straight to the clip, so the coordinates 0, 0 need not lie on it.
    panel->panel()->dispatchEvent(press);
    EXPECT_EQ(panel->panel()->currentFrame(), 2) << "held down";
    EXPECT_EQ(followUps, 0);
    rt::PointerEvent release(rt::PointerEvent::RELEASE, 0, 0);
    // The release completes the tap: the follow-up, the removal from the layer and the emptying of
    // the panel have all happened when dispatchEvent returns.
    panel->panel()->dispatchEvent(release);
    EXPECT_EQ(followUps, 1);
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(panel->numChildren(), 0) << "released with its clip";
    EXPECT_FALSE(helper.showing());
}

TEST_F(PopupHelperTest, TheLevelOverPanelSaysTapToContinueAfterAWhile) {
    auto panel = std::make_shared<LevelOverPopup>(1024, 768);
    ASSERT_TRUE(panel->hint());
    EXPECT_EQ(panel->hint()->text(), "Tap to continue") << "from the strings file";
    int followUps = 0;
    helper.showPopup(panel, [&] { ++followUps; });
    // Steps in whole frames of 20 ms, so a time that is no multiple of 20 is rounded up.
    auto run = [](std::int64_t ms) {
        for (std::int64_t t = 0; t < ms; t += 20) frame(20);
    };
    // Stops 100 ms short of the moment the line is due; the next 200 ms carry the clock past it.
    run(static_cast<std::int64_t>(LevelOverPopup::HINT_SECONDS * 1000) - 100);
    EXPECT_FALSE(panel->hint()->visible()) << "not at once";
    run(200);
    EXPECT_TRUE(panel->hint()->visible());
    for (int i = 0; i < 20; ++i) frame(33);
    EXPECT_DOUBLE_EQ(panel->hint()->alpha(), 1);
    // Both bounds are taken in the popup's own coordinates, which makes them comparable.
    const auto line = panel->hint()->getBounds(panel.get()), card = panel->panel()->getBounds(panel.get());
    EXPECT_GE(line.x, card.x);
    EXPECT_LE(line.x + line.width, card.x + card.width);
    EXPECT_GE(line.y, card.y);
    EXPECT_LE(line.y + line.height, card.y + card.height) << "on the panel";

    // A tap on the line is a tap on the panel.
    rt::PointerEvent press(rt::PointerEvent::PRESS, 0, 0), release(rt::PointerEvent::RELEASE, 0, 0);
    panel->panel()->dispatchEvent(press);
    panel->panel()->dispatchEvent(release);
    EXPECT_EQ(followUps, 1);
    EXPECT_EQ(panel->hint(), nullptr) << "released with the panel";

    // A panel let go before its line came up leaves no timer behind.
    auto early = std::make_shared<LevelOverPopup>(1024, 768);
    helper.showPopup(early);
    early->hide();
    // Runs past the moment when the line would have come up, had its timer survived the early
    // hide.
    run(static_cast<std::int64_t>(LevelOverPopup::HINT_SECONDS * 1000) + 100);
    EXPECT_EQ(early->hint(), nullptr);
}
