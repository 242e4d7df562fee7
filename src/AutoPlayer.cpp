/*
 * Plays the game unattended by sending pointer taps where the views say their controls are. After
 * each frame afterFrame updates the counts, checks for a standstill and, once the action gap has
 * passed, lets act choose at most one tap for the current screen. Setting _finishStart ends the
 * play: later frames go to finish, which waits for the log's uploads and then sets _finished. Game
 * pace is measured on the virtual clock, while waits on the service also use the wall clock.
 */
#include "AutoPlayer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "game/LevelView.h"
#include "platform/GameServices.h"
#include "platform/ShellView.h"
#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"
#include "runtime/net/HttpClient.h"

namespace {

// A child does not tap faster than this.
constexpr std::int64_t ACTION_GAP_MS = 250;
// How long the log's last upload may take once the day is over (wall clock).
constexpr auto UPLOAD_WAIT = std::chrono::seconds(20);

using game::LevelView;
using platform::ShellView;

}  // namespace

// Refusals counted before this run are kept as a baseline, so act judges just the new ones. The
// round callback scores each ear separately: a round with left right and right wrong adds one to
// _rounds and one to _leftCorrect.
AutoPlayer::AutoPlayer(rt::Application& app, double accuracy, std::uint64_t seed, const std::string& snapshots)
    : _app(app),
      _accuracy(accuracy),
      _random(seed ^ 0x9e3779b97f4a7c15ULL),
      _refusedAtStart(ShellView::signInsRefused()),
      _roundEnded([this](bool left, bool right) {
          ++_rounds;
          _leftCorrect += left ? 1 : 0;
          _rightCorrect += right ? 1 : 0;
      }),
      _snapshots(snapshots) {
    if (!_snapshots.empty()) std::filesystem::create_directories(_snapshots);
}

// Presses and releases at the rectangle's centre, then takes the pointer away so that none is left
// resting there.
void AutoPlayer::tap(const rt::Rectangle& at) {
    const double x = at.x + at.width / 2, y = at.y + at.height / 2;
    _app.pointerDown(x, y);
    _app.pointerUp(x, y);
    _app.pointerGone();
}

void AutoPlayer::afterFrame() {
    // Exchanges with the service take real time; the virtual clock waits for them a little.
    if (rt::HttpClient::shared().pending() > 0) usleep(1000);
    if (_finished) return;
    LevelView::listenForRoundEnds(_roundEnded);
    const bool popup = LevelView::panelShown();
    // Counts the panel's appearance, not the frames it stays up; _popupShowing holds the previous
    // frame's state.
    if (popup && !_popupShowing) ++_levels;  // the level-over panel: one per level
    _popupShowing = popup;

    if (!_snapshots.empty()) snapshots();
    const std::int64_t now = rt::Clock::millisSinceStart();
    // Packs the progress into one number that changes when any part does: 2 levels, 7 rounds and a
    // game seen give 200008.
    const std::int32_t mark = _rounds + _levels * 100000 + (_sawGame ? 1 : 0);
    const auto wall = std::chrono::steady_clock::now();
    if (mark != _progressMark || _lastProgressMs < 0) {
        _progressMark = mark;
        _lastProgressMs = now;
        _lastProgressWall = wall;
    } else if (now - _lastProgressMs > STUCK_MS && wall - _lastProgressWall > STUCK_WALL && !_finishStart) {
        // Both clocks: a dead service lets the virtual one race ahead of any wait for it.
        rt::Trace::write("AutoPlayer: nothing has moved on for ten minutes of play; giving up");
        rt::Trace::write("AutoPlayer: at that moment " + describe());
        _stuck = true;
        _finishStart = std::chrono::steady_clock::now();
    }
    // Checked after the standstill test, so a stuck run starts finishing in this same frame. No
    // more taps are made from here on.
    if (_finishStart) {
        finish();
        return;
    }
    if (now < _nextActionMs) return;
    // The gap starts after a tap; when act finds nothing to do, it is asked again on the next
    // frame.
    if (act()) _nextActionMs = now + ACTION_GAP_MS;
}

// Saves one picture per flag. The flag is set before saving, so later frames do not repeat it.
void AutoPlayer::snapshot(bool& taken, const char* name) {
    if (taken) return;
    taken = true;
    _app.saveSnapshot(_snapshots + "/" + name + ".png");
}

void AutoPlayer::snapshots() {
    const std::int64_t now = rt::Clock::millisSinceStart();
    // Each picture a second after its moment, once the panels have come in.
    auto settled = [now](std::int64_t& since, bool on, std::int64_t wait = 1000) {
        if (!on)
            since = -1;
        else if (since < 0)
            since = now;
        return on && now - since >= wait;
    };
    if (settled(_dayEndSince, ShellView::dayEndShown())) snapshot(_dayEndShot, "autoplay-day-end");
    // Once its tap-to-continue line has come up.
    if (settled(_levelOverSince, LevelView::levelOverShown(), LevelView::levelOverHintMs() + 1000))
        snapshot(_levelOverShot, "autoplay-level-over");
    if (!LevelView::playsRounds() || LevelView::towerHeight() < 3) return;
    if (LevelView::floatingBubbles() >= 2) snapshot(_roundShot, "autoplay-round");
}

bool AutoPlayer::act() {
    using Screen = ShellView::Screen;
    const std::int32_t refused = ShellView::signInsRefused() - _refusedAtStart;
    // Once a game has been seen the sign-in has worked, so refusals no longer end the run.
    if (refused >= SIGN_IN_TRIES && !_sawGame) {
        const std::string said = ShellView::popupMessage();
        giveUp("the service refused the code " + std::to_string(refused) + " times" +
               (said.empty() ? std::string() : " (\"" + said + "\")"));
        return false;
    }
    const Screen screen = ShellView::screen();
    if (ShellView::popupShown()) {
        // The end-of-day and congratulations popups close themselves with the day.
        if (screen == Screen::PlayerList) {
            // The player list after a game means the day is over; before one, it is just waited
            // on.
            if (_sawGame) _finishStart = std::chrono::steady_clock::now();
            return false;
        }
        if (platform::Platform::sessionHasFinished) return false;
        if (auto ok = ShellView::popupButton()) {
            tap(*ok);
            return true;
        }
        return false;
    }
    switch (screen) {
        case Screen::SignIn: {
            const std::int64_t now = rt::Clock::millisSinceStart();
            if (!ShellView::codeEntered()) {
                // The hint or nothing in the field: the run has no code of its own.
                if (_emptyCodeSince < 0) _emptyCodeSince = now;
                if (now - _emptyCodeSince >= 2000) giveUp("no code to sign in with (start with --code=...)");
                return false;
            }
            const auto wall = std::chrono::steady_clock::now();
            // Two presses need both 3 seconds of virtual time and 1 of real time between them,
            // since the virtual clock can run ahead of the service's answer.
            if (now - _lastPlayTap < 3000 || (_lastPlayTapWall && wall - *_lastPlayTapWall < std::chrono::seconds(1)))
                return false;
            if (auto play = ShellView::playButton()) {
                _lastPlayTap = now;
                _lastPlayTapWall = wall;
                tap(*play);
                return true;
            }
            return false;
        }
        case Screen::HeadphoneCheck:
            if (auto ear = ShellView::earHeard()) {
                tap(*ear);
                return true;
            }
            return false;
        case Screen::PlayerList:
            if (_sawGame) _finishStart = std::chrono::steady_clock::now();
            return false;
        // This flag stays set, and it is what turns a later player list into the end of the day.
        case Screen::Game: _sawGame = true; return actInGame();
        case Screen::None: return false;
    }
    return false;
}

bool AutoPlayer::actInGame() {
    if (!LevelView::inLevel()) return false;
    // With snapshots on, the panel is left untapped until its picture is taken, as a tap could
    // close it too early.
    if (auto panel = LevelView::panel(); panel && (_snapshots.empty() || _levelOverShot)) {
        tap(*panel);
        return true;
    }
    if (auto title = LevelView::titlePanel()) {
        tap(*title);
        return true;
    }
    if (!LevelView::hasCage()) return false;
    if (LevelView::introducing()) {
        if (auto next = LevelView::continueButton()) {
            tap(*next);
            return true;
        }
        return false;
    }
    // Picking an icon comes before tapping a bubble, which is tried when no pick could be made.
    if (pick()) return true;
    if (auto bubble = LevelView::bubble()) {
        tap(*bubble);
        return true;
    }
    return false;
}

bool AutoPlayer::pick() {
    if (!LevelView::picking()) return false;
    const std::vector<std::int32_t> presented = LevelView::presented();
    std::vector<LevelView::Icon> right, wrong;
    // An icon is right when its code is among those presented, whichever ear that was.
    for (const auto& icon : LevelView::icons())
        (std::find(presented.begin(), presented.end(), icon.code) != presented.end() ? right : wrong).push_back(icon);
    std::uniform_real_distribution<double> chance(0, 1);
    // With an accuracy of 0.8, a draw of 0.65 picks a right icon and 0.9 a wrong one. If one kind
    // is missing the other is used without a draw; if both are, `from` is the empty right list and
    // nothing is tapped.
    const bool correct = wrong.empty() || (!right.empty() && chance(_random) < _accuracy);
    auto& from = correct ? right : wrong;
    if (from.empty()) return false;
    std::uniform_int_distribution<std::size_t> which(0, from.size() - 1);
    const auto& icon = from[which(_random)];
    // An icon without a spot cannot be tapped; a later call chooses afresh.
    if (!icon.spot) return false;
    tap(*icon.spot);
    return true;
}

// The first reason stands: once finishing has begun, further calls change nothing. A recorded
// reason also makes finish report the uploads as failed.
void AutoPlayer::giveUp(const std::string& why) {
    if (_finishStart) return;
    _signInFailure = why;
    rt::Trace::write("AutoPlayer: " + why + "; giving up");
    _finishStart = std::chrono::steady_clock::now();
}

void AutoPlayer::finish() {
    // The day is over: the log's last uploads go out, then the run ends; a refused or
    // failed upload is tried again meanwhile by the log manager's own retry.
    auto& log = platform::Platform::dataManager;
    const bool inFlight = log && log->uploadsInFlight() > 0;
    const bool waiting = log && (!log->sessions().empty() || log->session());
    // Keeps waiting while uploads are in flight or sessions are still held, up to UPLOAD_WAIT. The
    // short sleep gives them real time instead of spinning through frames.
    if ((inFlight || waiting) && std::chrono::steady_clock::now() - *_finishStart < UPLOAD_WAIT) {
        usleep(2000);
        return;
    }
    // Sessions still held when the wait runs out, a missing log manager or a failed sign-in each
    // count as failure.
    _uploadsOk = log && !waiting && _signInFailure.empty();
    _finished = true;
}

std::string AutoPlayer::describe() const {
    return std::string("popup ") + (ShellView::popupShown() ? "shown" : "none") + ", " + LevelView::describe();
}

// Both ears share the round count as their total, since each round scores both: 8 left and 9 right
// in 10 rounds read left=8/10 right=9/10.
std::string AutoPlayer::summary() const {
    return "autoplay: levels=" + std::to_string(_levels) + " rounds=" + std::to_string(_rounds) +
           " left=" + std::to_string(_leftCorrect) + "/" + std::to_string(_rounds) +
           " right=" + std::to_string(_rightCorrect) + "/" + std::to_string(_rounds) +
           " uploads=" + (_uploadsOk ? "ok" : "failed");
}
