#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/PlayData.h"
#include "runtime/core/Value.h"

namespace platform {

// One player: the code, the "Remember me" choice and what the service last reported.
// The fields live in a record (`stored()`) that the player list saves as it is, so a
// change made through a setter after the list was saved still reaches the disk.
class UserData {
public:
    UserData();

    // The record that the local store holds for this player.
    const rt::Value& stored() const { return _record; }

    // Null until set; the player's identity.
    bool hasCode() const { return _record.get("code").isText(); }
    std::string code() const;
    void setCode(const std::string& code);
    bool saveCode() const;
    void setSaveCode(bool saveCode);
    std::string name() const;
    void setName(const std::string& name);
    std::string DOB() const;
    void setDOB(const std::string& dob);
    std::int32_t ageDays() const;
    void setAgeDays(std::int32_t days);
    double ageYears() const;
    void setAgeYears(double years);
    std::int32_t totalPlay() const;
    void setTotalPlay(std::int32_t n);
    std::int32_t GamePlayIndex() const;
    void setGamePlayIndex(std::int32_t n);
    std::int32_t SendDataIndex() const;
    void setSendDataIndex(std::int32_t n);
    std::int32_t level() const;
    void setLevel(std::int32_t level);
    double score() const;
    void setScore(double score);
    // A list of texts, or null before the service first answered.
    rt::Value achievements() const { return _record.get("achievements"); }
    void setAchievements(const rt::Value& list);
    std::string data() const;
    // (Not `setData`: that name fills the whole record from a stored one.)
    void setDataText(const std::string& data);

    // Fills the record from a stored one, field by field in order (`data` last, when it is
    // a text); the first field that cannot be read ends the reading (traced), leaving the
    // rest at their initial values.
    void setData(const rt::Value& stored);

    void addPlayData(const std::shared_ptr<PlayData>& play);
    // The last play record, or null.
    std::shared_ptr<PlayData> getLastPlayData() const;
    std::vector<std::shared_ptr<PlayData>> getPlayListByIndex(std::int32_t gameIndex) const;

private:
    std::int32_t intField(const char* key) const;

    rt::Value _record;
    std::vector<std::shared_ptr<PlayData>> _playList;
};

}  // namespace platform
