#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handler/PlatformHandler.h"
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

// The one place where the game and the shell's screens meet: the shell's shared objects and
// the operations the game calls on the shell. Wholly static.
class Platform {
public:
    Platform() = delete;

    static constexpr std::int32_t ORIENTATION_LANDSCAPE = 0;
    static constexpr std::int32_t ORIENTATION_PORTRAIT = 1;

    // Made and stepped every frame by the screen manager; the game runs on the first, the
    // player list's UI toolkit on the second.
    static inline std::shared_ptr<fw::Dispatcher> gameDispatcher;
    static inline std::shared_ptr<fw::Dispatcher> uiDispatcher;
    // The training-log manager, made by init.
    static inline std::shared_ptr<DataManager> dataManager;
    // The home banner shown by the player-list and add-player screens.
    static inline rt::DisplayObjectPtr banner;
    // Written by the screen manager on every layout: the scale of the design area, and the
    // whole window in design units.
    static inline double displayScale = 1;
    static inline double displayWidth = 1024;
    static inline double displayHeight = 768;
    // Where the game draws; the game-frame screen hosts it.
    static inline rt::SpritePtr gameLayer = std::make_shared<rt::Sprite>();
    // Test build: the on-screen trace line and the frame counter.
    static inline bool test = false;
    // The day's play has ended; a finished progress upload then starts no next level.
    static inline bool sessionHasFinished = false;
    static inline std::int32_t orientation = ORIENTATION_LANDSCAPE;
    // What the banner button opens.
    static inline std::string url;
    static inline std::shared_ptr<PlatformHandler> handler;

    // --- set-up ---
    static void init(const rt::StagePtr& stage, std::string_view gameCode, std::int32_t orientation = 0,
                     bool testBuild = false);
    // With a button clip, the clip opens `url` in the browser when clicked.
    static void addBanner(rt::DisplayObjectPtr banner, rt::MovieClipPtr button = nullptr, std::string_view url = "");
    static void addHandler(std::shared_ptr<PlatformHandler> gameHandler);

    // --- for the game ---
    static const std::string& gameCode() { return _gameCode; }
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

    // What a failed attempt of forEachLogEar writes when pausing or cancelling, and resuming.
    static constexpr const char* LOG_CANCEL_FAILED = "Tried to cancel dataManager games, but no games in progress.";
    static constexpr const char* LOG_RESUME_FAILED = "Tried to resume dataManager games, but no games in progress.";

    // Runs `op` for the training log's ears in three guarded attempts: left then right, both,
    // mixed. An attempt that throws writes `failMessage` to the trace; a failing left ear
    // skips the right one.
    static void forEachLogEar(const rt::Function<void(const char*)>& op, std::string_view failMessage);

    // --- for tests and the shell ---
    static bool gcCycleRunning() { return _gcListening || _gcWaiting; }
    static const rt::TextFieldPtr& traceLine() { return _traceLine; }
    static const std::shared_ptr<SimpleButton>& bannerButton() { return bannerBtn; }
    // Lets go of everything init made, so that a test can start the shell again.
    static void reset();

    // What the runtime calls: the application's foreground changes and the cycle's steps.
    static void onDeactivateEvent(rt::Event& e);
    static void onActivateEvent(rt::Event& e);
    static void onGCFrameEvent(rt::Event& e);
    static void onGCTimerEvent(const rt::Value& args);

private:
    static void pauseLogGames(bool pause);
    static void stopGCFrames();

    static inline std::shared_ptr<SimpleButton> bannerBtn;
    static inline rt::Function<void()> memoryCallBack;
    static inline std::int32_t gcCount = 0;
    static inline std::string _gameCode;
    static inline rt::TextFieldPtr _traceLine = std::make_shared<rt::TextField>();
    static inline rt::StagePtr _stage;
    static inline bool _gcListening = false;
    static inline bool _gcWaiting = false;
    static inline rt::Application* _app = nullptr;  // whose foreground changes are heard
};

}  // namespace platform
