/*
 * Passes the game's calls on to the shell's managers and keeps the little state that belongs to no
 * single one of them. init must come first: it sets up the store, the engine and the screens, and
 * hooks the application's foreground events, which pause and resume the training log. The memory
 * cycle runs over several frames, from startGCCycle through the frame event to the timer event,
 * with two flags telling which step is pending. The destructor of State takes back the listeners,
 * the timer and the stage objects that these paths leave behind.
 */
#include "platform/Platform.h"

#include <algorithm>
#include <exception>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/core/Engine.h"
#include "platform/analytics/DataManager.h"
#include "platform/brigo/Brigo.h"
#include "platform/data/LevelDataManager.h"
#include "platform/data/UserManager.h"
#include "platform/database/DataBaseManager.h"
#include "platform/popup/LoadingPopup.h"
#include "platform/popup/MedalPopup.h"
#include "platform/popup/MenuPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/popup/StoreNotices.h"
#include "platform/scenes/KeyActions.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/StageScreens.h"
#include "platform/server/ServerConnection.h"
#include "platform/server/ServerHelper.h"
#include "platform/server/ServerResponse.h"
#include "platform/session/SessionManager.h"
#include "platform/session/ShellScreens.h"
#include "platform/ui/Notice.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/app/Application.h"
#include "runtime/core/Trace.h"
#include "runtime/text/TextFormat.h"

namespace platform {

namespace {

using Listener = rt::EventDispatcher::Listener;

// These accessors each keep one static object, so that adding and removing hand over the very same
// listener or callback.
const Listener& deactivateListener() {
    static const Listener l(&Platform::onDeactivateEvent);
    return l;
}
const Listener& activateListener() {
    static const Listener l(&Platform::onActivateEvent);
    return l;
}
const Listener& gcFrameListener() {
    static const Listener l(&Platform::onGCFrameEvent);
    return l;
}
const fw::ArgsCallback& gcTimerCallback() {
    static const fw::ArgsCallback c(&Platform::onGCTimerEvent);
    return c;
}

}  // namespace

void Platform::init(const rt::StagePtr& stage, std::string_view gameCodeText, std::int32_t orientationValue,
                    bool testBuild) {
    _gameCode = std::string(gameCodeText);
    test = testBuild;
    orientation = orientationValue;
    _stage = stage;

    StoreNotices::connect();
    DataBaseManager::init(_gameCode);
    fw::Engine::init(stage);

    // Comparing with _app keeps a second init in the same context from adding the listeners twice.
    // The stored pointer also tells the destructor of State where to remove them.
    if (auto* app = rt::Application::current(); app && app != _app) {
        app->addEventListener(rt::Event::DEACTIVATE, deactivateListener());
        app->addEventListener(rt::Event::ACTIVATE, activateListener());
        _app = app;
    }

    dataManager = std::make_shared<DataManager>();

    ShellScreens::install(std::make_shared<StageScreens>());
    SceneManager::init(stage);
    StoreNotices::ready();
    KeyActions::listen(stage);
    // Without a sound device the child would hear nothing and not know why.
    if (auto* app = rt::Application::current(); app && app->noSoundDevice() && stage) {
        rt::Trace::write("Platform::init: no sound device; the notice says so");
        Notice::show(stage, LevelDataManager::sharedManager().getString("popup", "nosound"));
    }

    if (test && stage) {
        _traceLine->setSize(200, 100);
        _traceLine->setY(200);
        rt::TextFormat white;
        white.color = 0xFFFFFF;
        _traceLine->setDefaultTextFormat(white);
        _traceLine->setSelectable(false);
        // The line lies over part of the stage and must not take clicks meant for what is beneath
        // it.
        _traceLine->setMouseEnabled(false);
        stage->addChild(_traceLine);
    }
}

// Replaces the previous banner as a whole: the old button is released before its pointer is
// dropped, and without a new button clip the banner has none.
void Platform::addBanner(rt::DisplayObjectPtr bannerClip, rt::MovieClipPtr button, std::string_view link) {
    banner = std::move(bannerClip);
    url = std::string(link);
    if (bannerBtn) bannerBtn->release();
    bannerBtn = nullptr;
    if (button) {
        bannerBtn = std::make_shared<SimpleButton>(std::move(button));
        // The link is read at the moment of the click and not captured, so the button opens
        // whatever url holds by then; an empty one opens nothing.
        bannerBtn->onClick = [] {
            if (!url.ref().empty()) rt::Application::openUrl(url.ref());
        };
    }
}

void Platform::addHandler(std::shared_ptr<PlatformHandler> gameHandler) { handler = std::move(gameHandler); }

std::int32_t Platform::getLevel() {
    const auto& user = UserManager::instance().currentUser;
    return user ? user->level() + 1 : -1;
}

// Builds a new object from the stored result, so a caller keeps its own answer when ServerHelper
// later replaces resultData.
std::shared_ptr<ServerResponse> Platform::getCurrentState() {
    const auto& result = ServerHelper::instance().resultData;
    return result ? std::make_shared<ServerResponse>(*result) : nullptr;
}

void Platform::sendData(std::int32_t level, double score, const std::vector<std::string>* achievements,
                        std::string_view data, bool finish) {
    const auto& user = UserManager::instance().currentUser;
    // Without a game code or a current player the call is dropped before the trace line, so
    // nothing in the log shows it.
    if (_gameCode.ref().empty() || !user) return;
    std::string line = "Platform::sendData level " + std::to_string(level) + " score " + rt::Value(score).toText() +
                       " data \"" + std::string(data) + "\" finish " + (finish ? "true" : "false");
    if (achievements) {
        line += " achievements";
        for (const auto& a : *achievements) line += " " + a;
    }
    rt::Trace::write(line);
    // A null achievements pointer is passed on as "no list", which stays distinct from a list that
    // is empty. The list is copied, so the caller's vector need not outlive the call.
    ServerHelper::instance().sendData(
        user->code(), level, score,
        achievements ? std::optional<std::vector<std::string>>(*achievements) : std::nullopt, std::string(data),
        finish ? "COMPLETE" : "");
}

void Platform::endOfGame() {
    rt::Trace::write("Platform::endOfGame");
    auto popup = std::make_shared<MedalPopup>(true);
    popup->setMessage(LevelDataManager::sharedManager().getString("popup", "congratulations"));
    PopupManager::showPopup(popup);
    SceneManager::changeScene(SceneManager::SCENE_USER_LIST);
}

void Platform::showMenu() {
    // The game's handler is told while the engine still runs; only then is the engine paused.
    if (handler) handler->pause();
    fw::Engine::setPause(true);
    PopupManager::showPopup(std::make_shared<MenuPopup>());
}

// Collects memory behind the loading popup and then calls callback. An undisturbed cycle collects
// four times: once here, once on each of two frames, and once when the timer fires. Starting again
// during a cycle overwrites memoryCallBack, so the earlier callback is never called.
void Platform::startGCCycle(const rt::Function<void()>& callback) {
    auto popup = std::make_shared<LoadingPopup>();
    popup->setMessage(LevelDataManager::sharedManager().getString("popup", "loading"));
    PopupManager::showPopup(popup);
    memoryCallBack = callback;
    gcCount = 0;
    rt::Application::collectMemory();
    // A cycle already under way starts over.
    stopGCFrames();
    // A timer left over from the earlier cycle would hide the new popup and call the new callback
    // before the new cycle's frames had run.
    if (_gcWaiting) {
        fw::Engine::removeTimerCallback(gcTimerCallback());
        _gcWaiting = false;
    }
    if (_stage) {
        _stage->addEventListener(rt::Event::ENTER_FRAME, gcFrameListener());
        _gcListening = true;
    }
}

void Platform::onGCFrameEvent(rt::Event&) {
    rt::Application::collectMemory();
    ++gcCount;
    // The first frame brings gcCount to 1 and the listener stays; the second brings it to 2, which
    // ends the frame step and starts the timer. Removing the listener here keeps a third frame
    // from adding another timer.
    if (gcCount > 1) {
        stopGCFrames();
        fw::Engine::addTimerCallback(1, 1, gcTimerCallback());
        _gcWaiting = true;
    }
}

void Platform::onGCTimerEvent(const rt::Value&) {
    fw::Engine::removeTimerCallback(gcTimerCallback());
    _gcWaiting = false;
    rt::Application::collectMemory();
    rt::Trace::write("GC");
    // The popup goes before the callback runs, so that a popup shown by the callback is not the
    // one hidden.
    PopupManager::hidePopup();
    // The callback is moved to a local and the field cleared before the call. The callback may
    // start a new cycle, and clearing afterwards would wipe out the function that cycle has just
    // stored.
    const rt::Function<void()> callback = memoryCallBack;
    memoryCallBack = nullptr;
    callback();
}

// May be called at any stage of the cycle, since the flag lets it do nothing when no frame
// listener is set. The timer step has its own flag and is not touched here.
void Platform::stopGCFrames() {
    if (_gcListening && _stage) _stage->removeEventListener(rt::Event::ENTER_FRAME, gcFrameListener());
    _gcListening = false;
}

// Turns the layer's position into content units: an x of 150 at a scale of 1.5 gives 100. Without
// a layer, or with a scale of 0, the result is 0 and no division takes place.
double Platform::getContentXFromScreen() {
    const auto& layer = SceneManager::contentLayer();
    return layer && displayScale != 0 ? layer->x() / displayScale : 0;
}

double Platform::getContentYFromScreen() {
    const auto& layer = SceneManager::contentLayer();
    return layer && displayScale != 0 ? layer->y() / displayScale : 0;
}

void Platform::screenTrace(std::string_view text) {
    if (!test) return;
    _traceLine->appendText("\n" + std::string(text));
    _traceLine->setScrollV(std::max(1, _traceLine->numLines() - 5));
}

// --- the guide character ---

void Platform::brigoTalk(const rt::Sound& sound, bool skip, const rt::Function<void()>& callBack, std::int32_t feeling,
                         bool hideAfter) {
    // talk takes feeling before skip, unlike this method; bool and integer convert into each other
    // silently, so a swapped pair would still compile. Without a guide callBack is not called, so
    // a caller that waits for it should ask hasBrigo first.
    if (const auto& b = SceneManager::brigo()) b->talk(sound, feeling, skip, callBack, hideAfter);
}

void Platform::cancelBrigo() {
    if (const auto& b = SceneManager::brigo()) b->calcel();
}

void Platform::leftFrameBrigo() {
    if (const auto& b = SceneManager::brigo()) {
        b->setHalf(true);
        b->setLeft();
    }
}

void Platform::centerFrameBrigo() {
    if (const auto& b = SceneManager::brigo()) {
        b->setHalf(true);
        b->setCenter();
    }
}

void Platform::nonFrameBrigo() {
    if (const auto& b = SceneManager::brigo()) {
        b->setHalf(false);
        b->setCenter();
    }
}

void Platform::brigoTalkHidden(const rt::Sound& sound, const rt::Function<void()>& callBack) {
    if (const auto& b = SceneManager::brigo()) b->talkHidden(sound, callBack);
}

void Platform::cancelBrigoSound() {
    if (const auto& b = SceneManager::brigo()) b->cancelSound();
}

bool Platform::hasBrigo() { return SceneManager::brigo() != nullptr; }

bool Platform::brigoBusy() {
    const auto& b = SceneManager::brigo();
    return b && b->busy();
}

// --- the player, the day, the store and the strings ---

std::shared_ptr<UserData> Platform::currentUser() { return UserManager::instance().currentUser; }

double Platform::sessionElapsed() {
    const auto& user = UserManager::instance().currentUser;
    return user ? SessionManager::instance().getSessionElapsed(user) : 0;
}

bool Platform::isPlaySessionValid() {
    // The player may be null here; what that means for the day's play is left to SessionManager.
    return SessionManager::instance().isPlaySessionValid(UserManager::instance().currentUser);
}

rt::Value Platform::loadData(const std::string& category, const std::string& key, const rt::Value& defaultValue) {
    return DataBaseManager::load(category, key, defaultValue);
}

void Platform::saveData(const std::string& category, const std::string& key, const rt::Value& value) {
    DataBaseManager::save(category, key, value);
}

void Platform::flushData() { DataBaseManager::flush(); }

std::string Platform::getString(std::string_view section, std::string_view id) {
    return LevelDataManager::sharedManager().getString(section, id);
}

void Platform::showExpireTodaySession(std::string_view message) { PopupManager::showExpireTodaySession(message); }

void Platform::hidePopup() { PopupManager::hidePopup(); }

void Platform::showUserList() { SceneManager::changeScene(SceneManager::SCENE_USER_LIST); }

void Platform::apiCheck() { ServerConnection::create()->apiCheck(); }

// --- foreground and background ---

void Platform::onDeactivateEvent(rt::Event&) {
    rt::Trace::write("Deactivate");
    pauseLogGames(true);
}

void Platform::onActivateEvent(rt::Event&) {
    rt::Trace::write("Activate");
    pauseLogGames(false);
}

void Platform::forEachLogEar(const rt::Function<void(const char*)>& op, std::string_view failMessage) {
    // A null marks a row with a single ear and is skipped in the inner loop.
    static constexpr const char* ATTEMPTS[3][2] = {{"L", "R"}, {"B", nullptr}, {"M", nullptr}};
    for (const auto& attempt : ATTEMPTS) {
        // The try sits inside the outer loop so that a throw in one attempt still lets the later
        // ones run. Only std::exception is caught; anything else leaves the function.
        try {
            for (const char* ear : attempt)
                if (ear) op(ear);
        } catch (const std::exception&) {
            rt::Trace::write(failMessage);
        }
    }
}

void Platform::pauseLogGames(bool pause) {
    // init adds the foreground listeners before it makes dataManager, so an event can find none.
    if (!dataManager) return;
    // The ears' games are touched only while a game is started, but the session below is paused
    // and resumed on every screen. In both directions the games come before the session.
    if (SceneManager::isStartGame() && dataManager->session()) {
        if (pause)
            forEachLogEar([](const char* ear) { dataManager->pauseGame(ear); }, LOG_CANCEL_FAILED);
        else
            forEachLogEar([](const char* ear) { dataManager->resumeGame(ear); }, LOG_RESUME_FAILED);
    }
    if (dataManager->session()) {
        if (pause)
            dataManager->pauseSession();
        else
            dataManager->resumeSession();
    }
}

// stopGCFrames reads its flags and the stage through the current context, so the context that owns
// this state must still be current here; ShellContext opens a scope before it releases the states.
Platform::State::~State() {
    stopGCFrames();
    if (_gcWaiting) fw::Engine::removeTimerCallback(gcTimerCallback());
    // _app does not own the application, so it is compared with the current one before it is used;
    // an application that is no longer current is left alone.
    if (_app && _app == rt::Application::current()) {
        _app->removeEventListener(rt::Event::DEACTIVATE, deactivateListener());
        _app->removeEventListener(rt::Event::ACTIVATE, activateListener());
    }
    KeyActions::stop();
    Notice::hide();
    _traceLine->removeFromParent();
    if (bannerBtn) bannerBtn->release();
}

}  // namespace platform
