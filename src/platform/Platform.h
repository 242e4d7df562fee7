#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frameworks/core/ContextField.h"
#include "platform/handler/PlatformHandler.h"
#include "platform/session/ShellState.h"
#include "runtime/core/Function.h"
#include "runtime/core/Value.h"
#include "runtime/display/MovieClip.h"
#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "runtime/events/Event.h"
#include "runtime/sound/Sound.h"
#include "runtime/text/TextField.h"

namespace fw {
class Dispatcher;
}
namespace rt {
class Application;
}

namespace platform {

class DataManager;
class ServerResponse;
class SimpleButton;
class UserData;

// The one place where the game and the shell's screens meet: the shell's shared objects and
// the operations the game calls on the shell. Wholly static; what it holds belongs to the
// current context.
class Platform {
public:
    Platform() = delete;

    static constexpr std::int32_t ORIENTATION_LANDSCAPE = 0;
    static constexpr std::int32_t ORIENTATION_PORTRAIT = 1;

    // What the fields below hold, one per context; its end takes the shell's listeners and
    // trace line away.
    struct State {
        State() = default;
        State(const State&) = delete;
        ~State();
        std::shared_ptr<fw::Dispatcher> gameDispatcher;
        std::shared_ptr<fw::Dispatcher> uiDispatcher;
        rt::DisplayObjectPtr banner;
        double displayScale = 1;
        double displayWidth = 1024;
        double displayHeight = 768;
        rt::SpritePtr gameLayer = std::make_shared<rt::Sprite>();
        bool test = false;
        std::int32_t orientation = ORIENTATION_LANDSCAPE;
        std::string url;
        std::shared_ptr<PlatformHandler> handler;

        std::shared_ptr<SimpleButton> bannerBtn;
        rt::Function<void()> memoryCallBack;
        std::int32_t gcCount = 0;
        rt::TextFieldPtr _traceLine = std::make_shared<rt::TextField>();
        rt::StagePtr _stage;
        bool _gcListening = false;
        bool _gcWaiting = false;
        rt::Application* _app = nullptr;  // whose foreground changes are heard
    };
    template <auto M>
    using Field = fw::ContextField<State, M>;

    // Made and stepped every frame by the screen manager; the game runs on the first, the
    // player list's UI toolkit on the second.
    static constexpr Field<&State::gameDispatcher> gameDispatcher{};
    static constexpr Field<&State::uiDispatcher> uiDispatcher{};
    // The training-log manager, made by init.
    static constexpr fw::ContextField<ShellState, &ShellState::dataManager> dataManager{};
    // The home banner shown by the player-list and add-player screens.
    static constexpr Field<&State::banner> banner{};
    // Written by the screen manager on every layout: the scale of the design area, and the
    // whole window in design units.
    static constexpr Field<&State::displayScale> displayScale{};
    static constexpr Field<&State::displayWidth> displayWidth{};
    static constexpr Field<&State::displayHeight> displayHeight{};
    // Where the game draws; the game-frame screen hosts it.
    static constexpr Field<&State::gameLayer> gameLayer{};
    // Test build: the on-screen trace line and the frame counter.
    static constexpr Field<&State::test> test{};
    // The day's play has ended; a finished progress upload then starts no next level.
    static constexpr fw::ContextField<ShellState, &ShellState::sessionHasFinished> sessionHasFinished{};
    static constexpr Field<&State::orientation> orientation{};
    // What the banner button opens.
    static constexpr Field<&State::url> url{};
    static constexpr Field<&State::handler> handler{};

    // --- set-up ---
    static void init(const rt::StagePtr& stage, std::string_view gameCode, std::int32_t orientation = 0,
                     bool testBuild = false);
    // With a button clip, the clip opens `url` in the browser when clicked.
    static void addBanner(rt::DisplayObjectPtr banner, rt::MovieClipPtr button = nullptr, std::string_view url = "");
    static void addHandler(std::shared_ptr<PlatformHandler> gameHandler);

    // --- for the game ---
    static const std::string& gameCode() { return _gameCode.ref(); }
    // -1 without a current player, else the player's stored level + 1.
    static std::int32_t getLevel();
    // The last parsed answer of the sign-in and progress flow; null before any.
    static std::shared_ptr<ServerResponse> getCurrentState();
    static void sendData(std::int32_t level, double score, const std::vector<std::string>* achievements = nullptr,
                         std::string_view data = "", bool finish = false);
    static void endOfGame();
    static void showMenu();
    static void startGCCycle(const rt::Function<void()>& callback);
    // The content layer's position on the screen in content units.
    static double getContentXFromScreen();
    static double getContentYFromScreen();
    // Test builds only: one more line on the on-screen trace, the last five in view.
    static void screenTrace(std::string_view text);

    // --- the guide character; each does nothing while there is none ---
    static void brigoTalk(const rt::Sound& sound, bool skip = true, const rt::Function<void()>& callBack = nullptr,
                          std::int32_t feeling = 0, bool hideAfter = true);
    static void cancelBrigo();
    static void leftFrameBrigo();
    static void centerFrameBrigo();
    static void nonFrameBrigo();
    static void brigoTalkHidden(const rt::Sound& sound, const rt::Function<void()>& callBack = nullptr);
    static void cancelBrigoSound();
    static bool hasBrigo();
    // The guide is speaking or about to.
    static bool brigoBusy();

    // --- the player, the day, the store and the strings, for the game ---
    // Null without a current player.
    static std::shared_ptr<UserData> currentUser();
    // The share of the day's play time the current player has used; 0 without one.
    static double sessionElapsed();
    // The current player may still play today.
    static bool isPlaySessionValid();
    // The local store under the current player's prefix (DataBaseManager's rules).
    static rt::Value loadData(const std::string& category, const std::string& key, const rt::Value& defaultValue);
    static void saveData(const std::string& category, const std::string& key, const rt::Value& value);
    static void flushData();
    // A text of the strings catalogue.
    static std::string getString(std::string_view section, std::string_view id);
    // The day's-end popup (nothing in test builds), hiding the popup on show, and the way
    // back to the player list.
    static void showExpireTodaySession(std::string_view message);
    static void hidePopup();
    static void showUserList();
    // Asks the service which interface it speaks.
    static void apiCheck();

    // What a failed attempt of forEachLogEar writes when pausing or cancelling, and resuming.
    static constexpr const char* LOG_CANCEL_FAILED = "Tried to cancel dataManager games, but no games in progress.";
    static constexpr const char* LOG_RESUME_FAILED = "Tried to resume dataManager games, but no games in progress.";

    // Runs `op` for the training log's ears in three guarded attempts: left then right, both,
    // mixed. An attempt that throws writes `failMessage` to the trace; a failing left ear
    // skips the right one.
    static void forEachLogEar(const rt::Function<void(const char*)>& op, std::string_view failMessage);

    // --- for tests and the shell ---
    static bool gcCycleRunning() { return _gcListening || _gcWaiting; }
    static const rt::TextFieldPtr& traceLine() { return _traceLine.ref(); }
    static const std::shared_ptr<SimpleButton>& bannerButton() { return bannerBtn.ref(); }

    // What the runtime calls: the application's foreground changes and the cycle's steps.
    static void onDeactivateEvent(rt::Event& e);
    static void onActivateEvent(rt::Event& e);
    static void onGCFrameEvent(rt::Event& e);
    static void onGCTimerEvent(const rt::Value& args);

private:
    static void pauseLogGames(bool pause);
    static void stopGCFrames();

    static constexpr Field<&State::bannerBtn> bannerBtn{};
    static constexpr Field<&State::memoryCallBack> memoryCallBack{};
    static constexpr Field<&State::gcCount> gcCount{};
    static constexpr fw::ContextField<ShellState, &ShellState::gameCode> _gameCode{};
    static constexpr Field<&State::_traceLine> _traceLine{};
    static constexpr Field<&State::_stage> _stage{};
    static constexpr Field<&State::_gcListening> _gcListening{};
    static constexpr Field<&State::_gcWaiting> _gcWaiting{};
    static constexpr Field<&State::_app> _app{};
};

}  // namespace platform
