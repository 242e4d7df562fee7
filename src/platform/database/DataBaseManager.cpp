/*
 * Files values in one open storage per context, under names built from the user code, category and
 * key. init must come before any save or load, and setUserCode changes which entries later calls
 * reach.
 */
#include "platform/database/DataBaseManager.h"

#include "runtime/core/Trace.h"
#include "runtime/storage/SharedStorage.h"

namespace platform {

void DataBaseManager::init(const std::string& gameCode) {
    // Assigned before the check, so a failed opening also lets go of the storage used before.
    _storage = rt::SharedStorage::open(std::string(DB_NAME) + "_" + gameCode);
    if (!_storage) {
        rt::Trace::write("DataBaseManager::init: no storage for game code \"" + gameCode + "\"");
        return;
    }
    if (!_storage->data().has(VERSION_KEY)) reset();
}

void DataBaseManager::setUserCode(const std::string& userCode) { _userCode = userCode; }

const std::string& DataBaseManager::userCode() { return _userCode.ref(); }

double DataBaseManager::version() {
    if (!_storage) return DB_VERSION;
    return _storage->get(VERSION_KEY).toNumber();
}

// With user code "A1", category "USER" and key "LIST" the name is "A1_USER_LIST". The version
// entry bypasses this and is the same for every user.
std::string DataBaseManager::entryName(const std::string& category, const std::string& key) {
    return _userCode.ref() + "_" + category + "_" + key;
}

void DataBaseManager::save(const std::string& category, const std::string& key, const rt::Value& value) {
    if (!_storage) return;
    // The value itself, not a copy: later changes to it are what the next write stores.
    _storage->set(entryName(category, key), value);
}

rt::Value DataBaseManager::load(const std::string& category, const std::string& key, const rt::Value& defaultValue) {
    if (!_storage) return rt::Value(nullptr);
    rt::Value v = _storage->get(entryName(category, key));
    // A stored 0 or false is returned as it is; it does not give way to the default.
    if (v.isNullish() || (v.isText() && v.text().empty())) return defaultValue;
    return v;
}

void DataBaseManager::deleteDB() {
    if (_storage) _storage->clear();
}

void DataBaseManager::flush() {
    if (_storage) _storage->flush();
}

void DataBaseManager::reset() {
    if (!_storage) return;
    // Clearing comes first: it would also remove a version just written, and the next init would
    // then wipe the storage again.
    _storage->clear();
    _storage->set(VERSION_KEY, DB_VERSION);
}

void DataBaseManager::close() {
    if (_storage) _storage->flush();
    _storage = nullptr;
    _userCode = std::string();
}

}  // namespace platform
