// Whole journeys through the application as a child and a parent make them: start-up, the
// player screens, a sign-in against the real reference service, the headphone check and the
// game frame, driven by pointer and key input, with a snapshot of every screen passed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Main.h"
#include "Preloader.h"
#include "frameworks/core/Engine.h"
#include "platform/Platform.h"
#include "platform/ShellContext.h"
#include "platform/ShellView.h"
#include "platform/brigo/Brigo.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/GameScene.h"
#include "platform/scenes/HeadphoneSetupScene.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/UserListScene.h"
#include "platform/server/ServerConnection.h"
#include "platform/server/ServerHelper.h"
#include "platform/session/ShellScreens.h"
#include "platform/ui/ListMenu.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/app/Application.h"
#include "runtime/app/HeadlessBackend.h"
#include "runtime/assets/Assets.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Random.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/WavWriter.h"
#include "runtime/text/TextField.h"
#include "testing/DataDirScope.h"
#include "testing/ServiceHarness.h"
#include "testing/TempDir.h"
#include "testing/TextContrast.h"

using platform::SceneManager;

namespace {

// Writes down the shell's calls; its game is a green field with a label in the game layer.
class RecordingHandler : public platform::PlatformHandler {
public:
    // The call is noted first and then drawn, so the game-frame snapshots show that the layer
    // really is on the stage. The field has the 1024x768 size that startApp() gives the
    // application.
    void startGame() override {
        calls.push_back("startGame");
        auto field = rt::Sprite::create();
        field->graphics().beginFill(0x9FD36B);
        field->graphics().drawRect(0, 0, 1024, 768);
        field->graphics().endFill();
        auto label = rt::TextField::create();
        label->setSize(900, 60);
        label->setPosition(62, 354);
        rt::TextFormat f;
        f.font = "_CalibriBold";
        f.size = 40;
        f.align = rt::TextFormat::ALIGN_CENTER;
        label->setDefaultTextFormat(f);
        label->setText("the game's layer: startGame received");
        field->addChild(label);
        // The layer belongs to the shell, so this can only run once the preloader has brought the
        // shell up.
        platform::Platform::gameLayer->addChild(field);
    }
    void endGame() override { calls.push_back("endGame"); }
    // In order of arrival. Tests compare the whole list, so an extra or repeated call fails them
    // too.
    std::vector<std::string> calls;
};

// Each journey runs in one order: startService() and storePlayer() where needed, then startApp(),
// then taps and waits. The first two come before the start because the application takes its
// settings, and its first screen, from what they leave behind.
class ShellJourneyTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Trace::setQuiet(true);
        // The guide's beak and the headphone check's taps are drawn at random.
        rt::Random::global().seed(7);
        // The spoken instructions and taps, short, as the sound pack names them.
        writeSound("SndTapWhichSide", 400, 0.4f);
        writeSound("SndTapTurnHeadphonesAround", 300, 0.6f);
        for (int n = 1; n <= 5; ++n) writeSound("SndTap" + std::to_string(n), 150, 0.3f);
        rt::Settings s = rt::Settings::current();
        s.soundsDir = sounds.path();
        s.headless = true;
        rt::Settings::setCurrent(s);
        rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
        rt::Assets::setSoundsDirectory(sounds.path());
        // A static switch, set again for every test so that none inherits another's value; the
        // service is started in its "old" form to match.
        platform::ServerConnection::usingNewApi = false;
    }
    void TearDown() override {
        // The preloader goes first, then the shell, then the application. The service is stopped
        // only when nothing is left that could call it.
        preloader.reset();
        shell.reset();
        app.reset();
        service.reset();
        rt::Assets::setSoundsDirectory("");
        rt::Assets::clear();
        // startApp() switched to virtual time, which would otherwise stay on for the tests that
        // follow.
        rt::Clock::useReal();
    }

    void writeSound(const std::string& symbol, double ms, float level) {
        // At 44.1 frames a millisecond, 400 ms gives 17640 frames, and twice as many floats for
        // the two channels.
        std::vector<float> frames(static_cast<std::size_t>(ms * 44.1) * 2, level);
        // save() is given frames, not floats, so the size is halved again.
        ASSERT_TRUE(rt::WavWriter::save(sounds.file(symbol + ".wav"), frames.data(), frames.size() / 2));
    }
    // The reference service on a free loopback port with one player made by its command line.
    std::string startService(const std::string& name) {
        const std::string db = serviceDir.file("service.sqlite");
        // A code of our own: the screens that show it are pictured.
        const std::string code = "PLAY2345";
        // The inner call makes the player and returns what identifies it; the outer one then
        // replaces its code. Both are done before the service opens the database.
        tp::testing::setPlayerCode(db, tp::testing::addPlayer(db, name, "2019-05-02", 2), code);
        service = std::make_unique<tp::testing::ServiceProcess>(db, "old");
        rt::Settings s = rt::Settings::current();
        // The port is known only once the service is running, and the address must be in the
        // settings before startApp() copies them.
        s.serviceUrl = "http://127.0.0.1:" + std::to_string(service->port());
        rt::Settings::setCurrent(s);
        return code;
    }
    // A player an earlier run signed in and remembered.
    static void storePlayer(const std::string& code, const std::string& name) {
        // Leaves a database behind as a finished earlier run would. Call it before startApp(),
        // which opens the database itself.
        platform::DataBaseManager::init("towerPals");
        auto u = std::make_shared<platform::UserData>();
        u->setCode(code);
        u->setName(name);
        // Marks the player as one to be remembered.
        u->setSaveCode(true);
        platform::UserManager::instance().addUser(u);
        // Closing the database and letting the manager go leaves nothing in memory, so the
        // application has to read the player back from the database.
        platform::DataBaseManager::close();
        platform::UserManager::releaseInstance();
    }
    // The application as the executable starts it: the preloader, then the shell and Main.
    void startApp(const std::string& prefix, std::map<std::string, std::string> parameters = {}) {
        // Virtual time is switched on before the application exists, so it runs on that clock from
        // its first frame.
        rt::Clock::useVirtual(1000);
        rt::Settings s = rt::Settings::current();
        // Only the copy handed to this application carries the parameters; the current settings
        // are not changed.
        s.parameters = std::move(parameters);
        app = std::make_unique<rt::Application>(s, std::make_unique<rt::HeadlessBackend>(), 1024, 768);
        app->openAudio();
        preloader = std::make_shared<Preloader>(app->stagePtr());
        app->stage().addChild(preloader);
        // Taken before the first step, so the loading screen is seen as it stands at the very
        // start.
        snapshot(prefix + "-preloader");
        ASSERT_TRUE(until([&] { return preloader->finished(); }));
        handler = std::make_shared<RecordingHandler>();
        // Added once loading is over, which is early enough: startGame comes only after the
        // headphone check.
        platform::Platform::addHandler(handler);
    }
    // Runs frames until `done` holds; exchanges with the service take real time.
    bool until(const std::function<bool()>& done, int maxFrames = 3000) {
        // The condition is tested before each step, so one that already holds costs no frame.
        for (int i = 0; i < maxFrames && !done(); ++i) {
            app->step();
            // Frames pass far faster than a real exchange. With 2 ms for each frame that waits on
            // a request, 3000 frames allow the service at least 6 seconds.
            if (rt::HttpClient::shared().pending() > 0) usleep(2000);
        }
        // Asked once more, so a condition that the last step brings about still counts.
        return done();
    }
    template <class Scene>
    std::shared_ptr<Scene> current() const {
        // Null when another kind of scene is showing, so it serves both to test for a screen and
        // to fetch it.
        return std::dynamic_pointer_cast<Scene>(SceneManager::currentScene());
    }
    void tap(const rt::DisplayObject& obj) {
        // The bounds are read once, before the press, so the release lands on the same point even
        // if the press moves or removes the object.
        const auto b = obj.getBounds(nullptr);
        app->pointerDown(b.x + b.width / 2, b.y + b.height / 2);
        app->pointerUp(b.x + b.width / 2, b.y + b.height / 2);
        app->step();
    }
    // More than a picture: every screen passed is also checked for texts too faint to read, so a
    // change of colours can fail a journey here.
    void snapshot(const std::string& name) {
        const std::string dir = std::string(TP_BINARY_DIR) + "/snapshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(app->saveSnapshot(dir + "/journey-" + name + ".png"));
        // Under a popup the stage is dimmed on purpose: only the popup is there to be read.
        rt::DisplayObject* readFrom =
            platform::PopupManager::isShow() ? platform::SceneManager::popupLayer().get() : nullptr;
        // The checker returns the offending texts as one string, and an empty string means that
        // none was found.
        EXPECT_EQ(tp::testing::unreadableTexts(*app, readFrom), "")
            << "texts below 4.5:1 against their ground on " << name;
    }
    // Waits out the guide's instruction and answers the check, one ear after the other.
    void answerHeadphoneCheck(const std::string& prefix) {
        // Must be called while the headphone check is showing; it ends with the game frame on
        // screen.
        auto scene = current<platform::HeadphoneSetupScene>();
        ASSERT_TRUE(scene);
        // Gives the guide 20 frames to appear before it is looked for and pictured.
        for (int i = 0; i < 20; ++i) app->step();
        EXPECT_TRUE(SceneManager::brigo()->visible()) << "the guide speaks first";
        snapshot(prefix + "-headphones");
        // Waits until the scene says it is listening, so that the first tap is taken as an answer.
        ASSERT_TRUE(until([&] { return scene->listening(); }));
        for (int i = 0; i < 2; ++i) {
            // The side is drawn at random and is asked for again on each round, since the second
            // ear depends on what the first tap led to.
            const bool left = scene->expectingLeft();
            tap(*scene->clip()->getChildByName(left ? "clip_earLeft" : "clip_earRight"));
        }
        // No waiting here: the second right answer must open the game within the frame of its own
        // tap.
        ASSERT_TRUE(current<platform::GameScene>());
        app->step();
        snapshot(prefix + "-game-frame");
    }

    // The shell's run, let go before the application and the folders.
    std::unique_ptr<platform::ShellContext> shell = std::make_unique<platform::ShellContext>();
    tp::testing::DataDirScope dataDir;
    tp::testing::TempDir sounds;
    // Kept apart from the sounds, and declared before the service so that it outlives the process
    // using it.
    tp::testing::TempDir serviceDir;
    std::unique_ptr<tp::testing::ServiceProcess> service;
    std::unique_ptr<rt::Application> app;
    std::shared_ptr<Preloader> preloader;
    std::shared_ptr<RecordingHandler> handler;
};

}  // namespace

TEST_F(ShellJourneyTest, NewPlayerTypesTheCodeSignsInChecksTheHeadphonesAndPlays) {
    const std::string code = startService("Mia Example");
    startApp("a");
    auto activate = current<platform::ActivateScene>();
    ASSERT_TRUE(activate) << "no stored player: the add-player screen comes first";
    // Hidden with no player stored; the start-parameter test, which has one, expects the same
    // button to show.
    EXPECT_FALSE(activate->closeButton()->visible());
    snapshot("a-add-player");

    tap(*activate->codeField());
    EXPECT_EQ(app->stage().focus(), activate->codeField().get());
    EXPECT_EQ(activate->code(), "") << "the hint has gone";
    // One character at a time, as a keyboard delivers them.
    for (char c : code) app->textInput(std::string(1, c));
    app->keyDown(0, 13);
    app->keyUp(0, 13);
    // The key press after the last character must not have changed the code.
    EXPECT_EQ(activate->code(), code);
    app->step();
    snapshot("a-code-typed");

    tap(*activate->clip()->getChildByName("clip_play"));
    // The loading popup while the service answers, unless a quick service has answered within
    // the tap's own frame.
    EXPECT_TRUE(platform::PopupManager::isShow() || current<platform::HeadphoneSetupScene>())
        << "the loading popup while the service answers";
    snapshot("a-signing-in");
    ASSERT_TRUE(until([&] { return current<platform::HeadphoneSetupScene>() != nullptr; }))
        << (platform::PopupManager::isShow() ? "a popup stayed up" : "");
    const auto& users = platform::UserManager::instance();
    // Fatal, because the next line reads the front of the list.
    ASSERT_EQ(users.list().size(), 1u);
    // The current user is the very object in the list, not a second one with the same code.
    EXPECT_EQ(users.currentUser, users.list().front());
    EXPECT_EQ(users.currentUser->code(), code);
    // Only the code was typed, so the name can only have come from the service.
    EXPECT_EQ(users.currentUser->name(), "Mia Example");
    EXPECT_TRUE(users.currentUser->saveCode());

    answerHeadphoneCheck("a");
    EXPECT_EQ(handler->calls, std::vector<std::string>{"startGame"});
    EXPECT_EQ(platform::DataBaseManager::userCode(), code);
}

TEST_F(ShellJourneyTest, StoredPlayerIsTappedInTheListAndPlays) {
    const std::string code = startService("Lou Example");
    // Stored under the short name while the service knows the full one, so the check after the
    // sign-in can tell which of them was kept.
    storePlayer(code, "Lou");
    startApp("b");
    auto list = current<platform::UserListScene>();
    ASSERT_TRUE(list) << "a stored player: the list comes first";
    app->step();
    snapshot("b-player-list");

    using M = platform::ListMenu;
    // The middle of the first row, worked out from the menu's own measures, so the tap follows the
    // list if its layout changes.
    app->pointerDown(M::LIST_LEFT + M::LIST_WIDTH / 2, M::LIST_TOP + M::ROW_HEIGHT / 2);
    app->pointerUp(M::LIST_LEFT + M::LIST_WIDTH / 2, M::LIST_TOP + M::ROW_HEIGHT / 2);
    ASSERT_TRUE(until([&] { return current<platform::HeadphoneSetupScene>() != nullptr; }));
    EXPECT_EQ(platform::UserManager::instance().currentUser->name(), "Lou Example") << "the service's name is kept";

    answerHeadphoneCheck("b");
    EXPECT_EQ(handler->calls, std::vector<std::string>{"startGame"});
}

TEST_F(ShellJourneyTest, ACodeStartParameterOpensTheAddPlayerScreenFilledIn) {
    // No service is started in this test: filling in the screen must not depend on one.
    storePlayer("KEEP5678", "Noa");
    startApp("c", {{"code", "XXXXXXXX"}});
    auto activate = current<platform::ActivateScene>();
    ASSERT_TRUE(activate) << "the parameter wins over the stored player";
    EXPECT_EQ(activate->code(), "XXXXXXXX");
    // With a player stored the screen can be closed.
    EXPECT_TRUE(activate->closeButton()->visible());
    app->step();
    snapshot("c-add-player-with-code");
}

TEST_F(ShellJourneyTest, ARefusedCodeShowsTheServicesMessageAndTheScreenStaysUsable) {
    const std::string code = startService("Ada Example");
    startApp("d");
    auto activate = current<platform::ActivateScene>();
    ASSERT_TRUE(activate);
    tap(*activate->codeField());
    // Matches no player in the database, where the only code is the one set by startService().
    app->textInput("zz zz 99");
    tap(*activate->clip()->getChildByName("clip_play"));
    // A popup alone proves nothing, since the loading message is one too. The answer is in when no
    // request is pending and the popup offers its button.
    ASSERT_TRUE(until([&] {
        return rt::HttpClient::shared().pending() == 0 && platform::PopupManager::isShow() &&
               platform::PopupManager::currentPopup()->okButton()->visible();
    }));
    const std::string message = platform::PopupManager::currentPopup()->messageField()->text();
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, "Loading. Please be patient.");
    app->step();
    snapshot("d-refused");
    // The same scene object, not a new one of the same kind, so the screen was never left.
    EXPECT_EQ(current<platform::ActivateScene>(), activate);
    // A refused code must not leave a player behind, neither in the list nor as a later choice.
    EXPECT_TRUE(platform::UserManager::instance().list().empty());

    tap(*platform::PopupManager::currentPopup()->okButton()->clip());
    EXPECT_FALSE(platform::PopupManager::isShow());
    // The refused text is still in the field and would otherwise stand in front of the right code.
    activate->codeField()->setText("");
    tap(*activate->codeField());
    app->textInput(code);
    tap(*activate->clip()->getChildByName("clip_play"));
    ASSERT_TRUE(until([&] { return current<platform::HeadphoneSetupScene>() != nullptr; }));
    // Just one player after two attempts: the refusal added nothing.
    EXPECT_EQ(platform::UserManager::instance().list().size(), 1u);
}

TEST_F(ShellJourneyTest, TheShellsViewShowsEachScreenAndPlacesEachTapWhereItLands) {
    using platform::ShellView;
    using Screen = ShellView::Screen;
    // Taps the middle of a rectangle the view reports. If the view placed a button wrongly, the
    // tap would miss it and the later checks would fail.
    const auto tapAt = [&](const rt::Rectangle& at) {
        app->pointerDown(at.x + at.width / 2, at.y + at.height / 2);
        app->pointerUp(at.x + at.width / 2, at.y + at.height / 2);
        app->step();
    };
    const std::string code = startService("Kim Example");
    startApp("e");
    ASSERT_EQ(ShellView::screen(), Screen::SignIn);
    EXPECT_FALSE(ShellView::codeEntered()) << "the hint is no code";
    // No ear is reported outside the headphone check, and no popup text while none is up.
    EXPECT_FALSE(ShellView::earHeard());
    EXPECT_FALSE(ShellView::popupShown());
    EXPECT_EQ(ShellView::popupMessage(), "");
    auto activate = current<platform::ActivateScene>();
    ASSERT_TRUE(activate);

    // A refused code: its popup's text and button, and one more refusal counted.
    const std::int32_t refused = ShellView::signInsRefused();
    // The count of refusals was read just before and is compared by its growth, so the test does
    // not need it to start from zero.
    tap(*activate->codeField());
    app->textInput("ZZZZ9999");
    EXPECT_TRUE(ShellView::codeEntered());
    // Fatal, because the rectangle is optional and is read on the next line.
    ASSERT_TRUE(ShellView::playButton());
    tapAt(*ShellView::playButton());
    // Waits for the button as well as the count, since both are needed below.
    ASSERT_TRUE(until([&] { return ShellView::signInsRefused() > refused && ShellView::popupButton(); }));
    EXPECT_EQ(ShellView::signInsRefused(), refused + 1);
    EXPECT_TRUE(ShellView::popupShown());
    EXPECT_EQ(ShellView::popupMessage(), platform::PopupManager::currentPopup()->messageField()->text());
    EXPECT_FALSE(ShellView::dayEndShown()) << "a refusal is no day's end";
    // The button's place can be reported before the button shows, so its visibility is waited for
    // before the tap.
    ASSERT_TRUE(until([&] { return platform::PopupManager::currentPopup()->okButton()->visible(); }));
    tapAt(*ShellView::popupButton());
    EXPECT_FALSE(ShellView::popupShown()) << "the tap reached the popup's button";

    activate->codeField()->setText("");
    tap(*activate->codeField());
    app->textInput(code);
    tapAt(*ShellView::playButton());
    ASSERT_TRUE(until([&] { return ShellView::screen() == Screen::HeadphoneCheck; }));
    for (int ear = 0; ear < 2; ++ear) {
        // The view names an ear only while one is sounding, so each round waits for the next sound
        // before it taps.
        ASSERT_TRUE(until([&] { return ShellView::earHeard().has_value(); })) << "ear " << ear;
        tapAt(*ShellView::earHeard());
    }
    // Reached only through two right answers; the test never asks the scene itself which side is
    // due.
    EXPECT_EQ(ShellView::screen(), Screen::Game) << "both taps were on the ear that was sounding";
    EXPECT_EQ(handler->calls, std::vector<std::string>{"startGame"});
}

// Guards the measure that every journey snapshot leans on. The order of the two colours does not
// matter to the ratio.
TEST(TextContrast, TheCheckerMeasuresKnownPairs) {
    struct Case {
        std::uint32_t a, b;
        double ratio;
    };
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: white on black gives
    // 1.05 / 0.05 = 21, and equal colours give 1. Mid-grey on white, at 4.48, falls just below the
    // 4.5 that the snapshots ask for.
    for (const Case& c :
         {Case{0xFFFFFF, 0x000000, 21}, Case{0x000000, 0x000000, 1}, Case{0x777777, 0xFFFFFF, 4.48},
          Case{0x000000, 0x575757, 2.91}, Case{0xFFFFFF, 0x2E7D32, 5.13}, Case{0xFFFFFF, 0x6CC04A, 2.26}})
        EXPECT_NEAR(tp::testing::contrastRatio(c.a, c.b), c.ratio, 0.01) << std::hex << c.a << " on " << c.b;
}
