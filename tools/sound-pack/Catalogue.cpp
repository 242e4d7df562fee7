/*
 * Builds one ordered list of sound symbols from the game's sound tables and from names fixed here,
 * and answers questions about it. The list is made on first use and then shared: findSymbol
 * searches it, readTexts uses that search to accept or reject lines, and missingSymbols walks it
 * to check a pack folder. The game's tables must be initialised before they are read, which
 * noiseLists takes care of, so code here goes through it first.
 */
#include "sound-pack/Catalogue.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "game/sounds/ImportSounds.h"
#include "sound-pack/Audio.h"

namespace soundpack {

// The position in this array is the band index used throughout, so the order must match the lists
// gathered in noiseLists.
const Band BANDS[6] = {{"5", 5000}, {"4", 4000}, {"3", 3000}, {"2", 2000}, {"1", 1000}, {"05", 500}};

namespace {

// The game's own catalogue says which recordings each animal has.
const std::array<const game::ImportSounds::SoundList*, 6>& noiseLists() {
    // The static's initialiser runs once, on the first call, and fills the game's tables before
    // their addresses are handed out. Pointers are kept, so the tables are not copied.
    static const std::array<const game::ImportSounds::SoundList*, 6> lists = [] {
        game::ImportSounds::init();
        return std::array<const game::ImportSounds::SoundList*, 6>{
            &game::ImportSounds::_5sSoundList, &game::ImportSounds::_4sSoundList, &game::ImportSounds::_3sSoundList,
            &game::ImportSounds::_2sSoundList, &game::ImportSounds::_1sSoundList, &game::ImportSounds::_05sSoundList};
    }();
    return lists;
}

// The order of the pushes here is the order callers see, including the report from missingSymbols.
// Fetching the noise lists first also readies the voice tables read further down.
std::vector<SymbolInfo> makeSymbols() {
    std::vector<SymbolInfo> list;
    const auto& noises = noiseLists();
    for (int code = 0; code < ANIMAL_COUNT; ++code) {
        for (int b = 0; b < 6; ++b)
            if (hasNoise(code, b))
                list.push_back({(*noises[b])[code].symbol, SymbolKind::AnimalNoise, code, BANDS[b].millis});
        // The long name is added without a test, whereas noises and the short name are added only
        // where the game's table has an entry.
        list.push_back({game::ImportSounds::_longVoiceList[code].symbol, SymbolKind::AnimalNameLong, code, 0});
        if (hasShortName(code))
            list.push_back({game::ImportSounds::_shortVoiceList[code].symbol, SymbolKind::AnimalNameShort, code, 0});
    }
    // Sounds that belong to no animal carry code -1 and length 0.
    auto add = [&](const std::string& s, SymbolKind kind) { list.push_back({s, kind, -1, 0}); };
    for (int i = 1; i <= 16; ++i) add("SndPositive" + std::to_string(i), SymbolKind::Speech);
    for (int i = 1; i <= 5; ++i) add("SndBonus" + std::to_string(i), SymbolKind::Speech);
    for (const char* s : {"SndDoubleBubbleIntro",
                          "SndD",
                          "SndO",
                          "SndU",
                          "SndB",
                          "SndL",
                          "SndE",
                          "SndAwesome",
                          "SndBeforeStarting",
                          "SndBeforeStartingRoundTwo",
                          "SndClickBothAnimals",
                          "SndClickAllAnimals",
                          "SndClickBubblesToStack",
                          "SndClickBubblesToStackReminder",
                          "SndAimForTheStars",
                          "SndNewAnimalsLevel1",
                          "SndNewAnimalsLevel2",
                          "SndNewAnimalsLevel3",
                          "SndTapToRepeatAnimal",
                          "SndTapWhichSide",
                          "SndTapTurnHeadphonesAround"})
        add(s, SymbolKind::Speech);
    for (const char* s : {"SndSelectCorrect", "SndSelectWrong", "SndPop", "SndPopPop", "SndThud"})
        add(s, SymbolKind::Effect);
    for (int i = 1; i <= 5; ++i) add("SndTap" + std::to_string(i), SymbolKind::HeadphoneTap);
    return list;
}

}  // namespace

bool hasNoise(int code, int bandIndex) {
    // The range tests come first and short-circuit, so an out-of-range code or band gives false
    // instead of indexing outside the tables.
    return code >= 0 && code < ANIMAL_COUNT && bandIndex >= 0 && bandIndex < 6 &&
           !(*noiseLists()[std::size_t(bandIndex)])[std::size_t(code)].empty();
}

bool hasShortName(int code) {
    // Called for its side effect: the short voice table must be initialised before it is read, and
    // this may be the first call made.
    noiseLists();
    return code >= 0 && code < ANIMAL_COUNT && !game::ImportSounds::_shortVoiceList[std::size_t(code)].empty();
}

const std::vector<SymbolInfo>& allSymbols() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. makeSymbols must not call back into this function, since its static would still be
    // under construction.
    static const std::vector<SymbolInfo> symbols = makeSymbols();
    return symbols;
}

std::optional<SymbolInfo> findSymbol(const std::string& symbol) {
    // A linear search that returns a copy of the first match; an unknown symbol gives nothing.
    for (const SymbolInfo& s : allSymbols())
        if (s.symbol == symbol) return s;
    return std::nullopt;
}

// A bad line is reported and skipped, and reading goes on, so the result holds whatever could be
// used. An unreadable file gives an empty map. `problems` may be null, and the messages are then
// dropped.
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
        // Counted before blank and comment lines are skipped, so reported numbers match those in
        // an editor.
        ++number;
        // getline leaves the carriage return of a Windows line ending, which would otherwise end
        // up in the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto tab = line.find('\t');
        if (tab == std::string::npos) {
            problem("line " + std::to_string(number) + " has no tab");
            continue;
        }
        // Splits at the first tab; further tabs stay in the text. Nothing is trimmed, so a space
        // before the tab makes the symbol unknown.
        std::string symbol = line.substr(0, tab), text = line.substr(tab + 1);
        auto info = findSymbol(symbol);
        // Names and speech lines are accepted. SndPop, for example, is in the catalogue but is an
        // effect, so a text for it is reported just like an unknown symbol.
        if (!info || info->kind == SymbolKind::AnimalNoise || info->kind == SymbolKind::Effect ||
            info->kind == SymbolKind::HeadphoneTap) {
            problem("line " + std::to_string(number) + ": " + symbol + " is not a spoken sound");
            continue;
        }
        // emplace does not overwrite, so the first text for a symbol wins and the later one is
        // reported.
        if (!texts.emplace(symbol, text).second) problem("line " + std::to_string(number) + ": " + symbol + " twice");
    }
    return texts;
}

std::vector<std::string> missingSymbols(const std::string& packDir) {
    std::vector<std::string> missing;
    for (const SymbolInfo& s : allSymbols()) {
        std::string path = packDir + "/" + s.symbol + ".wav";
        // With an error code, the file test reports trouble as false instead of throwing, and the
        // symbol then counts as missing.
        std::error_code ec;
        auto audio = std::filesystem::is_regular_file(path, ec) ? readAudio(path) : std::nullopt;
        // A file that decodes but has another sample rate is listed too, since the pack is held to
        // PACK_RATE.
        if (!audio || audio->rate != PACK_RATE) missing.push_back(s.symbol);
    }
    return missing;
}

}  // namespace soundpack
