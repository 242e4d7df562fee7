/*
 * Keeps the catalogue of animal recordings as eight lists indexed by animal code: six noise cuts
 * and two forms of the spoken name. init fills the symbols from PRESENCE and, when given a lookup,
 * the sounds as well. initDeferred fills only the symbols and keeps the lookup and preloader, so
 * that load can fetch the sounds of chosen animals later.
 */
#include "game/sounds/ImportSounds.h"

#include "runtime/core/Trace.h"

namespace game {

ImportSounds::SoundList ImportSounds::_5sSoundList;
ImportSounds::SoundList ImportSounds::_4sSoundList;
ImportSounds::SoundList ImportSounds::_3sSoundList;
ImportSounds::SoundList ImportSounds::_2sSoundList;
ImportSounds::SoundList ImportSounds::_1sSoundList;
ImportSounds::SoundList ImportSounds::_05sSoundList;
ImportSounds::SoundList ImportSounds::_longVoiceList;
ImportSounds::SoundList ImportSounds::_shortVoiceList;

namespace {

// Which noises each animal has, one column per cut: 5 s, 4 s, 3 s, 2 s, 1 s, 0.5 s. Every
// animal has a long spoken name, and a short one exactly when it has a 1-second noise.
constexpr const char* PRESENCE[ImportSounds::ANIMAL_COUNT] = {
    "xxxxxx",  //  0 bee
    "x--x--",  //  1 bobcat
    "xxxxxx",  //  2 cat meows
    "xx-xxx",  //  3 cat purr
    "xxxxxx",  //  4 chicken
    "xxxxxx",  //  5 chimp
    "x--x--",  //  6 cow
    "xxxxxx",  //  7 cricket
    "xxxxxx",  //  8 crow
    "xxxxxx",  //  9 dog
    "x-xx--",  // 10 donkey
    "x-x---",  // 11 elephant
    "xxxxxx",  // 12 frogs
    "xxxxxx",  // 13 running horse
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

// Same order as the columns of PRESENCE; the tag 05 makes symbols such as animalSound0_05s.
constexpr const char* TAGS[6] = {"5", "4", "3", "2", "1", "05"};

// Kept from the last init; while it is empty, load does nothing.
ImportSounds::SoundLookup lookup;
ImportSounds::Preload preloader;
// Marks animals whose sounds need no further fetching, so load skips them.
std::array<bool, ImportSounds::ANIMAL_COUNT> fetched{};

// The order counts: init addresses the first six by band number, and symbolsOf returns its symbols
// in this sequence.
std::array<ImportSounds::SoundList*, 8> allLists() {
    return {&ImportSounds::_5sSoundList,   &ImportSounds::_4sSoundList,   &ImportSounds::_3sSoundList,
            &ImportSounds::_2sSoundList,   &ImportSounds::_1sSoundList,   &ImportSounds::_05sSoundList,
            &ImportSounds::_longVoiceList, &ImportSounds::_shortVoiceList};
}

}  // namespace

std::string ImportSounds::noiseSymbol(int code, const std::string& tag) {
    return "animalSound" + std::to_string(code) + "_" + tag + "s";
}

std::string ImportSounds::voiceSymbol(int code, bool longName) {
    return "animalVoice" + std::to_string(code) + (longName ? "_long" : "_short");
}

void ImportSounds::init(const SoundLookup& soundOf) {
    lookup = soundOf;
    preloader = nullptr;
    // With a lookup every sound is fetched below, so all animals are marked; without one none are.
    fetched.fill(static_cast<bool>(soundOf));
    const auto lists = allLists();  // the six noise bands first, in the order of TAGS
    auto entry = [&](std::string symbol) {
        SoundEntry e;
        // The lookup comes before the move, which would leave the symbol without its text.
        if (soundOf) e.sound = soundOf(symbol);
        e.symbol = std::move(symbol);
        return e;
    };
    // Each slot is written, absent ones as empty entries, so a repeated init leaves nothing old
    // behind. Bobcat, code 1, with "x--x--" gets the 5 s and 2 s noises and a long name, but no
    // short name because column 4 is a dash.
    for (int code = 0; code < ANIMAL_COUNT; ++code) {
        for (int band = 0; band < 6; ++band)
            (*lists[band])[code] = PRESENCE[code][band] == 'x' ? entry(noiseSymbol(code, TAGS[band])) : SoundEntry{};
        _longVoiceList[code] = entry(voiceSymbol(code, true));
        _shortVoiceList[code] = PRESENCE[code][4] == 'x' ? entry(voiceSymbol(code, false)) : SoundEntry{};
    }
}

void ImportSounds::initDeferred(const SoundLookup& soundOf, const Preload& preload) {
    // init overwrites the lookup, the preloader and the marks, so the two assignments must follow
    // it.
    init();
    lookup = soundOf;
    preloader = preload;
}

// An out-of-range code gives an empty list. Wolf, code 19, gives animalSound19_5s and
// animalVoice19_long.
std::vector<std::string> ImportSounds::symbolsOf(int code) {
    std::vector<std::string> out;
    if (code < 0 || code >= ANIMAL_COUNT) return out;
    for (auto* list : allLists())
        if (!(*list)[code].empty()) out.push_back((*list)[code].symbol);
    return out;
}

bool ImportSounds::loaded(int code) { return code >= 0 && code < ANIMAL_COUNT && fetched[code]; }

void ImportSounds::load(const std::vector<std::int32_t>& codes) {
    if (!lookup) return;
    std::vector<std::int32_t> wanted;
    std::vector<std::string> symbols;
    for (auto code : codes) {
        if (code < 0 || code >= ANIMAL_COUNT || fetched[code]) continue;
        // Marked straight away, so a code that appears twice in the request is taken once.
        fetched[code] = true;
        wanted.push_back(code);
        for (auto& s : symbolsOf(code)) symbols.push_back(std::move(s));
    }
    if (wanted.empty()) return;
    if (preloader) preloader(symbols);
    // Only entries with a symbol are looked up; the others stay silent.
    for (auto code : wanted)
        for (auto* list : allLists())
            if (auto& e = (*list)[code]; !e.empty()) e.sound = lookup(e.symbol);
    rt::Trace::write("ImportSounds::load: " + std::to_string(symbols.size()) + " recordings of " +
                     std::to_string(wanted.size()) + " animals");
}

}  // namespace game
