#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/sounds/ImportSounds.h"
#include "game/sounds/SoundObject.h"

namespace game {

// Which recording an animal sound of a given length and kind is played from.
struct SoundChoice {
    SoundEntry sound;
    // How many times the recording plays in a row.
    int loops = 1;
    // The lower bound of the band the duration fell in, ms: a noise's nominal length.
    double bandMs = 0;
};

// The entry point of the game's animal sounds; reads the catalogue's lists.
class SoundManager : public ImportSounds {
public:
    static constexpr std::int32_t SIDE_LEFT = 0;
    static constexpr std::int32_t SIDE_RIGHT = 1;
    static constexpr std::int32_t SIDE_CENTER = 2;
    // Every sound but a presentation plays 6 dB down, and 18 dB further down while a
    // presentation plays (Mixer::DUCK_DB): a pack sound peaking at -1.1 dBFS then adds at
    // most -25.1 dBFS (0.056) to an animal at its -1.1 dBFS peak (0.881), and the sum stays
    // under MIX_LIMIT; the limiter holds anything more (several at once) on the centred
    // sounds alone.
    static constexpr float CENTRED_LEVEL = 0.5f;
    static constexpr float MIX_LIMIT = 0.99f;

    // Plays the animal's recording that the band rule picks for `duration` ms of kind
    // `audioType`, after `startTime` seconds, to `side` (any other value: both ears). A
    // spoken name is repeated as the band says and centred in the duration. None when the
    // catalogue has no such recording; a recording the assets lack is played as silence
    // of its length, so that whoever waits for it goes on.
    static SoundObjectPtr playSound(double startTime, double duration, std::int32_t animalIndex, std::int32_t side,
                                    const std::string& audioType, SoundObject::Callback callback = {});

    // One sound of a round's presentation.
    struct Presentation {
        std::int32_t animalIndex = 0;
        std::int32_t side = SIDE_LEFT;
        std::string audioType;
        // The ear that starts later, and which of its presentations (from 0).
        bool trailing = false;
        std::int32_t index = 0;
        SoundObject::Callback callback;
    };
    // Places every sound of a round, both ears and each presentation, at once: each one's
    // first frame is worked out from `playDuration`, the overlap and the spacing together
    // (PresentationTiming), so that no timer decides an onset. The objects come back in
    // the order asked for, none where the catalogue has no recording.
    static std::vector<SoundObjectPtr> presentRound(std::int32_t playDuration, double overlap,
                                                    std::vector<Presentation> sounds);

    // The longest noise the animal has, in ms (5000 down to 500); 0 for an unknown code or
    // an animal without noises.
    static double findLongestDuration(int animalIndex);

    // The band rule: the recording for `duration` ms of kind `audioType` ("sound" for the
    // noise, anything else for the spoken name), or none below 500 ms, for an unknown code
    // or a missing recording. A spoken name in the 4 and 5 second bands repeats as often
    // as it fits, counted from the recording's length.
    static std::optional<SoundChoice> selectSound(double duration, const std::string& audioType, int animalIndex);
};

}  // namespace game
