#include "game/sounds/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "frameworks/utils/Formatter.h"
#include "game/sounds/SoundScheduler.h"
#include "runtime/core/Trace.h"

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
        SoundChoice choice{entry, 1, band.from};
        if (!noise) {
            choice.loops = band.voiceLoops;
            // A recording of unknown length counts as fitting once.
            if (choice.loops == 0)
                choice.loops =
                    entry.lengthMs() > 0 ? static_cast<int>(std::min(std::trunc(duration / entry.lengthMs()), 1e6)) : 1;
        }
        return choice;
    }
    return std::nullopt;
}

}  // namespace game

namespace game {

SoundObjectPtr SoundManager::playSound(double startTime, double duration, std::int32_t animalIndex, std::int32_t side,
                                       const std::string& audioType, SoundObject::Callback callback) {
    std::optional<SoundChoice> choice = selectSound(duration, audioType, animalIndex);
    if (!choice) return nullptr;
    const bool noise = audioType == "sound";
    double length = choice->sound.lengthMs();
    double silentMs = 0;
    if (choice->sound.sound.empty()) {
        // A noise is as long as its band; a spoken name fills the duration.
        silentMs = noise ? choice->bandMs : duration / std::max(choice->loops, 1);
        length = silentMs;
        rt::Trace::write("SoundManager::playSound: " + choice->sound.symbol + " is missing; " +
                         fw::Formatter::plainText(silentMs * std::max(choice->loops, 1)) +
                         " ms of silence stand in for it");
    }
    double delay = startTime;
    if (!noise) delay += std::max((duration - length * choice->loops) / 2, 0.0) / 1000;
    auto sound = std::make_shared<SoundObject>(delay, duration, animalIndex, side, std::move(callback),
                                               choice->sound.sound, choice->sound.symbol, choice->loops, silentMs);
    SoundScheduler::instance().add(sound);
    return sound;
}

}  // namespace game
