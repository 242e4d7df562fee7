#pragma once

#include <cstdint>
#include <string>

#include "runtime/sound/Mixer.h"

namespace rt {

// Plays the mixer through an SDL audio device (44100 Hz stereo float; SDL converts where
// the device differs). The device's thread calls Mixer::render. Runs under
// SDL_AUDIODRIVER=dummy or disk as well.
class SdlAudioOutput {
public:
    explicit SdlAudioOutput(Mixer& mixer = Mixer::current(), int blockFrames = 1024);
    ~SdlAudioOutput();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens and starts the device; false, with a trace line, when there is none.
    bool open();
    void close();
    bool isOpen() const { return _device != 0; }
    std::string driver() const;

private:
    static void callback(void* self, std::uint8_t* stream, int bytes);

    Mixer& _mixer;
    int _blockFrames;
    std::uint32_t _device = 0;
    bool _initialised = false;
};

}  // namespace rt
