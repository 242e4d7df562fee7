#pragma once

#include "runtime/storage/SharedStorage.h"

namespace platform {

// Tells the family, once in a run, the first time a store on this device is found damaged
// or cannot be written: a popup with only an OK button, with play going on behind it. A
// notice heard before the shell can show popups waits until it can.
class StoreNotices {
public:
    StoreNotices() = delete;

    // From now on the stores' notices are heard.
    static void connect();
    // Popups can be shown: a notice that waits is shown now.
    static void ready();
    // Forgets the notice and the handler, for a fresh start.
    static void reset();

    static bool shown() { return _shown; }

private:
    static void hear(const rt::SharedStorage::Notice& notice);
    static void show();

    static inline bool _heard = false;
    static inline bool _ready = false;
    static inline bool _shown = false;
    static inline rt::SharedStorage::Notice::Kind _kind = rt::SharedStorage::Notice::Kind::Damaged;
};

}  // namespace platform
