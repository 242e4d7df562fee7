#include "platform/session/SessionManager.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "frameworks/core/Context.h"
#include "frameworks/core/Engine.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/data/LevelDataManager.h"
#include "platform/data/UserData.h"
#include "platform/database/DataBaseManager.h"
#include "platform/session/ShellScreens.h"
#include "platform/session/ShellState.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"

namespace platform {

namespace {

// How many earlier days the record remembers, so that a clock set back to one of them
// finds the time already played there.
constexpr std::size_t MAX_DAYS_KEPT = 62;

// Compares calendar dates, not a 24-hour span: 23:59 and 00:01 two minutes later are different
// days.
bool sameLocalDay(rt::DateTime a, rt::DateTime b) {
    const rt::LocalTime x = rt::Clock::toLocal(a);
    const rt::LocalTime y = rt::Clock::toLocal(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

std::string dayKey(rt::DateTime t) {
    const rt::LocalTime l = rt::Clock::toLocal(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", l.year, l.month, l.day);
    return buf;
}

// Far beyond any day's play: what a stored value may count for at most.
constexpr std::int64_t MAX_COUNTED = 1'000'000'000'000'000;

// Milliseconds from `then` to `now`, 0 when `then` is later; any stored date-time is safe.
std::int64_t since(rt::DateTime then, rt::DateTime now) {
    std::int64_t d = 0;
    if (now.ms <= then.ms) return 0;
    if (__builtin_sub_overflow(now.ms, then.ms, &d) || d > MAX_COUNTED) return MAX_COUNTED;
    return d;
}

std::int64_t storedElapsed(const rt::Value& record) {
    const rt::Value v = record.get("elapsed");
    if (!v.isNumber() || !(v.number() > 0)) return 0;
    return v.number() >= static_cast<double>(MAX_COUNTED) ? MAX_COUNTED : static_cast<std::int64_t>(v.number());
}

// The day's play time so far, counted on from the last look at the wall clock: time away
// counts, a clock set back counts as no time at all. A record of an earlier version has
// only its `date` to count from.
std::int64_t lookAt(rt::Value& record, rt::DateTime now) {
    std::int64_t elapsed = 0;
    rt::DateTime seen = record.get("date").dateTime();
    if (record.get("seen").isDateTime()) {
        elapsed = storedElapsed(record);
        seen = record.get("seen").dateTime();
    }
    elapsed += since(seen, now);
    if (record.isRecord()) {
        record.set("elapsed", static_cast<double>(elapsed));
        record.set("seen", now);
    }
    return elapsed;
}

}  // namespace

SessionManager& SessionManager::instance() { return fw::Context::current().get<SessionManager>(); }

// The callback is bound once and kept, so that adding and removing the timer name the same one.
SessionManager::SessionManager() : _returnTimer(fw::ArgsCallback::bind(this, &SessionManager::onReturnTimer)) {}

rt::Value SessionManager::newRecord(const UserData& userData, rt::DateTime date) {
    rt::Value record =
        rt::Value::record({{"date", date}, {"startLevel", userData.level()}, {"elapsed", 0.0}, {"seen", date}});
    DataBaseManager::save(CATEGORY, userData.code(), record);
    return record;
}

std::optional<std::int64_t> SessionManager::elapsed(const UserData& userData) {
    rt::Value stored = DataBaseManager::load(CATEGORY, userData.code(), nullptr);
    const rt::DateTime now = rt::Clock::now();
    if (stored.isDateTime()) return since(stored.dateTime(), now);
    if (!stored.get("date").isDateTime()) return std::nullopt;
    return lookAt(stored, now);
}

// Another calendar day than the record's: the day left is remembered with the time played
// on it, and the day come to goes on from its own record if it has one, so that a clock
// moved back and forth never plays a day afresh. A day never played starts afresh, so a
// clock once wrong in the future costs at most that one day.
rt::Value SessionManager::changeDay(const UserData& userData, rt::Value& left, rt::DateTime now) {
    rt::Value days = left.get("days");
    if (!days.isRecord()) days = rt::Value::record();
    left.asRecord().erase("days");
    if (left.get("seen").isDateTime()) {
        const std::string key = dayKey(left.get("date").dateTime());
        const rt::Value before = days.get(key);
        if (!before.isRecord() || storedElapsed(before) <= storedElapsed(left)) days.set(key, left);
    }
    const std::string today = dayKey(now);
    rt::Value record = days.get(today);
    if (record.isRecord() && record.get("date").isDateTime() && record.get("seen").isDateTime()) {
        days.asRecord().erase(today);
        rt::Trace::write("SessionManager::startSession: this day was played before; its time goes on");
        if (!record.get("startLevel").isNumber()) record.set("startLevel", userData.level());
    } else {
        record = rt::Value::record({{"date", now}, {"startLevel", userData.level()}, {"elapsed", 0.0}, {"seen", now}});
    }
    while (days.size() > MAX_DAYS_KEPT) {
        // Keys sort as the days do: the earliest goes first.
        std::string earliest = days.asRecord().begin()->first;
        for (const auto& [key, value] : days.asRecord()) earliest = std::min(earliest, key);
        days.asRecord().erase(earliest);
    }
    record.set("days", days);
    DataBaseManager::save(CATEGORY, userData.code(), record);
    return record;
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
    if (!sameLocalDay(now, record.get("date").dateTime()))
        record = changeDay(userData, record, now);
    else
        lookAt(record, now);

    const std::shared_ptr<DataManager> log = ShellState::current().dataManager;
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
    std::optional<std::int64_t> used = elapsed(userData);
    if (!used) {
        startSession(userData);
        used = elapsed(userData);
    }
    return used && *used > MAX_SESSION;
}

void SessionManager::checkSession(const std::shared_ptr<UserData>& userData) {
    if (!userData) return;
    startSession(*userData);
    const bool over = isSessionOver(*userData);
    // The day's time is written at once, so that a restart cannot count it again from the
    // day's start.
    DataBaseManager::flush();
    if (!over) return;

    rt::Trace::write("SessionManager::checkSession: the day's play is over");
    ShellScreens::current().showExpireTodaySession(
        LevelDataManager::sharedManager().getString("popup", "expiretodaysession"));
    ShellState::current().sessionHasFinished = true;
    fw::Engine::removeTimerCallback(_returnTimer);
    fw::Engine::addTimerCallback(RETURN_DELAY_SECONDS, 1, _returnTimer);
    const std::shared_ptr<DataManager> log = ShellState::current().dataManager;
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
    const std::optional<std::int64_t> used = elapsed(*userData);
    return used && *used <= MAX_PLAY_SESSION;
}

double SessionManager::getSessionElapsed(const std::shared_ptr<UserData>& userData) const {
    if (!userData) return 0;
    const std::optional<std::int64_t> used = elapsed(*userData);
    if (!used) return 0;
    return static_cast<double>(*used) / static_cast<double>(MAX_SESSION);
}

void SessionManager::onReturnTimer(const rt::Value&) {
    fw::Engine::removeTimerCallback(_returnTimer);
    returnToHomeScreen();
}

void SessionManager::returnToHomeScreen() {
    ShellScreens::current().hidePopup();
    ShellScreens::current().nonFrameBrigo();
    ShellScreens::current().changeScene(ShellScreens::SCENE_USER_LIST);
}

}  // namespace platform
