/*
 * Turns the first store notice of a run into one popup. hear() records the notice and ready()
 * records that popups can be shown; whichever comes second calls show(). Both meet in the State of
 * the current context.
 */
#include "platform/popup/StoreNotices.h"

#include "frameworks/core/Context.h"
#include "platform/data/LevelDataManager.h"
#include "platform/session/ShellScreens.h"
#include "runtime/core/Trace.h"

namespace platform {

struct StoreNotices::State {
    bool heard = false;
    bool ready = false;
    bool shown = false;
    rt::SharedStorage::Notice::Kind kind = rt::SharedStorage::Notice::Kind::Damaged;
    // The stores outlive no run: its end stops the hearing.
    ~State() { rt::SharedStorage::setNoticeHandler(nullptr); }
};

StoreNotices::State& StoreNotices::state() { return fw::Context::current().get<State>(); }

void StoreNotices::connect() {
    state();
    rt::SharedStorage::setNoticeHandler(&StoreNotices::hear);
}

void StoreNotices::ready() {
    state().ready = true;
    if (state().heard) show();
}

void StoreNotices::reset() {
    rt::SharedStorage::setNoticeHandler(nullptr);
    // The temporary's destructor clears the handler as well, so hearing starts again only with
    // another connect().
    state() = State();
}

bool StoreNotices::shown() { return state().shown; }

void StoreNotices::hear(const rt::SharedStorage::Notice& notice) {
    rt::Trace::write("StoreNotices::hear: " + notice.storage + ": " + notice.words);
    State& s = state();
    // Later notices are only traced: the kind of the first one decides the text.
    if (s.heard) return;
    s.heard = true;
    s.kind = notice.kind;
    if (s.ready) show();
}

void StoreNotices::show() {
    State& s = state();
    // A further ready() finds the flag set and shows nothing again.
    if (s.shown) return;
    s.shown = true;
    const char* id = s.kind == rt::SharedStorage::Notice::Kind::Damaged ? "storedamaged" : "storeunwritable";
    ShellScreens::current().showOkOnly(LevelDataManager::sharedManager().getString("popup", id), {});
}

}  // namespace platform
