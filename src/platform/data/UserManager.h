#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/UserData.h"
#include "runtime/core/Value.h"

namespace fw {
class Context;
}

namespace platform {

// The players who signed in on this device, kept in the local store as one live list, and
// the player being signed in or playing.
class UserManager {
public:
    static constexpr const char* CATEGORY = "USER";
    static constexpr const char* KEY_LIST = "LIST";

    // Made on first use in the current context, which reads the stored list.
    static UserManager& instance();
    // Drops the instance, so that the next use reads the store again (a restart in tests).
    static void releaseInstance();

    std::shared_ptr<UserData> currentUser;
    // In the order in which the players were added.
    const std::vector<std::shared_ptr<UserData>>& list() const { return _list; }

    // Appends the record unless one with the same code is listed; saves the list either way.
    void addUser(const std::shared_ptr<UserData>& userData);
    // Saves the list; `userData` only names the record that changed.
    void saveUser(const std::shared_ptr<UserData>& userData);
    std::shared_ptr<UserData> findUserByCode(const std::string& code) const;

private:
    UserManager();
    friend class fw::Context;
    void save();

    std::vector<std::shared_ptr<UserData>> _list;
    // What the store holds: the players' own records, so later changes are saved too.
    rt::Value _stored;
};

}  // namespace platform
