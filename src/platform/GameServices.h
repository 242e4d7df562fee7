#pragma once

// What the game may use of the shell, and the one platform header the game includes: the
// facade (Platform: the dispatchers, the display metrics, the game layer, the guide, the
// player, the day, the store, the strings, progress and the end of the game), the handler
// contract and life cycle the game implements, and the shell types the facade hands out or
// the game builds on (the player's record, the training log, the button).

#include "platform/IPlatformInterface.h"
#include "platform/Platform.h"
#include "platform/analytics/DataManager.h"
#include "platform/analytics/Session.h"
#include "platform/data/UserData.h"
#include "platform/handler/PlatformHandler.h"
#include "platform/ui/SimpleButton.h"
