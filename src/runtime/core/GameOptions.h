#pragma once

#include <vector>

namespace rt {

// One option of the game's command line. A setting has an environment name and a
// settings.json key; an option with neither is a start parameter (Settings::parameters).
struct GameOption {
    const char* name;         // "data-dir", given as --data-dir=DIR or --data-dir DIR
    const char* valueName;    // "DIR"; null for a flag (--headless, or --headless=0 to turn off)
    const char* environment;  // "TOWERPALS_DATA_DIR", or null
    const char* key;          // "dataDir" in settings.json, or null
    const char* help;
};

// Every option the towerpals executable takes, in --help's order.
const std::vector<GameOption>& gameOptions();

}  // namespace rt
