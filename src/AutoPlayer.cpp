#include "AutoPlayer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "game/animals/Animal.h"
#include "game/gameplay/CageManager.h"
#include "game/gameplay/NormalGamePlay.h"
#include "game/gameplay/StackingManager.h"
#include "game/scenes/GamePlayScene.h"
#include "game/scenes/SceneManager.h"
#include "game/sounds/SoundScheduler.h"
#include "game/ui/LevelOverPopup.h"
#include "game/ui/PopupHelper.h"
#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/data/LevelDataManager.h"
#include "platform/popup/DefaultPopup.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/ActivateScene.h"
#include "platform/scenes/GameScene.h"
#include "platform/scenes/HeadphoneSetupScene.h"
#include "platform/scenes/SceneManager.h"
#include "platform/scenes/UserListScene.h"
#include "platform/server/ServerHelper.h"
#include "platform/ui/SimpleButton.h"
#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"
#include "runtime/net/HttpClient.h"
#include "runtime/net/Json.h"
#include "runtime/sound/HeadlessAudio.h"
#include "runtime/sound/Mixer.h"

namespace {

// A child does not tap faster than this.
constexpr std::int64_t ACTION_GAP_MS = 250;
// How long the log's last upload may take once the day is over (wall clock).
constexpr auto UPLOAD_WAIT = std::chrono::seconds(20);

template <class T>
std::shared_ptr<T> platformScene() {
    return std::dynamic_pointer_cast<T>(platform::SceneManager::currentScene());
}

bool shown(const rt::DisplayObject& obj) {
    for (const rt::DisplayObject* o = &obj; o; o = o->parent())
        if (!o->visible()) return false;
    return obj.stage() != nullptr;
}

}  // namespace

AutoPlayer::AutoPlayer(rt::Application& app, double accuracy, std::uint64_t seed, const std::string& audioOut,
                       const std::string& snapshots)
    : _app(app),
      _accuracy(accuracy),
      _random(seed ^ 0x9e3779b97f4a7c15ULL),
      _refusedAtStart(platform::ServerHelper::instance().signInsRefused()),
      _snapshots(snapshots) {
    if (!_snapshots.empty()) std::filesystem::create_directories(_snapshots);
    if (!audioOut.empty()) {
        if (auto* audio = _app.headlessAudio()) {
            _wav = std::make_unique<rt::WavWriter>();
            if (_wav->open(audioOut, 2, 44100, rt::WavWriter::Encoding::Pcm16)) {
                audio->startCapture();
            } else {
                rt::Trace::write("AutoPlayer: cannot write " + audioOut);
                _wav.reset();
            }
        } else {
            rt::Trace::write("AutoPlayer: --audio-out needs a headless run");
        }
    }
}

AutoPlayer::~AutoPlayer() {
    writeAudio();
    if (_wav) _wav->close();
    if (_logOut.empty()) return;
    rt::Value list = rt::Value::list();
    for (const auto& s : _logSessions) list.push(s->exportToObject());
    std::ofstream out(_logOut, std::ios::binary | std::ios::trunc);
    out << rt::Json::stringify(list);
    if (!out) rt::Trace::write("AutoPlayer: cannot write " + _logOut);
}

void AutoPlayer::writeAudio() {
    auto* audio = _app.headlessAudio();
    if (!_wav || !audio) return;
    const auto& l = audio->left();
    const auto& r = audio->right();
    const std::size_t n = std::min(l.size(), r.size());
    if (n == 0) return;
    std::vector<float> frames(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        frames[2 * i] = l[i];
        frames[2 * i + 1] = r[i];
    }
    _wav->write(frames.data(), n);
    audio->clearCapture();
}

void AutoPlayer::tap(const rt::DisplayObject& obj) {
    const auto b = obj.getBounds(nullptr);
    const double x = b.x + b.width / 2, y = b.y + b.height / 2;
    _app.pointerDown(x, y);
    _app.pointerUp(x, y);
    _app.pointerGone();
}

void AutoPlayer::afterFrame() {
    writeAudio();
    if (const auto& log = platform::Platform::dataManager;
        log && log->session() && !_logOut.empty() && (_logSessions.empty() || _logSessions.back() != log->session()))
        _logSessions.push_back(log->session());
    // Exchanges with the service take real time; the virtual clock waits for them a little.
    if (rt::HttpClient::shared().pending() > 0) usleep(1000);
    if (_finished) return;
    if (auto scene = std::dynamic_pointer_cast<game::GamePlayScene>(game::SceneManager::currentScene()))
        watch(scene->gamePlay());
    const bool popup = game::PopupHelper::instance().showing();
    if (popup && !_popupShowing) ++_levels;  // the level-over panel: one per level
    _popupShowing = popup;

    if (!_snapshots.empty()) snapshots();
    const std::int64_t now = rt::Clock::millisSinceStart();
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
    if (_finishStart) {
        finish();
        return;
    }
    if (now < _nextActionMs) return;
    if (act()) _nextActionMs = now + ACTION_GAP_MS;
}

void AutoPlayer::watch(game::GamePlay* rules) {
    // New rules may come at the address of the last ones: the unset callback tells them apart.
    auto* normal = dynamic_cast<game::NormalGamePlay*>(rules);
    if (!normal || normal->onRoundEnded) return;
    normal->onRoundEnded = [this](bool left, bool right) {
        ++_rounds;
        _leftCorrect += left ? 1 : 0;
        _rightCorrect += right ? 1 : 0;
    };
}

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
    using platform::PopupManager;
    const auto& popup = PopupManager::currentPopup();
    const bool dayEnd = platform::Platform::sessionHasFinished && PopupManager::isShow() && popup &&
                        popup->messageField() &&
                        popup->messageField()->text() ==
                            platform::LevelDataManager::sharedManager().getString("popup", "expiretodaysession");
    if (settled(_dayEndSince, dayEnd)) snapshot(_dayEndShot, "autoplay-day-end");
    auto& popups = game::PopupHelper::instance();
    const bool levelOver = popups.showing() && popups.layer() && popups.layer()->numChildren() > 0 &&
                           std::dynamic_pointer_cast<game::LevelOverPopup>(popups.layer()->children().back());
    // Once its tap-to-continue line has come up.
    if (settled(_levelOverSince, levelOver,
                static_cast<std::int64_t>(game::LevelOverPopup::HINT_SECONDS * 1000) + 1000))
        snapshot(_levelOverShot, "autoplay-level-over");
    auto scene = std::dynamic_pointer_cast<game::GamePlayScene>(game::SceneManager::currentScene());
    auto* stacking = scene ? scene->stackingManager() : nullptr;
    auto* rules = dynamic_cast<game::NormalGamePlay*>(scene ? scene->gamePlay() : nullptr);
    if (!stacking || !rules || stacking->towerList().size() < 3) return;
    if (stacking->getFloatBubbleCount() >= 2) snapshot(_roundShot, "autoplay-round");
}

bool AutoPlayer::act() {
    using platform::PopupManager;
    const std::int32_t refused = platform::ServerHelper::instance().signInsRefused() - _refusedAtStart;
    if (refused >= SIGN_IN_TRIES && !_sawGame) {
        const auto& popup = PopupManager::currentPopup();
        const std::string said = popup && popup->messageField() ? popup->messageField()->text() : "";
        giveUp("the service refused the code " + std::to_string(refused) + " times" +
               (said.empty() ? std::string() : " (\"" + said + "\")"));
        return false;
    }
    if (PopupManager::isShow()) {
        // The end-of-day and congratulations popups close themselves with the day.
        if (platformScene<platform::UserListScene>()) {
            if (_sawGame) _finishStart = std::chrono::steady_clock::now();
            return false;
        }
        if (platform::Platform::sessionHasFinished) return false;
        if (auto popup = PopupManager::currentPopup(); popup && popup->okButton() && popup->okButton()->clip()) {
            tap(*popup->okButton()->clip());
            return true;
        }
        return false;
    }
    if (auto activate = platformScene<platform::ActivateScene>()) {
        const std::int64_t now = rt::Clock::millisSinceStart();
        if (activate->code().size() != static_cast<std::size_t>(platform::ActivateScene::MAX_CHRS)) {
            // The hint or nothing in the field: the run has no code of its own.
            if (_emptyCodeSince < 0) _emptyCodeSince = now;
            if (now - _emptyCodeSince >= 2000) giveUp("no code to sign in with (start with --code=...)");
            return false;
        }
        const auto wall = std::chrono::steady_clock::now();
        if (now - _lastPlayTap < 3000 || (_lastPlayTapWall && wall - *_lastPlayTapWall < std::chrono::seconds(1)))
            return false;
        if (auto play = activate->clip()->getChildByName("clip_play")) {
            _lastPlayTap = now;
            _lastPlayTapWall = wall;
            tap(*play);
            return true;
        }
        return false;
    }
    if (auto check = platformScene<platform::HeadphoneSetupScene>()) {
        if (!check->listening()) return false;
        if (auto ear = check->clip()->getChildByName(check->expectingLeft() ? "clip_earLeft" : "clip_earRight")) {
            tap(*ear);
            return true;
        }
        return false;
    }
    if (platformScene<platform::UserListScene>()) {
        if (_sawGame) _finishStart = std::chrono::steady_clock::now();
        return false;
    }
    if (platformScene<platform::GameScene>()) {
        _sawGame = true;
        return actInGame();
    }
    return false;
}

bool AutoPlayer::actInGame() {
    auto scene = std::dynamic_pointer_cast<game::GamePlayScene>(game::SceneManager::currentScene());
    if (!scene) return false;
    auto& popups = game::PopupHelper::instance();
    if (popups.showing() && popups.layer() && popups.layer()->numChildren() > 0 &&
        (_snapshots.empty() || _levelOverShot)) {
        tap(*popups.layer()->children().back());
        return true;
    }
    if (scene->titleButton() && scene->titleButton()->visible() && scene->titleClip() && shown(*scene->titleClip())) {
        tap(*scene->titleClip());
        return true;
    }
    auto* cage = scene->cageManager();
    if (!cage) return false;
    if (cage->introductionMode()) {
        if (cage->continueClip() && shown(*cage->continueClip())) {
            tap(*cage->continueClip());
            return true;
        }
        return false;
    }
    if (pick()) return true;
    auto* stacking = scene->stackingManager();
    if (stacking && stacking->clickEnable()) {
        for (const auto& bubble : stacking->bubbleList()) {
            if (bubble->state() != game::Animal::STATE_FLOAT || !bubble->skin || !shown(*bubble->skin)) continue;
            tap(*bubble->skin);
            return true;
        }
    }
    return false;
}

bool AutoPlayer::pick() {
    auto scene = std::dynamic_pointer_cast<game::GamePlayScene>(game::SceneManager::currentScene());
    auto* rules = dynamic_cast<game::NormalGamePlay*>(scene ? scene->gamePlay() : nullptr);
    auto* cage = scene ? scene->cageManager() : nullptr;
    if (!rules || !cage || !cage->enable() || cage->answersGiven() >= cage->answerCount()) return false;
    std::vector<std::int32_t> presented = rules->correctAnswerLeft();
    presented.insert(presented.end(), rules->correctAnswerRight().begin(), rules->correctAnswerRight().end());
    std::vector<game::AnimalPtr> right, wrong;
    for (const auto& icon : cage->placedIcons()) {
        if (icon->selected) continue;
        (std::find(presented.begin(), presented.end(), icon->code) != presented.end() ? right : wrong).push_back(icon);
    }
    std::uniform_real_distribution<double> chance(0, 1);
    const bool correct = wrong.empty() || (!right.empty() && chance(_random) < _accuracy);
    auto& from = correct ? right : wrong;
    if (from.empty()) return false;
    std::uniform_int_distribution<std::size_t> which(0, from.size() - 1);
    const auto& icon = from[which(_random)];
    if (!icon->skin) return false;
    tap(*icon->skin);
    return true;
}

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
    if ((inFlight || waiting) && std::chrono::steady_clock::now() - *_finishStart < UPLOAD_WAIT) {
        usleep(2000);
        return;
    }
    _uploadsOk = log && !waiting && _signInFailure.empty();
    _finished = true;
}

std::string AutoPlayer::describe() const {
    using platform::PopupManager;
    std::string d = std::string("popup ") + (PopupManager::isShow() ? "shown" : "none") + ", level popup " +
                    (game::PopupHelper::instance().showing() ? "shown" : "none") + ", " +
                    std::to_string(game::SoundScheduler::instance().liveCount()) + " sounds scheduled, " +
                    std::to_string(rt::Mixer::current().activeCount()) + " playing";
    auto scene = std::dynamic_pointer_cast<game::GamePlayScene>(game::SceneManager::currentScene());
    if (!scene) return d + ", no level scene";
    auto* rules = dynamic_cast<game::NormalGamePlay*>(scene->gamePlay());
    auto* cage = scene->cageManager();
    auto* stacking = scene->stackingManager();
    if (rules)
        d += ", round " + std::string(rules->roundOver() ? "over" : "on") + " with " +
             std::to_string(rules->selectedCount()) + " picks";
    if (cage) {
        std::size_t placed = 0, selected = 0;
        for (const auto& icon : cage->placedIcons()) {
            ++placed;
            selected += icon->selected ? 1 : 0;
        }
        d += ", cage " + std::string(cage->enable() ? "on" : "off") + (cage->visible() ? " shown" : " hidden") +
             " answers " + std::to_string(cage->answersGiven()) + "/" + std::to_string(cage->answerCount()) +
             " icons " + std::to_string(selected) + "/" + std::to_string(placed) +
             (cage->introductionMode() ? " introducing" : "");
    }
    if (stacking)
        d += ", bubbles " + std::to_string(stacking->getFloatBubbleCount()) + " floating of " +
             std::to_string(stacking->getBubbleCount()) + ", " + std::to_string(stacking->getCollectableCount()) +
             " bonuses, popping " + (stacking->clickEnable() ? "on" : "off");
    return d;
}

std::string AutoPlayer::summary() const {
    return "autoplay: levels=" + std::to_string(_levels) + " rounds=" + std::to_string(_rounds) +
           " left=" + std::to_string(_leftCorrect) + "/" + std::to_string(_rounds) +
           " right=" + std::to_string(_rightCorrect) + "/" + std::to_string(_rounds) +
           " uploads=" + (_uploadsOk ? "ok" : "failed");
}
