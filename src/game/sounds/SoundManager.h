#pragma once

#include <optional>
#include <string>

#include "game/sounds/ImportSounds.h"

namespace game {

// Which recording an animal sound of a given length and kind is played from.
struct SoundChoice {
    SoundEntry sound;
    // How many times the recording plays in a row.
    int loops = 1;
};

// The entry point of the game's animal sounds; reads the catalogue's lists.
class SoundManager : public ImportSounds {
public:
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
