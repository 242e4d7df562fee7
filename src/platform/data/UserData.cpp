/*
 * Keeps a player's fields in one live record, which the typed getters and setters read and write
 * by key, and the plays in a separate list outside that record. setData copies a stored record
 * into it, checking the type of each field first. Since stored() hands out the same record, the
 * setters change it in place and never replace it. Plays are grouped by the GamePlayIndex current
 * when they are added.
 */
#include "platform/data/UserData.h"

#include <cmath>

#include "runtime/core/Int32.h"
#include "runtime/core/Trace.h"

namespace platform {

namespace {

// NaN and both infinities become 0, not an end of the range; only finite numbers reach the
// runtime's clamp.
std::int32_t clampInt32(double v) {
    if (!std::isfinite(v)) return 0;
    return rt::clampInt32(v);
}

// One field of the stored form: its name and what a readable stored value looks like.
struct FieldRule {
    // Also the name reported in the trace when the field is unreadable.
    const char* key;
    rt::Value::Type type;
    bool nullAllowed;
};

// The order matters: setData stops at the first unreadable entry, so those above it are already
// copied and those below are not. Only the code may be null, as it is in a new record.
// Achievements, data and the play list have their own handling in setData.
const FieldRule COPIED[] = {
    {"code", rt::Value::Type::Text, true},
    {"saveCode", rt::Value::Type::Boolean, false},
    {"name", rt::Value::Type::Text, false},
    {"DOB", rt::Value::Type::Text, false},
    {"ageDays", rt::Value::Type::Number, false},
    {"ageYears", rt::Value::Type::Number, false},
    {"totalPlay", rt::Value::Type::Number, false},
    {"GamePlayIndex", rt::Value::Type::Number, false},
    {"SendDataIndex", rt::Value::Type::Number, false},
    {"level", rt::Value::Type::Number, false},
    {"score", rt::Value::Type::Number, false},
};

// Compares the characters through string_view, since two plain pointers would compare addresses.
// Of the numeric fields, ageYears and score are left out and keep their fractions.
bool isInt(const char* key) {
    for (const char* k : {"ageDays", "totalPlay", "GamePlayIndex", "SendDataIndex", "level"})
        if (std::string_view(k) == key) return true;
    return false;
}

}  // namespace

UserData::UserData()
    : _record(rt::Value::record({{"code", nullptr},
                                 {"saveCode", false},
                                 {"name", ""},
                                 {"DOB", ""},
                                 {"ageDays", 0},
                                 {"ageYears", 0},
                                 {"totalPlay", 0},
                                 {"GamePlayIndex", 1},
                                 {"SendDataIndex", 0},
                                 {"level", 0},
                                 {"score", 0},
                                 {"achievements", nullptr},
                                 {"data", ""}})) {}

// Clamped on reading as well as in setData, because the record is shared and can receive numbers
// that never passed through there.
std::int32_t UserData::intField(const char* key) const { return clampInt32(_record.get(key).toNumber()); }

// A null code reads as empty text here, so hasCode is what tells an unset code from an empty one.
std::string UserData::code() const {
    rt::Value v = _record.get("code");
    return v.isText() ? v.text() : std::string();
}
void UserData::setCode(const std::string& code) { _record.set("code", code); }
bool UserData::saveCode() const { return _record.get("saveCode").toBoolean(); }
void UserData::setSaveCode(bool saveCode) { _record.set("saveCode", saveCode); }
std::string UserData::name() const { return _record.get("name").toText(); }
void UserData::setName(const std::string& name) { _record.set("name", name); }
std::string UserData::DOB() const { return _record.get("DOB").toText(); }
void UserData::setDOB(const std::string& dob) { _record.set("DOB", dob); }
std::int32_t UserData::ageDays() const { return intField("ageDays"); }
void UserData::setAgeDays(std::int32_t days) { _record.set("ageDays", days); }
double UserData::ageYears() const { return _record.get("ageYears").toNumber(); }
void UserData::setAgeYears(double years) { _record.set("ageYears", years); }
std::int32_t UserData::totalPlay() const { return intField("totalPlay"); }
void UserData::setTotalPlay(std::int32_t n) { _record.set("totalPlay", n); }
std::int32_t UserData::GamePlayIndex() const { return intField("GamePlayIndex"); }
void UserData::setGamePlayIndex(std::int32_t n) { _record.set("GamePlayIndex", n); }
std::int32_t UserData::SendDataIndex() const { return intField("SendDataIndex"); }
void UserData::setSendDataIndex(std::int32_t n) { _record.set("SendDataIndex", n); }
std::int32_t UserData::level() const { return intField("level"); }
void UserData::setLevel(std::int32_t level) { _record.set("level", level); }
double UserData::score() const { return _record.get("score").toNumber(); }
void UserData::setScore(double score) { _record.set("score", score); }
void UserData::setAchievements(const rt::Value& list) { _record.set("achievements", list); }
std::string UserData::data() const { return _record.get("data").toText(); }
void UserData::setDataText(const std::string& data) { _record.set("data", data); }

// If score is stored as a text, for example, code to level are copied, then reading stops: score,
// achievements, data and the play list keep what they had before the call.
void UserData::setData(const rt::Value& stored) {
    auto fail = [](const char* key) {
        rt::Trace::write(std::string("UserData::setData: stored player record unreadable at ") + key);
    };
    for (const auto& rule : COPIED) {
        rt::Value v = stored.get(rule.key);
        const bool readable = v.type() == rule.type || (rule.nullAllowed && v.isNull());
        if (!readable) return fail(rule.key);
        if (isInt(rule.key)) v = clampInt32(v.number());
        _record.set(rule.key, v);
    }
    rt::Value achievements = rt::Value::list();
    // The new list goes into the record before it is filled, and the pushes below reach it there.
    // An unreadable stored list therefore leaves an empty list, not null, and the stored list
    // itself is not shared.
    _record.set("achievements", achievements);
    rt::Value storedAchievements = stored.get("achievements");
    if (!storedAchievements.isList()) return fail("achievements");
    for (const auto& a : storedAchievements.asList()) achievements.push(a);
    // The free data text is read back too: the list is saved live, so a record that
    // dropped it would erase it on disk at the next save.
    if (rt::Value d = stored.get("data"); d.isText()) _record.set("data", d);

    // Replaces the plays held so far; a stored record without a play list leaves none.
    _playList.clear();
    rt::Value plays = stored.get("playList");
    if (plays.isList()) {
        for (const auto& p : plays.asList()) {
            auto play = std::make_shared<PlayData>();
            play->setData(p);
            _playList.push_back(play);
        }
    }
}

// Overwrites the play's index with the current GamePlayIndex: at 3, the play is found by
// getPlayListByIndex(3) even after the index moves on to 4. A null play is traced and not added.
void UserData::addPlayData(const std::shared_ptr<PlayData>& play) {
    if (!play) {
        rt::Trace::write("FATAL ERROR in UserData");
        return;
    }
    play->index = GamePlayIndex();
    _playList.push_back(play);
}

std::shared_ptr<PlayData> UserData::getLastPlayData() const { return _playList.empty() ? nullptr : _playList.back(); }

std::vector<std::shared_ptr<PlayData>> UserData::getPlayListByIndex(std::int32_t gameIndex) const {
    std::vector<std::shared_ptr<PlayData>> out;
    // An index beyond the current one gives an empty result without searching, even if a play read
    // from storage carries it.
    if (gameIndex > GamePlayIndex()) return out;
    for (const auto& p : _playList)
        if (p->index == gameIndex) out.push_back(p);
    return out;
}

}  // namespace platform
