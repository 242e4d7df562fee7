#include "platform/data/UserManager.h"

#include "frameworks/core/Context.h"
#include "platform/database/DataBaseManager.h"

namespace platform {

UserManager& UserManager::instance() { return fw::Context::current().get<UserManager>(); }

void UserManager::releaseInstance() { fw::Context::current().release<UserManager>(); }

UserManager::UserManager() : _stored(rt::Value::list()) {
    rt::Value stored = DataBaseManager::load(CATEGORY, KEY_LIST, nullptr);
    if (!stored.isList()) return;
    for (const auto& item : stored.asList()) {
        auto user = std::make_shared<UserData>();
        user->setData(item);
        _list.push_back(user);
        _stored.push(user->stored());
    }
    // The entry now holds the records that play changes, so that progress saved later
    // under a player's prefix also reaches the entry read at start-up.
    save();
}

void UserManager::save() { DataBaseManager::save(CATEGORY, KEY_LIST, _stored); }

void UserManager::addUser(const std::shared_ptr<UserData>& userData) {
    if (userData && !findUserByCode(userData->code())) {
        _list.push_back(userData);
        _stored.push(userData->stored());
    }
    save();
}

void UserManager::saveUser(const std::shared_ptr<UserData>&) { save(); }

std::shared_ptr<UserData> UserManager::findUserByCode(const std::string& code) const {
    for (const auto& u : _list)
        if (u->hasCode() && u->code() == code) return u;
    return nullptr;
}

}  // namespace platform
