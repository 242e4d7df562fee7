#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/sounds/ImportSounds.h"

namespace soundpack {

constexpr int ANIMAL_COUNT = game::ImportSounds::ANIMAL_COUNT;

// The noise lengths an animal can have, longest first, with their symbol tags.
struct Band {
    const char* tag;  // "5" ... "1", "05"
    int millis;
};
extern const Band BANDS[6];

enum class SymbolKind { AnimalNoise, AnimalNameLong, AnimalNameShort, Speech, Effect, HeadphoneTap };

struct SymbolInfo {
    std::string symbol;
    SymbolKind kind = SymbolKind::Effect;
    int code = -1;   // animal code for the animal kinds
    int millis = 0;  // band length of a noise
};

// Every sound the game asks for, in a fixed order: for each animal its noises (only the
// lengths it has) and its names, as the game's sound catalogue lists them, then the spoken
// lines, effects and headphone-check sounds.
const std::vector<SymbolInfo>& allSymbols();
std::optional<SymbolInfo> findSymbol(const std::string& symbol);

// Whether animal `code` has a noise of band `bandIndex` (0 = 5 s ... 5 = 0.5 s).
bool hasNoise(int code, int bandIndex);
bool hasShortName(int code);

// The spoken texts by symbol, read from a file of "Symbol<TAB>text" lines ('#' starts a
// comment line). Problems (a line without a tab, a symbol read twice, an unknown symbol)
// go to `problems`.
std::map<std::string, std::string> readTexts(const std::string& path, std::vector<std::string>* problems);

// The symbols in a pack folder that are missing or unreadable, in catalogue order.
std::vector<std::string> missingSymbols(const std::string& packDir);

}  // namespace soundpack
