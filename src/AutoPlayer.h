#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "runtime/core/Function.h"
#include "runtime/geom/Rectangle.h"

namespace rt {
class Application;
}

// An automatic child for demonstrations and tests: signs in with the code it was started
// with, answers the headphone check, taps the title panel, and in every round taps the
// animals that were presented (a share of them wrong), pops the floating bubbles and goes
// on until the day's play ends. It sees only what the shell's and the level's views show
// and acts only through pointer input on the places they give.
class AutoPlayer {
public:
    // `accuracy`: the chance that a pick is one of the presented animals.
    // `snapshots`: a folder that gets pictures of a round in play, the level-over panel and
    // the end-of-day popup, the first time each is seen.
    AutoPlayer(rt::Application& app, double accuracy, std::uint64_t seed, const std::string& snapshots = "");

    // After every frame: looks at the screen and acts.
    void afterFrame();
    bool finished() const { return _finished; }
    // Nothing moved on for ten minutes of play: the run gave up.
    bool stuck() const { return _stuck; }
    // The run could not play: no code to sign in with, or the service refused it.
    bool signInFailed() const { return !_signInFailure.empty(); }
    // Why the sign-in failed, for the line before the summary; empty when it did not.
    const std::string& signInFailure() const { return _signInFailure; }
    // The closing line: levels, rounds, correct/presented per ear, whether the log reached
    // the service.
    std::string summary() const;
    // What the player sees of the level: popups, the round, the cage and the bubbles.
    std::string describe() const;

    std::int32_t levels() const { return _levels; }
    std::int32_t rounds() const { return _rounds; }

private:
    // At the middle of the place.
    void tap(const rt::Rectangle& at);
    bool act();
    bool actInGame();
    bool pick();
    void finish();
    // Stops the run before any play, saying why.
    void giveUp(const std::string& why);
    void snapshots();
    void snapshot(bool& taken, const char* name);

    rt::Application& _app;
    double _accuracy;
    std::mt19937_64 _random;
    std::int64_t _nextActionMs = 0;
    std::int64_t _lastPlayTap = -100000;
    std::optional<std::chrono::steady_clock::time_point> _lastPlayTapWall;
    // Sign-ins refused when the run began (earlier ones in the same process are not its own).
    std::int32_t _refusedAtStart = 0;
    std::int64_t _emptyCodeSince = -1;
    std::string _signInFailure;
    // Refusals of the code after which the run stops.
    static constexpr std::int32_t SIGN_IN_TRIES = 3;
    bool _sawGame = false;
    bool _finished = false;
    bool _uploadsOk = false;
    bool _stuck = false;
    std::int64_t _lastProgressMs = -1;
    std::int32_t _progressMark = -1;
    bool _popupShowing = false;
    static constexpr std::int64_t STUCK_MS = 600'000;
    static constexpr std::chrono::seconds STUCK_WALL{30};
    std::chrono::steady_clock::time_point _lastProgressWall;
    // When the run began to finish (the day over, or stuck): set once.
    std::optional<std::chrono::steady_clock::time_point> _finishStart;
    std::int32_t _levels = 0, _rounds = 0;
    std::int32_t _leftCorrect = 0, _rightCorrect = 0;  // of _rounds presented to each ear
    rt::Function<void(bool left, bool right)> _roundEnded;
    std::string _snapshots;
    bool _roundShot = false, _levelOverShot = false, _dayEndShot = false;
    std::int64_t _levelOverSince = -1, _dayEndSince = -1;
};
