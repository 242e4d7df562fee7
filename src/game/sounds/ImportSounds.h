#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/Function.h"
#include "runtime/sound/Sound.h"

namespace game {

// One recording of the catalogue: its asset symbol and the decoded sound. An entry with
// an empty symbol is a recording the animal does not have.
struct SoundEntry {
    std::string symbol;
    rt::Sound sound;

    bool empty() const { return symbol.empty(); }
    double lengthMs() const { return sound.length(); }
};

// The animal recordings the game can present: for each of the 28 animal codes its noise
// cut to fixed lengths and its spoken name, long and short.
class ImportSounds {
public:
    static constexpr int ANIMAL_COUNT = 28;
    using SoundList = std::array<SoundEntry, ANIMAL_COUNT>;
    // The sound asset of a symbol, from whoever holds the sounds.
    using SoundLookup = rt::Function<rt::Sound(const std::string&)>;
    // Decodes a batch of symbols ahead, so that the lookups after it find them ready.
    using Preload = rt::Function<void(const std::vector<std::string>&)>;

    static SoundList _5sSoundList;
    static SoundList _4sSoundList;
    static SoundList _3sSoundList;
    static SoundList _2sSoundList;
    static SoundList _1sSoundList;
    static SoundList _05sSoundList;
    static SoundList _longVoiceList;
    static SoundList _shortVoiceList;

    // Rebuilds the eight lists from the table of which recordings exist, each entry with
    // the sound `soundOf` gives for its symbol (silent, of no length, without one).
    static void init(const SoundLookup& soundOf = {});
    // The same lists, but no recording is fetched until its animal's level starts (`load`),
    // which hands that level's symbols to `preload` first.
    static void initDeferred(const SoundLookup& soundOf, const Preload& preload);
    // Fetches the recordings of these animals, at most once each: at a level's start, so
    // that none is decoded mid-round.
    static void load(const std::vector<std::int32_t>& codes);
    static bool loaded(int code);
    // Every recording the animal has.
    static std::vector<std::string> symbolsOf(int code);

    // Asset symbols: animalSound3_2s, animalSound27_05s, animalVoice12_long.
    static std::string noiseSymbol(int code, const std::string& tag);
    static std::string voiceSymbol(int code, bool longName);
};

}  // namespace game
