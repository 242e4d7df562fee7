#include "game/sounds/SoundManager.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

struct Band {
    double from;
    ImportSounds::SoundList* noise;
    ImportSounds::SoundList* voice;
    int voiceLoops;  // 0: as many as fit
};

const Band* bands() {
    static const Band table[] = {
        {5000, &ImportSounds::_5sSoundList, &ImportSounds::_longVoiceList, 0},
        {4000, &ImportSounds::_4sSoundList, &ImportSounds::_longVoiceList, 0},
        {3000, &ImportSounds::_3sSoundList, &ImportSounds::_longVoiceList, 2},
        {2000, &ImportSounds::_2sSoundList, &ImportSounds::_longVoiceList, 1},
        {1000, &ImportSounds::_1sSoundList, &ImportSounds::_shortVoiceList, 2},
        {500, &ImportSounds::_05sSoundList, &ImportSounds::_shortVoiceList, 1},
    };
    return table;
}

}  // namespace

double SoundManager::findLongestDuration(int animalIndex) {
    if (animalIndex < 0 || animalIndex >= ANIMAL_COUNT) return 0;
    for (int i = 0; i < 6; ++i)
        if (!(*bands()[i].noise)[animalIndex].empty()) return bands()[i].from;
    return 0;
}

std::optional<SoundChoice> SoundManager::selectSound(double duration, const std::string& audioType, int animalIndex) {
    if (animalIndex < 0 || animalIndex >= ANIMAL_COUNT) return std::nullopt;
    for (int i = 0; i < 6; ++i) {
        const Band& band = bands()[i];
        if (!(duration >= band.from)) continue;
        const bool noise = audioType == "sound";
        const SoundEntry& entry = (*(noise ? band.noise : band.voice))[animalIndex];
        if (entry.empty()) return std::nullopt;
        SoundChoice choice{entry, 1};
        if (!noise) {
            choice.loops = band.voiceLoops;
            // A recording of unknown length counts as fitting once.
            if (choice.loops == 0)
                choice.loops = entry.lengthMs() > 0 ? static_cast<int>(std::min(std::trunc(duration / entry.lengthMs()), 1e6)) : 1;
        }
        return choice;
    }
    return std::nullopt;
}

}  // namespace game
