#include "sound-pack/Catalogue.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "sound-pack/Audio.h"

namespace soundpack {

const Band BANDS[6] = {{"5", 5000}, {"4", 4000}, {"3", 3000}, {"2", 2000}, {"1", 1000}, {"05", 500}};

namespace {

// Which noise lengths each animal has: 5, 4, 3, 2, 1 and 0.5 seconds.
const char* const PRESENCE[ANIMAL_COUNT] = {
    "xxxxxx",  // 0 bee
    "x--x--",  // 1 bobcat
    "xxxxxx",  // 2 meowing cat
    "xx-xxx",  // 3 purring cat
    "xxxxxx",  // 4 chicken
    "xxxxxx",  // 5 chimp
    "x--x--",  // 6 cow
    "xxxxxx",  // 7 cricket
    "xxxxxx",  // 8 crow
    "xxxxxx",  // 9 dog
    "x-xx--",  // 10 donkey
    "x-x---",  // 11 elephant
    "xxxxxx",  // 12 frogs
    "xxxxxx",  // 13 galloping horse
    "xxxxxx",  // 14 owl
    "xxxxx-",  // 15 pig
    "xxxxxx",  // 16 rattlesnake
    "x-xxx-",  // 17 seagulls
    "xxxxxx",  // 18 seal
    "x-----",  // 19 wolf
    "-x-x--",  // 20 tiger
    "--xxx-",  // 21 bird
    "--xxx-",  // 22 duck
    "--x---",  // 23 hawk
    "--xx--",  // 24 horse
    "--xxx-",  // 25 sheep
    "---x--",  // 26 rooster
    "----xx",  // 27 goose
};

std::vector<SymbolInfo> makeSymbols() {
    std::vector<SymbolInfo> list;
    for (int code = 0; code < ANIMAL_COUNT; ++code) {
        for (int b = 0; b < 6; ++b)
            if (hasNoise(code, b))
                list.push_back({"animalSound" + std::to_string(code) + "_" + BANDS[b].tag + "s",
                                SymbolKind::AnimalNoise, code, BANDS[b].millis});
        list.push_back({"animalVoice" + std::to_string(code) + "_long", SymbolKind::AnimalNameLong, code, 0});
        if (hasShortName(code))
            list.push_back({"animalVoice" + std::to_string(code) + "_short", SymbolKind::AnimalNameShort, code, 0});
    }
    auto add = [&](const std::string& s, SymbolKind kind) { list.push_back({s, kind, -1, 0}); };
    for (int i = 1; i <= 16; ++i) add("SndPositive" + std::to_string(i), SymbolKind::Speech);
    for (int i = 1; i <= 5; ++i) add("SndBonus" + std::to_string(i), SymbolKind::Speech);
    for (const char* s : {"SndDoubleBubbleIntro", "SndD", "SndO", "SndU", "SndB", "SndL", "SndE", "SndAwesome",
                          "SndBeforeStarting", "SndBeforeStartingRoundTwo", "SndClickBothAnimals",
                          "SndClickAllAnimals", "SndClickBubblesToStack", "SndClickBubblesToStackReminder",
                          "SndAimForTheStars", "SndNewAnimalsLevel1", "SndNewAnimalsLevel2", "SndNewAnimalsLevel3",
                          "SndTapToRepeatAnimal", "SndTapWhichSide", "SndTapTurnHeadphonesAround"})
        add(s, SymbolKind::Speech);
    for (const char* s : {"SndSelectCorrect", "SndSelectWrong", "SndPop", "SndPopPop", "SndThud"})
        add(s, SymbolKind::Effect);
    for (int i = 1; i <= 5; ++i) add("SndTap" + std::to_string(i), SymbolKind::HeadphoneTap);
    return list;
}

}  // namespace

bool hasNoise(int code, int bandIndex) {
    return code >= 0 && code < ANIMAL_COUNT && bandIndex >= 0 && bandIndex < 6 && PRESENCE[code][bandIndex] == 'x';
}

bool hasShortName(int code) { return hasNoise(code, 4); }

const std::vector<SymbolInfo>& allSymbols() {
    static const std::vector<SymbolInfo> symbols = makeSymbols();
    return symbols;
}

std::optional<SymbolInfo> findSymbol(const std::string& symbol) {
    for (const SymbolInfo& s : allSymbols())
        if (s.symbol == symbol) return s;
    return std::nullopt;
}

std::map<std::string, std::string> readTexts(const std::string& path, std::vector<std::string>* problems) {
    std::map<std::string, std::string> texts;
    std::ifstream in(path);
    auto problem = [&](const std::string& p) {
        if (problems) problems->push_back(path + ": " + p);
    };
    if (!in) {
        problem("cannot be read");
        return texts;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto tab = line.find('\t');
        if (tab == std::string::npos) {
            problem("line " + std::to_string(number) + " has no tab");
            continue;
        }
        std::string symbol = line.substr(0, tab), text = line.substr(tab + 1);
        auto info = findSymbol(symbol);
        if (!info || info->kind == SymbolKind::AnimalNoise || info->kind == SymbolKind::Effect ||
            info->kind == SymbolKind::HeadphoneTap) {
            problem("line " + std::to_string(number) + ": " + symbol + " is not a spoken sound");
            continue;
        }
        if (!texts.emplace(symbol, text).second) problem("line " + std::to_string(number) + ": " + symbol + " twice");
    }
    return texts;
}

std::vector<std::string> missingSymbols(const std::string& packDir) {
    std::vector<std::string> missing;
    for (const SymbolInfo& s : allSymbols()) {
        std::string path = packDir + "/" + s.symbol + ".wav";
        std::error_code ec;
        auto audio = std::filesystem::is_regular_file(path, ec) ? readAudio(path) : std::nullopt;
        if (!audio || audio->rate != PACK_RATE) missing.push_back(s.symbol);
    }
    return missing;
}

}  // namespace soundpack
