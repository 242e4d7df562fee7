/*
 * Runs the sign-in of a player code and the upload of level progress, each through a fresh
 * ServerConnection whose two callbacks come back here and end in a popup, a scene change or the
 * next level. A sign-in keeps its player in _user until an accepted answer makes that player the
 * current one, and later upload answers update that same current player. An upload first stores
 * its code, progress and status, which is all that a resend needs. Sign-ins pass through a
 * one-second gap kept with an engine timer; uploads do not.
 */
#include "platform/server/ServerHelper.h"

#include "frameworks/core/Context.h"

#include <cctype>
#include <cmath>

#include "frameworks/core/Engine.h"
#include "platform/data/LevelDataManager.h"
#include "platform/data/UserData.h"
#include "platform/data/UserManager.h"
#include "platform/server/ServerConnection.h"
#include "platform/session/SessionManager.h"
#include "platform/session/ShellScreens.h"
#include "platform/session/ShellState.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"

namespace platform {

namespace {

constexpr double DAY_MS = 86'400'000;

std::string popupText(const char* id) { return LevelDataManager::sharedManager().getString("popup", id); }

// The digits at [from, from + count) as a number, or -1.
int digits(const std::string& text, std::size_t from, std::size_t count) {
    // The caller must have checked the length, since the text is indexed without a bounds check.
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        // isdigit is undefined for negative values, which a plain char may hold for non-ASCII
        // bytes, hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

}  // namespace

// Adding and removing the timer both build their callback here, so that they name the same object
// and method.
fw::ArgsCallback ServerHelper::gapTimer(ServerHelper* helper) {
    return fw::ArgsCallback::bind(helper, &ServerHelper::onSignInGapOver);
}

ServerHelper& ServerHelper::instance() { return fw::Context::current().get<ServerHelper>(); }

ServerHelper::~ServerHelper() {
    // The callback is bound to this object, so a timer still pending must not outlive it.
    if (_signInWaits) fw::Engine::removeTimerCallback(gapTimer(this));
}

void ServerHelper::reset() {
    resultData.reset();
    // Has to come before the flag is cleared, because the flag tells whether a timer is pending.
    if (_signInWaits) fw::Engine::removeTimerCallback(gapTimer(this));
    _signInWaits = false;
    _waitingUser.reset();
    // With no last time, the next sign-in goes out without waiting.
    _lastSignInMs.reset();
    _signInsSent = _signInsRefused = 0;
    _user.reset();
    _code.reset();
    _progress.reset();
    _status.reset();
}

std::optional<rt::DateTime> ServerHelper::readDate(const std::string& text) {
    // Keeps every fixed index below inside the text: up to 9 for the short form, up to 18 for the
    // long one.
    if (text.size() != 10 && text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    rt::LocalTime t;
    t.year = digits(text, 0, 4);
    t.month = digits(text, 5, 2);
    t.day = digits(text, 8, 2);
    // A text with only a date means midnight, local time.
    t.hours = t.minutes = t.seconds = 0;
    if (text.size() == 19) {
        if (text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
        t.hours = digits(text, 11, 2);
        t.minutes = digits(text, 14, 2);
        t.seconds = digits(text, 17, 2);
    }
    // A part with a non-digit arrives as -1 and fails here too, so "2019-0a-02" is refused just as
    // "2019-13-02" is.
    if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hours < 0 || t.hours > 23 ||
        t.minutes < 0 || t.minutes > 59 || t.seconds < 0 || t.seconds > 59)
        return std::nullopt;
    return rt::Clock::fromLocal(t);
}

// Code, name and birth date keep their old values when the answer lacks them; level, score,
// achievements and data are overwritten each time.
void ServerHelper::updateUser(UserData& user, const ServerResponse& r) {
    if (r.code) user.setCode(*r.code);
    if (r.playerName) user.setName(*r.playerName);
    if (r.playerDOB) user.setDOB(*r.playerDOB);
    if (r.playerDOB && r.playerDOB->size() >= 10) {
        // Cutting to 10 characters drops a time of day, so the age counts from midnight.
        const std::optional<rt::DateTime> born = readDate(r.playerDOB->substr(0, 10));
        // Whole days only: born 36 hours ago gives 1.5, cut to 1. An unreadable date gives 0, not
        // the answer's own age.
        const double days = born ? std::trunc(static_cast<double>(rt::Clock::now().ms - born->ms) / DAY_MS) : 0;
        user.setAgeDays(static_cast<std::int32_t>(days));
        user.setAgeYears(user.ageDays() / 365.25);
    } else {
        user.setAgeDays(r.playerAgeDays);
        user.setAgeYears(r.playerAgeDays / 365.0);
    }
    user.setLevel(r.level);
    user.setScore(r.score);
    // The list has a single element, the whole text unsplit, or "0" when the answer has none.
    user.setAchievements(rt::Value::list({r.achievements ? rt::Value(*r.achievements) : rt::Value("0")}));
    user.setDataText(r.data.value_or(""));
}

void ServerHelper::updateCurrentUser(const std::optional<ServerResponse>& response) {
    const auto& current = UserManager::instance().currentUser;
    if (!current || !response) return;
    updateUser(*current, *response);
}

void ServerHelper::sendCode(const std::shared_ptr<UserData>& user) {
    const std::int64_t now = rt::Clock::millisSinceStart();
    if (_lastSignInMs && now - *_lastSignInMs < SIGN_IN_GAP_MS) {
        _waitingUser = user;
        ShellScreens::current().showLoading(popupText("loading"));
        // Later requests only replace the waiting player; the pending timer already counts from
        // the same last sign-in.
        if (!_signInWaits) {
            _signInWaits = true;
            rt::Trace::write(
                "ServerHelper::sendCode: the last sign-in went out less than a second ago; this one waits");
            // With the last sign-in at 5000 ms and now at 5300, the wait is (1000 - 300) / 1000 =
            // 0.7 seconds.
            fw::Engine::addTimerCallback(static_cast<double>(SIGN_IN_GAP_MS - (now - *_lastSignInMs)) / 1000, 1,
                                         gapTimer(this));
        }
        return;
    }
    _lastSignInMs = now;
    ++_signInsSent;
    _user = user;
    ShellScreens::current().showLoading(popupText("loading"));
    // A missing player, or one without a code, is sent as an empty code.
    const std::string code = user && user->hasCode() ? user->code() : std::string();
    ServerConnection::create([this](const std::optional<ServerResponse>& r) { onSignIn(r); },
                             [this] { onSignInFailed(); })
        ->sendCode(code, ShellState::current().gameCode);
}

void ServerHelper::onSignInGapOver(const rt::Value&) {
    if (!_signInWaits) return;
    // Cleared before sendCode runs, so that it can set a new timer if the gap is not quite over.
    _signInWaits = false;
    auto user = std::move(_waitingUser);
    _waitingUser.reset();
    sendCode(user);
}

void ServerHelper::onSignIn(const std::optional<ServerResponse>& response) {
    // An unreadable answer counts as a refusal and leaves resultData as it was.
    if (!response || !_user) {
        ++_signInsRefused;
        ShellScreens::current().showError(popupText("unknown"));
        return;
    }
    resultData = response;
    if (!response->isSuccess()) {
        ++_signInsRefused;
        ShellScreens::current().showError(response->errorMessage.value_or(""));
        return;
    }
    UserManager& users = UserManager::instance();
    if (!users.currentUser)
        users.addUser(_user);
    else
        users.saveUser(_user);
    // Must precede updateCurrentUser, which writes into whoever is current.
    users.currentUser = _user;
    updateCurrentUser(response);
    _user.reset();
    ShellScreens::current().hidePopup();
    ShellScreens::current().changeScene(ShellScreens::SCENE_HEADPHONE);
}

void ServerHelper::onSignInFailed() {
    const auto& current = UserManager::instance().currentUser;
    // The failure brings no reason, so the popup is chosen by the code: the current player's own
    // code points to the connection, any other to a wrong code.
    const bool listed = current && _user && current->hasCode() && _user->hasCode() && current->code() == _user->code();
    ShellScreens::current().showError(popupText(listed ? "checkinternet" : "wrongcode"));
}

void ServerHelper::sendData(const std::string& code, std::int32_t level, double score,
                            const std::optional<std::vector<std::string>>& achievements, const std::string& data,
                            const std::string& status) {
    _code = code;
    _status = status;
    ShellScreens::current().showLoading(popupText("loading"));
    ServerProgressData progress;
    progress.level = level;
    progress.score = score;
    // {"a", "b"} becomes "a,b"; no list and an empty list both leave the text empty.
    if (achievements)
        for (std::size_t i = 0; i < achievements->size(); ++i)
            progress.achievements += (i ? "," : "") + (*achievements)[i];
    progress.data = data;
    _progress = progress;
    ServerConnection::create([this](const std::optional<ServerResponse>& r) { onProgress(r); },
                             [] {
                                 ShellScreens::current().showSendData(popupText("checkinternet"), [] {
                                     ShellScreens::current().changeScene(ShellScreens::SCENE_ACTIVATE);
                                 });
                             })
        ->sendData(code, progress, status);
}

void ServerHelper::resendData() {
    if (!_code || !_progress || !_status) return;
    std::optional<std::vector<std::string>> achievements;
    // The stored text is already joined, so it goes as one element and "a,b" comes out of sendData
    // unchanged.
    if (!_progress->achievements.empty()) achievements = std::vector<std::string>{_progress->achievements};
    // These arguments refer to this object's own fields, so sendData has to read them all before
    // it replaces _progress.
    sendData(*_code, _progress->level, _progress->score, achievements, _progress->data, *_status);
}

void ServerHelper::onProgress(const std::optional<ServerResponse>& response) {
    if (!response) {
        ShellScreens::current().showError(popupText("unknown"));
        return;
    }
    // Done before the success check, so a refusal's values reach the current player too, though
    // only a success is saved below.
    updateCurrentUser(response);
    if (!response->isSuccess()) {
        ShellScreens::current().showOkOnly(response->errorMessage.value_or(""),
                                           [] { ShellScreens::current().changeScene(ShellScreens::SCENE_ACTIVATE); });
        return;
    }
    UserManager& users = UserManager::instance();
    users.saveUser(users.currentUser);
    ShellScreens::current().hidePopup();
    // Must run before afterProgress, which reads the sessionHasFinished flag that this sets once
    // the day's time is used up.
    SessionManager::instance().checkSession(users.currentUser);
    ShellScreens::current().startGCCycle([this] { afterProgress(); });
}

void ServerHelper::afterProgress() {
    // This also hides the day's-end popup that checkSession may have shown, which is why it is
    // shown again below.
    ShellScreens::current().hidePopup();
    if (!ShellState::current().sessionHasFinished)
        ShellScreens::current().nextLevel();
    else
        ShellScreens::current().showExpireTodaySession(popupText("expiretodaysession"));
}

}  // namespace platform
