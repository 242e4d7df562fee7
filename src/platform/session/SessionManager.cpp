#include "platform/session/SessionManager.h"

#include <exception>

#include "frameworks/core/Engine.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/data/LevelDataManager.h"
#include "platform/data/UserData.h"
#include "platform/database/DataBaseManager.h"
#include "platform/session/ShellHooks.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"

namespace platform {

namespace {

bool sameLocalDay(rt::DateTime a, rt::DateTime b) {
    const rt::LocalTime x = rt::Clock::toLocal(a);
    const rt::LocalTime y = rt::Clock::toLocal(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

std::int64_t elapsedSince(rt::DateTime start) { return rt::Clock::now().ms - start.ms; }

}  // namespace

SessionManager& SessionManager::instance() {
    static SessionManager manager;
    return manager;
}

SessionManager::SessionManager() : _returnTimer(fw::ArgsCallback::bind(this, &SessionManager::onReturnTimer)) {}

rt::Value SessionManager::newRecord(const UserData& userData, rt::DateTime date) {
    rt::Value record = rt::Value::record({{"date", date}, {"startLevel", userData.level()}});
    DataBaseManager::save(CATEGORY, userData.code(), record);
    return record;
}

std::optional<rt::DateTime> SessionManager::dayStart(const UserData& userData) {
    const rt::Value stored = DataBaseManager::load(CATEGORY, userData.code(), nullptr);
    if (stored.isDateTime()) return stored.dateTime();
    const rt::Value date = stored.get("date");
    if (date.isDateTime()) return date.dateTime();
    return std::nullopt;
}

rt::Value SessionManager::startSession(const UserData& userData) {
    const rt::DateTime now = rt::Clock::now();
    rt::Value record = DataBaseManager::load(CATEGORY, userData.code(), nullptr);
    if (record.isDateTime()) {
        // Written by an earlier version: the day's start without the level it began at.
        record = newRecord(userData, record.dateTime());
    } else if (!record.get("date").isDateTime()) {
        if (!record.isNullish())
            rt::Trace::write("SessionManager::startSession: an unreadable daily record is replaced");
        record = newRecord(userData, now);
    }
    if (!sameLocalDay(now, record.get("date").dateTime())) record = newRecord(userData, now);

    const std::shared_ptr<DataManager> log = ShellHooks::dataManager();
    if (log) {
        try {
            // A session left open by the previous player (the last level's upload reopens
            // one, a refused upload leaves one) is theirs: this player's play never goes into it.
            if (log->session() && log->session()->code != userData.code()) log->stopSession();
            if (!log->session()) log->startSession(userData.code());
            if (record.get("startLevel").isNumber())
                log->session()->stuck = record.get("startLevel").toNumber() == userData.level();
        } catch (const std::exception& e) {
            rt::Trace::write(std::string("SessionManager::startSession: ") + e.what());
        }
    }
    return record;
}

bool SessionManager::isSessionOver(const UserData& userData) {
    std::optional<rt::DateTime> start = dayStart(userData);
    if (!start) {
        startSession(userData);
        start = dayStart(userData);
    }
    return start && elapsedSince(*start) > MAX_SESSION;
}

void SessionManager::checkSession(const std::shared_ptr<UserData>& userData) {
    if (!userData) return;
    startSession(*userData);
    if (!isSessionOver(*userData)) return;

    rt::Trace::write("SessionManager::checkSession: the day's play is over");
    ShellHooks::showExpireTodaySession(LevelDataManager::sharedManager().getString("popup", "expiretodaysession"));
    ShellHooks::setSessionHasFinished(true);
    fw::Engine::removeTimerCallback(_returnTimer);
    fw::Engine::addTimerCallback(RETURN_DELAY_SECONDS, 1, _returnTimer);
    const std::shared_ptr<DataManager> log = ShellHooks::dataManager();
    if (log && log->session()) {
        try {
            log->stopSession();
        } catch (const std::exception& e) {
            rt::Trace::write(std::string("SessionManager::checkSession: ") + e.what());
        }
        log->sendDataToServer({}, true);
    }
}

bool SessionManager::isPlaySessionValid(const std::shared_ptr<UserData>& userData) const {
    if (!userData) return false;
    const std::optional<rt::DateTime> start = dayStart(*userData);
    return start && elapsedSince(*start) <= MAX_PLAY_SESSION;
}

double SessionManager::getSessionElapsed(const std::shared_ptr<UserData>& userData) const {
    if (!userData) return 0;
    const std::optional<rt::DateTime> start = dayStart(*userData);
    if (!start) return 0;
    return static_cast<double>(elapsedSince(*start)) / static_cast<double>(MAX_SESSION);
}

void SessionManager::onReturnTimer(const rt::Value&) {
    fw::Engine::removeTimerCallback(_returnTimer);
    returnToHomeScreen();
}

void SessionManager::returnToHomeScreen() {
    ShellHooks::hidePopup();
    ShellHooks::nonFrameBrigo();
    ShellHooks::changeScene(ShellHooks::SCENE_USER_LIST);
}

}  // namespace platform
