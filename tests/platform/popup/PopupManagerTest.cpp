/*
 * Shows popups through PopupManager on a started shell, taps their buttons by position, and reads
 * the result back from the manager, the scene layers and the popups themselves. Showing a popup
 * releases the one before it, while a button tap runs its callback and then hides whatever popup
 * is current. Several expectations rest on that order. The current popup, the layers, the handler
 * and the pause flag are reached through static calls, so the fixture starts the shell before each
 * test body. The later tests follow the pause menu into resuming, a plain close, and a quit that
 * uploads the session log to a local server.
 */
#include <gtest/gtest.h>

#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/brigo/Brigo.h"
#include "platform/data/LevelDataManager.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/LoadingPopup.h"
#include "platform/popup/MedalPopup.h"
#include "platform/popup/MenuPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/popup/SendDataPopup.h"
#include "platform/scenes/SceneManager.h"
#include "runtime/render/Renderer.h"
#include "testing/LoopbackServer.h"
#include "testing/ShellFixture.h"

using platform::DefaultPopup;
using platform::Platform;
using platform::PopupManager;
using platform::SceneManager;

namespace {

class PopupTest : public tp::testing::ShellTest {
protected:
    void SetUp() override { startShell(); }

    static std::string text(const std::string& id) {
        return platform::LevelDataManager::sharedManager().getString("popup", id);
    }
    // A null button and a missing caption field both give an empty string, so a wrong popup layout
    // fails the comparison instead of crashing the test.
    static std::string captionOf(const platform::SimpleButton* b) {
        auto field = b ? b->clip()->getChild<rt::TextField>("txt_caption") : nullptr;
        return field ? field->text() : "";
    }
    // A null button counts as not shown. An EXPECT_FALSE on this therefore holds for a popup that
    // has no such button as well as for one that hides it.
    static bool shown(const platform::SimpleButton* b) { return b && b->visible(); }
    void snapshot(const std::string& name) {
        const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
        // create_directories accepts a directory that already exists, so each snapshot can call it
        // without caring which test ran first.
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(app->saveSnapshot(dir + "/" + name + ".png"));
    }
};

}  // namespace

TEST_F(PopupTest, ShowingAPopupReplacesTheOneOnShow) {
    auto first = std::make_shared<DefaultPopup>(nullptr, DefaultPopup::FLAG_OKAY_BTN);
    int firstOk = 0;
    // Counts the runs, so that the test can tell a callback dropped on release from one that was
    // run on release.
    first->okCallBack = [&firstOk] { ++firstOk; };
    PopupManager::showPopup(first);
    EXPECT_TRUE(PopupManager::isShow());
    EXPECT_TRUE(SceneManager::modalWindow()->visible());
    EXPECT_TRUE(SceneManager::popupLayer()->visible());

    auto second = std::make_shared<DefaultPopup>();
    PopupManager::showPopup(second);
    // The first was released: its clip is gone and its button no longer answers.
    EXPECT_EQ(first->clip()->parent(), nullptr);
    EXPECT_EQ(SceneManager::popupLayer()->numChildren(), 1);
    EXPECT_EQ(SceneManager::popupLayer()->getChildAt(0), second);
    EXPECT_EQ(PopupManager::currentPopup(), second);
    EXPECT_TRUE(PopupManager::isShow());
    EXPECT_TRUE(SceneManager::modalWindow()->visible());
    // Releasing a popup empties its callback without running it. The function object is empty and
    // the counter is still 0.
    EXPECT_FALSE(first->okCallBack);
    EXPECT_EQ(firstOk, 0);

    PopupManager::hidePopup();
    EXPECT_EQ(PopupManager::currentPopup(), nullptr);
    EXPECT_EQ(SceneManager::popupLayer()->numChildren(), 0);
    EXPECT_FALSE(SceneManager::popupLayer()->visible());
    EXPECT_FALSE(SceneManager::modalWindow()->visible());
    EXPECT_FALSE(PopupManager::isShow());

    // With nothing on show only the modal window and the flag are touched.
    SceneManager::modalWindow()->setVisible(true);
    PopupManager::hidePopup();
    EXPECT_FALSE(SceneManager::modalWindow()->visible());
    EXPECT_FALSE(PopupManager::isShow());
}

TEST_F(PopupTest, NothingUnderTheModalWindowCanBeTapped) {
    // A target in the corner of the screen, outside the popup's panel.
    auto target = rt::Sprite::create();
    // The square covers 0 to 100 on both axes, so a tap at 50, 50 falls inside it.
    target->graphics().beginFill(0xFF0000);
    target->graphics().drawRect(0, 0, 100, 100);
    SceneManager::contentLayer()->addChild(target);
    int presses = 0;
    target->addEventListener(rt::PointerEvent::PRESS, [&presses](rt::Event&) { ++presses; });
    // This first tap proves that the target can be reached. Without it, an unchanged count under
    // the popup could just as well mean that the tap missed.
    tapAt(50, 50);
    EXPECT_EQ(presses, 1);
    PopupManager::showPopup(std::make_shared<platform::LoadingPopup>());
    tapAt(50, 50);
    EXPECT_EQ(presses, 1);
    PopupManager::hidePopup();
    // Once the popup is hidden the same tap counts again, so the block goes away with the popup.
    tapAt(50, 50);
    EXPECT_EQ(presses, 2);
}

TEST_F(PopupTest, ButtonFlagsChooseTheButtons) {
    // The flags combine as bits. Flag 0 asks for no button, and 7, which has its three lowest bits
    // set, asks for all three.
    struct Case {
        int flag;
        bool close, ok, send;
    } cases[] = {
        {0, false, false, false},
        {DefaultPopup::FLAG_CLOSE_BTN | DefaultPopup::FLAG_OKAY_BTN, true, true, false},
        {DefaultPopup::FLAG_SEND_BTN, false, false, true},
        {7, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        auto popup = std::make_shared<DefaultPopup>(nullptr, c.flag);
        PopupManager::showPopup(popup);
        EXPECT_EQ(shown(popup->closeButton()), c.close);
        EXPECT_EQ(shown(popup->okButton()), c.ok);
        EXPECT_EQ(shown(popup->sendButton()), c.send);
        // Captions are read whether or not the button is shown, so a hidden button still exists
        // and carries its text. With no captions passed to the constructor, the texts come from
        // the catalogue.
        EXPECT_EQ(captionOf(popup->okButton()), text("okay"));
        EXPECT_EQ(captionOf(popup->sendButton()), text("send"));
        EXPECT_FALSE(popup->messageField()->visible());
        EXPECT_FALSE(popup->titleField()->visible());
        // A hidden button takes no tap: the popup stays.
        for (auto* b : {popup->closeButton(), popup->okButton(), popup->sendButton()}) {
            if (shown(b)) continue;
            // The clip is visible just while it is measured and is hidden again before the tap, so
            // the tap lands on the spot the button would take up. A box at x 400 with width 100
            // would be tapped at x 450.
            b->clip()->setVisible(true);
            const auto where = b->clip()->getBounds(nullptr);
            b->clip()->setVisible(false);
            tapAt(where.x + where.width / 2, where.y + where.height / 2);
            EXPECT_EQ(PopupManager::currentPopup(), popup);
        }
        PopupManager::hidePopup();
    }
}

TEST_F(PopupTest, EachButtonRunsItsCallbackThenHidesThePopup) {
    // Each row pairs the getter of a button with the callback field it should run, both as
    // pointers to members, so one loop body serves the three buttons.
    struct Case {
        const char* name;
        platform::SimpleButton* (DefaultPopup::*button)() const;
        rt::Function<void()> DefaultPopup::*callback;
    } cases[] = {
        {"close", &DefaultPopup::closeButton, &DefaultPopup::closeCallBack},
        {"ok", &DefaultPopup::okButton, &DefaultPopup::okCallBack},
        {"send", &DefaultPopup::sendButton, &DefaultPopup::sendCallBack},
    };
    for (const auto& c : cases) {
        // The pass without a callback checks that an empty function is skipped and that the popup
        // is still hidden.
        for (bool withCallback : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withCallback ? " with" : " without") + " a callback");
            // The first caption goes to the send button and the second to the OK button, as the
            // checks at the end of the loop show.
            auto popup = std::make_shared<DefaultPopup>(nullptr, 7, "Left", "Right");
            std::vector<std::string> seen;
            if (withCallback) {
                (popup.get()->*c.callback) = [&seen] {
                    // Records the state from inside the callback. A "yes" shows that the callback
                    // runs before the popup is hidden, which can't be told after the tap is over.
                    seen.push_back(std::string("callback, popup on show: ") +
                                   (PopupManager::currentPopup() ? "yes" : "no"));
                };
            }
            PopupManager::showPopup(popup);
            tap(*(popup.get()->*c.button)()->clip());
            EXPECT_EQ(seen, withCallback ? std::vector<std::string>{"callback, popup on show: yes"}
                                         : std::vector<std::string>{});
            EXPECT_FALSE(PopupManager::isShow());
            EXPECT_EQ(PopupManager::currentPopup(), nullptr);
            // The local shared pointer keeps the popup alive after it is hidden, so its captions
            // can still be read here.
            EXPECT_EQ(captionOf(popup->sendButton()), "Left");
            EXPECT_EQ(captionOf(popup->okButton()), "Right");
        }
    }
}

TEST_F(PopupTest, ACallbackThatShowsAPopupHasItHiddenByTheSameTap) {
    auto popup = std::make_shared<DefaultPopup>(nullptr, DefaultPopup::FLAG_OKAY_BTN);
    // The error popup replaces the tapped one while the tap is still being handled. The hide that
    // follows the callback then takes away the current popup, which by now is the error. A
    // callback can't leave a popup of its own on show this way.
    popup->okCallBack = [] { PopupManager::showError("again"); };
    PopupManager::showPopup(popup);
    tap(*popup->okButton()->clip());
    EXPECT_FALSE(PopupManager::isShow());
    EXPECT_EQ(SceneManager::popupLayer()->numChildren(), 0);
}

TEST_F(PopupTest, MessagesAndTheStandardPopups) {
    PopupManager::showError(text("invalidcode"));
    auto error = PopupManager::currentPopup();
    EXPECT_TRUE(shown(error->closeButton()));
    EXPECT_TRUE(shown(error->okButton()));
    EXPECT_FALSE(shown(error->sendButton()));
    EXPECT_TRUE(error->messageField()->visible());
    // Compared with the literal sentence and not with text(), because a catalogue lookup that
    // returned the wrong string would agree with itself.
    EXPECT_EQ(error->messageField()->text(), "The code should be 8 characters long. Please check it and try again.");
    // The title field stays hidden until a title is set, as the button flag test shows for a popup
    // without one.
    error->setTitle("Oops");
    EXPECT_TRUE(error->titleField()->visible());
    snapshot("popup-error");

    int ok = 0;
    // The error popup is still on show here, so this call also relies on the replacement of one
    // popup by the next.
    PopupManager::showSendData(text("checkinternet"), [&ok] { ++ok; });
    auto send = std::dynamic_pointer_cast<platform::SendDataPopup>(PopupManager::currentPopup());
    ASSERT_TRUE(send);
    EXPECT_FALSE(shown(send->closeButton()));
    EXPECT_TRUE(shown(send->okButton()));
    ASSERT_TRUE(send->resendButton());
    // Measured in the popup's own coordinates, so the circle spans 250 to 350 across wherever the
    // popup lies on the screen.
    const auto circle = send->resendButton()->clip()->getBounds(send.get());
    EXPECT_DOUBLE_EQ(circle.x, 250);
    EXPECT_DOUBLE_EQ(circle.y, 250);
    EXPECT_DOUBLE_EQ(circle.width, 100);
    snapshot("popup-senddata");
    tap(*send->okButton()->clip());
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(PopupManager::isShow());

    // The argument asks for the close button. The popup built without it further down has none on
    // show.
    auto medal = std::make_shared<platform::MedalPopup>(true);
    medal->setMessage(text("congratulations"));
    PopupManager::showPopup(medal);
    EXPECT_TRUE(shown(medal->closeButton()));
    EXPECT_FALSE(shown(medal->okButton()));
    EXPECT_EQ(medal->medal()->x(), 512);
    EXPECT_EQ(medal->medal()->y(), 520);
    EXPECT_EQ(medal->medal()->name(), "Medal");
    snapshot("popup-medal");
    PopupManager::hidePopup();
    // Hiding the popup detaches the medal from its parent, though the medal popup itself is still
    // held here.
    EXPECT_EQ(medal->medal()->parent(), nullptr);
    EXPECT_FALSE(shown(std::make_shared<platform::MedalPopup>()->closeButton()));

    // The loading notice has no button: only hidePopup takes it away.
    auto loading = std::make_shared<platform::LoadingPopup>();
    loading->setMessage(text("loading"));
    PopupManager::showPopup(loading);
    for (auto* b : {loading->closeButton(), loading->okButton(), loading->sendButton()}) EXPECT_FALSE(shown(b));
    tapAt(512, 384);
    EXPECT_TRUE(PopupManager::isShow());
    snapshot("popup-loading");

    // Replaces the loading notice without a hidePopup in between.
    PopupManager::showMoreInfo();
    EXPECT_NE(PopupManager::currentPopup(), loading);
    // The clip's parent is read just when there is a message field. With a field present, the clip
    // must have been detached by the replacement.
    EXPECT_FALSE(loading->messageField() && loading->clip()->parent());
}

// The resend button and the message sit side by side: the message wraps in a box of its own
// that leaves the button clear and holds the longest of the popup texts whole, above the OK
// button and inside the panel.
TEST_F(PopupTest, TheResendButtonLeavesTheMessageClear) {
    for (const char* id : {"checkinternet", "expiretodaysession", "wrongcode", "invalidcode", "codeverified",
                           "congratulations", "unknown", "loading"}) {
        SCOPED_TRACE(id);
        // The empty braces pass an empty callback, since no button is tapped here. Each pass
        // replaces the popup of the pass before, so one hidePopup after the loop is enough.
        PopupManager::showSendData(text(id), {});
        auto send = std::dynamic_pointer_cast<platform::SendDataPopup>(PopupManager::currentPopup());
        ASSERT_TRUE(send && send->resendButton() && send->messageField());
        const auto& field = *send->messageField()->textField();
        // Text box, circle, OK button and panel are all measured in the popup's coordinates. Their
        // rectangles could not be compared otherwise.
        const auto box = field.getBounds(send.get());
        const auto circle = send->resendButton()->clip()->getBounds(send.get());
        EXPECT_FALSE(box.intersects(circle))
            << "message " << box.x << "," << box.y << " " << box.width << "x" << box.height;
        EXPECT_FALSE(box.intersects(send->okButton()->clip()->getBounds(send.get())));
        // Wrapped whole inside its box: nothing is cut off at its edges.
        EXPECT_GT(field.numLines(), 0);
        // bottomScrollV is the last line visible in the box. With four lines and room for three it
        // would be 3 against 4, and the check would fail.
        EXPECT_EQ(field.bottomScrollV(), field.numLines());
        EXPECT_LE(field.textWidth(), field.boxWidth());
        EXPECT_LE(field.textHeight(), field.boxHeight());
        const auto panel = send->clip()->getBounds(send.get());
        // Two opposite corners inside the panel's rectangle put the whole box inside it.
        EXPECT_TRUE(panel.contains(box.x, box.y) && panel.contains(box.x + box.width, box.y + box.height));
    }
    PopupManager::hidePopup();
}

TEST_F(PopupTest, TheDaysEndPopupIsLeftOutOfTestBuilds) {
    PopupManager::showExpireTodaySession(text("expiretodaysession"));
    ASSERT_TRUE(PopupManager::isShow());
    auto popup = PopupManager::currentPopup();
    EXPECT_EQ(popup->messageField()->text(), text("expiretodaysession"));
    for (auto* b : {popup->closeButton(), popup->okButton(), popup->sendButton()}) EXPECT_FALSE(shown(b));
    // Hidden before the second half, or isShow would still report this popup and the check below
    // would say nothing about the flag.
    PopupManager::hidePopup();

    // The same call is repeated with this flag changed, so the flag accounts for the missing
    // popup.
    Platform::test = true;
    PopupManager::showExpireTodaySession(text("expiretodaysession"));
    EXPECT_FALSE(PopupManager::isShow());
    EXPECT_EQ(PopupManager::currentPopup(), nullptr);
}

TEST_F(PopupTest, ThePauseMenuResumes) {
    auto handler = std::make_shared<tp::testing::RecordingHandler>();
    Platform::addHandler(handler);
    Platform::showMenu();
    auto menu = std::dynamic_pointer_cast<platform::MenuPopup>(PopupManager::currentPopup());
    ASSERT_TRUE(menu);
    EXPECT_EQ(handler->calls, std::vector<std::string>{"pause"});
    // Opening the menu pauses on two sides: the handler is told, and the engine's dispatcher is
    // stopped.
    EXPECT_TRUE(fw::Engine::dispatcher().pause());
    EXPECT_EQ(captionOf(menu->resumeButton()), "Resume");
    EXPECT_EQ(captionOf(menu->quitButton()), "Quit");
    // The menu returns null for these members where other popups return hidden ones, so code that
    // works on any current popup must test for null first.
    EXPECT_EQ(menu->closeButton(), nullptr);
    EXPECT_EQ(menu->messageField(), nullptr);
    snapshot("popup-menu");
    tap(*menu->resumeButton()->clip());
    EXPECT_FALSE(fw::Engine::dispatcher().pause());
    EXPECT_FALSE(PopupManager::isShow());
    // Resuming undoes both sides of the pause, so the handler hears "unpause" after "pause".
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"pause", "unpause"}));
}

TEST_F(PopupTest, QuitWithoutALogSessionOnlyClosesTheMenu) {
    auto handler = std::make_shared<tp::testing::RecordingHandler>();
    Platform::addHandler(handler);
    // Puts the shell in a running game, so that the checks below can tell closing the menu from
    // leaving the game.
    SceneManager::changeScene(SceneManager::SCENE_GAME);
    Platform::showMenu();
    auto menu = std::dynamic_pointer_cast<platform::MenuPopup>(PopupManager::currentPopup());
    ASSERT_TRUE(menu);
    tap(*menu->quitButton()->clip());
    EXPECT_FALSE(PopupManager::isShow());
    EXPECT_FALSE(fw::Engine::dispatcher().pause());
    EXPECT_FALSE(Platform::gcCycleRunning());
    EXPECT_TRUE(SceneManager::isStartGame());
    // The dispatcher runs again, yet the handler gets no "unpause": this path differs from the
    // resume button.
    EXPECT_EQ(handler->calls, std::vector<std::string>{"pause"});
}

TEST_F(PopupTest, QuitDuringPlayEndsTheLogSessionUploadsItAndReturnsToThePlayerList) {
    tp::testing::LoopbackServer service;
    // Atomic because the server answers requests on its own threads while the test thread reads
    // the count.
    std::atomic<int> uploads{0};
    service.server().Post(".*", [&uploads](const httplib::Request& req, httplib::Response& res) {
        // Counts just the posts that carry the session's code. Other posts get the same answer but
        // are not taken for the log upload.
        if (req.body.find("ABCD1234") != std::string::npos) ++uploads;
        res.set_header("Connection", "close");  // so that the server stops at once afterwards
        // The success value in this reply lets the uploaded session leave the stored list, which
        // is checked at the end.
        res.set_content("<response><data><success>1</success></data></response>", "text/xml");
    });
    rt::Settings s = rt::Settings::current();
    // Changes the address alone in a copy of the current settings, and does so before the session
    // starts, so the upload goes to the local server.
    s.serviceUrl = service.url();
    rt::Settings::setCurrent(s);
    std::vector<std::string> trace;
    rt::Trace::Sink sink([&trace](const std::string& l) { trace.push_back(l); });
    rt::Trace::addSink(sink);

    SceneManager::changeScene(SceneManager::SCENE_GAME);
    auto& trainingLog = *Platform::dataManager;
    trainingLog.startSession("ABCD1234");
    // A level played to its end, then the next one under way when the menu is opened.
    for (bool finished : {true, false}) {
        for (const char* ear : {"L", "R"}) {
            trainingLog.startGame("towerPals", ear);
            trainingLog.present(ear, "cat", 1);
            trainingLog.respond(ear, "cat", true);
            // The second pass skips the stop, so one game for each ear is still open when the
            // player quits.
            if (finished) trainingLog.stopGame(ear);
        }
    }
    Platform::showMenu();
    auto menu = std::dynamic_pointer_cast<platform::MenuPopup>(PopupManager::currentPopup());
    ASSERT_TRUE(menu);
    tap(*menu->quitButton()->clip());
    EXPECT_FALSE(fw::Engine::dispatcher().pause());
    EXPECT_EQ(trainingLog.session(), nullptr);
    // Left and right were cancelled; the both-ears and mixed attempts failed.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), Platform::LOG_CANCEL_FAILED), 2);
    // The loading notice while the log goes up, then the memory cycle, then the player list.
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::LoadingPopup>(PopupManager::currentPopup()));
    // The step limit turns a lost reply into a failed check instead of an endless loop. The pause
    // of 1 ms gives the server's threads time to answer, and is left out while the memory cycle
    // runs because that advances with the steps.
    for (int i = 0; i < 2000 && currentSceneName() != "userList"; ++i) {
        app->step();
        if (!Platform::gcCycleRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The sink writes into the local trace vector, so it has to be removed before that vector goes
    // out of scope.
    rt::Trace::removeSink(sink);
    EXPECT_EQ(currentSceneName(), "userList");
    // At least one, not exactly one, so that a repeated post of the log does not fail the test.
    EXPECT_GE(uploads.load(), 1);
    EXPECT_TRUE(trainingLog.sessions().empty());  // accepted by the service
    EXPECT_FALSE(PopupManager::isShow());
    EXPECT_FALSE(SceneManager::isStartGame());
    EXPECT_FALSE(SceneManager::brigo()->half());
}
