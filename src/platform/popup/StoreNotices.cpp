#include "platform/popup/StoreNotices.h"

#include "platform/data/LevelDataManager.h"
#include "platform/session/ShellHooks.h"
#include "runtime/core/Trace.h"

namespace platform {

void StoreNotices::connect() { rt::SharedStorage::setNoticeHandler(&StoreNotices::hear); }

void StoreNotices::ready() {
    _ready = true;
    if (_heard) show();
}

void StoreNotices::reset() {
    rt::SharedStorage::setNoticeHandler(nullptr);
    _heard = _ready = _shown = false;
}

void StoreNotices::hear(const rt::SharedStorage::Notice& notice) {
    rt::Trace::write("StoreNotices::hear: " + notice.storage + ": " + notice.words);
    if (_heard) return;
    _heard = true;
    _kind = notice.kind;
    if (_ready) show();
}

void StoreNotices::show() {
    if (_shown || !ShellHooks::showOkOnly) return;
    _shown = true;
    const char* id = _kind == rt::SharedStorage::Notice::Kind::Damaged ? "storedamaged" : "storeunwritable";
    ShellHooks::showOkOnly(LevelDataManager::sharedManager().getString("popup", id), {});
}

}  // namespace platform
