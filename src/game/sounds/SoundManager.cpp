/*
 * Turns a request for an animal sound into scheduled sound objects. The duration picks a band, the
 * band picks a recording and a repeat count, and the resulting object is handed to the scheduler.
 * A single sound gets a delay in seconds, while a round has each onset worked out in mixer frames
 * and is added in one go. A recording without audio data still yields an object, timed as silence,
 * so its callbacks keep their place.
 */
#include "game/sounds/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "frameworks/utils/Formatter.h"
#include "game/sounds/PresentationTiming.h"
#include "game/sounds/SoundScheduler.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/Mixer.h"

namespace game {

namespace {

// One row of the duration rule: it holds from `from` ms up to the `from` of the row before it.
struct Band {
    double from;
    ImportSounds::SoundList* noise;
    ImportSounds::SoundList* voice;
    int voiceLoops;  // 0: as many as fit
};

// The rows must stay longest first, because both searches stop at the first match. Their loops
// count six rows, so a row added or removed means changing them too.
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
    // Longest band first, so the first noise found is the longest: an animal with only 2 s and 1 s
    // noises gives 2000.
    for (int i = 0; i < 6; ++i)
        if (!(*bands()[i].noise)[animalIndex].empty()) return bands()[i].from;
    return 0;
}

std::optional<SoundChoice> SoundManager::selectSound(double duration, const std::string& audioType, int animalIndex) {
    if (animalIndex < 0 || animalIndex >= ANIMAL_COUNT) return std::nullopt;
    for (int i = 0; i < 6; ++i) {
        const Band& band = bands()[i];
        // The first row the duration reaches decides: 2500 ms skips 5000, 4000 and 3000 and lands
        // in the 2000 row. Written as a negation so that a NaN duration matches no row.
        if (!(duration >= band.from)) continue;
        const bool noise = audioType == "sound";
        const SoundEntry& entry = (*(noise ? band.noise : band.voice))[animalIndex];
        // There is no fall back to a shorter band: a gap in the chosen list ends the search.
        if (entry.empty()) return std::nullopt;
        SoundChoice choice{entry, 1, band.from};
        if (!noise) {
            // For a 5000 ms duration and a 1200 ms name, 5000 / 1200 is cut to 4 repeats. The cap
            // at 1e6 keeps the conversion to int in range for very short recordings.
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

namespace {

// How long a recording lasts per repetition, ms; a missing one is stood in for by silence
// (`silentMs`): a noise as long as its band, a spoken name filling the duration.
double lengthOf(const SoundChoice& choice, double duration, bool noise, double& silentMs) {
    silentMs = 0;
    if (!choice.sound.sound.empty()) return choice.sound.lengthMs();
    // A name's silence is split over its repeats: 3000 ms with 2 loops gives 1500 ms each, which
    // fills the duration and leaves nothing to centre.
    silentMs = noise ? choice.bandMs : duration / std::max(choice.loops, 1);
    return silentMs;
}

// Counts in frames rather than milliseconds, so that the round's timing is not rounded here.
std::uint64_t framesOf(const SoundChoice& choice, double silentMs) {
    return choice.sound.sound.empty() ? rt::Mixer::framesForMs(silentMs) : choice.sound.sound.frames();
}

SoundObjectPtr makeSound(const SoundChoice& choice, double delay, double duration, std::int32_t animalIndex,
                         std::int32_t side, double silentMs, SoundObject::Callback callback) {
    if (choice.sound.sound.empty())
        rt::Trace::write("SoundManager::playSound: " + choice.sound.symbol + " is missing; " +
                         fw::Formatter::plainText(silentMs * std::max(choice.loops, 1)) +
                         " ms of silence stand in for it");
    return std::make_shared<SoundObject>(delay, duration, animalIndex, side, std::move(callback), choice.sound.sound,
                                         choice.sound.symbol, choice.loops, silentMs);
}

}  // namespace

SoundObjectPtr SoundManager::playSound(double startTime, double duration, std::int32_t animalIndex, std::int32_t side,
                                       const std::string& audioType, SoundObject::Callback callback) {
    std::optional<SoundChoice> choice = selectSound(duration, audioType, animalIndex);
    if (!choice) return nullptr;
    const bool noise = audioType == "sound";
    double silentMs = 0;
    const double length = lengthOf(*choice, duration, noise, silentMs);
    double delay = startTime;
    // Half the time left over goes before the name, turned from ms into seconds: one 800 ms name
    // in 2000 ms starts 0.6 s later. A name longer than the duration is not moved earlier.
    if (!noise) delay += std::max((duration - length * choice->loops) / 2, 0.0) / 1000;
    auto sound = makeSound(*choice, delay, duration, animalIndex, side, silentMs, std::move(callback));
    SoundScheduler::instance().add(sound);
    return sound;
}

std::vector<SoundObjectPtr> SoundManager::presentRound(std::int32_t playDuration, double overlap,
                                                       std::vector<Presentation> sounds) {
    // Sized up front so that each result keeps its request's index; a skipped request leaves a
    // null pointer there.
    std::vector<SoundObjectPtr> out(sounds.size());
    std::vector<SoundScheduler::Placed> placed;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        Presentation& p = sounds[i];
        std::optional<SoundChoice> choice = selectSound(playDuration, p.audioType, p.animalIndex);
        if (!choice) continue;
        const bool noise = p.audioType == "sound";
        double silentMs = 0;
        // Called for the `silentMs` it fills in; the length itself is not needed, as framesOf
        // counts in frames.
        lengthOf(*choice, playDuration, noise, silentMs);
        // As playSound centres a name: by the repeat count the band gave, 0 included.
        const std::uint64_t spoken =
            noise ? 0 : framesOf(*choice, silentMs) * static_cast<std::uint64_t>(choice->loops);
        // With 2000 ms and an overlap of 0.25 the lag is 1500 ms and the spacing 2000 + 500 + 1500
        // = 4000 ms, so the trailing ear's second noise (index 1) starts at 5500 ms.
        const std::int64_t frames =
            PresentationTiming::onset(playDuration, overlap, {p.trailing, p.index, !noise, spoken});
        // The delay in seconds is derived from the frame, while the exact frame travels beside the
        // object in `placed`.
        auto sound = makeSound(*choice, static_cast<double>(frames) / rt::Mixer::RATE, playDuration, p.animalIndex,
                               p.side, silentMs, std::move(p.callback));
        placed.push_back({sound, frames});
        out[i] = std::move(sound);
    }
    // Added only once every onset is known, so the whole round reaches the scheduler in a single
    // call.
    SoundScheduler::instance().addTogether(placed);
    return out;
}

}  // namespace game
