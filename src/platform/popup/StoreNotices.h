#pragma once

#include "runtime/storage/SharedStorage.h"

namespace platform {

// Tells the family, once in a run, the first time a store on this device is found damaged
// or cannot be written: a popup with only an OK button, with play going on behind it. A
// notice heard before the shell can show popups waits until it can. What was heard lives
// in the run's context.
class StoreNotices {
public:
    StoreNotices() = delete;

    // From now on the stores' notices are heard.
    static void connect();
    // Popups can be shown: a notice that waits is shown now.
    static void ready();
    // Hears no more and forgets what was heard.
    static void reset();

    static bool shown();

private:
    struct State;
    static State& state();
    static void hear(const rt::SharedStorage::Notice& notice);
    static void show();
};

}  // namespace platform
