/*
 * Lets SDL pull audio from the mixer. open() asks for a stereo float device and unpauses it; from
 * then on SDL calls the static callback on its own thread, and that has Mixer::render fill the
 * buffer. SDL holds this object's address, so the object and the mixer must outlive the open
 * device; the destructor closes it.
 */
#include "runtime/sound/SdlAudioOutput.h"

#include <SDL.h>

#include "runtime/core/Trace.h"

namespace rt {

SdlAudioOutput::SdlAudioOutput(Mixer& mixer, int blockFrames) : _mixer(mixer), _blockFrames(blockFrames) {}

SdlAudioOutput::~SdlAudioOutput() { close(); }

bool SdlAudioOutput::open() {
    if (_device) return true;
    if (!_initialised) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Trace::write(std::string("SdlAudioOutput::open: no audio: ") + SDL_GetError());
            return false;
        }
        _initialised = true;
    }
    SDL_AudioSpec want{};
    want.freq = Mixer::RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(_blockFrames);
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the mixer always
    // works at its own rate and the sample clock stays exact.
    _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (_device == 0) {
        Trace::write(std::string("SdlAudioOutput::open: cannot open the audio device: ") + SDL_GetError());
        return false;
    }
    // Set while the device is still paused, as SDL opens it, so the mixer knows the block before
    // the first callback.
    _mixer.setOutputBlock(have.samples);
    SDL_PauseAudioDevice(_device, 0);
    return true;
}

void SdlAudioOutput::close() {
    // Closed before the subsystem is shut down; after this call SDL no longer runs the callback.
    if (_device) SDL_CloseAudioDevice(_device);
    _device = 0;
    if (_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _initialised = false;
}

std::string SdlAudioOutput::driver() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

void SdlAudioOutput::callback(void* self, std::uint8_t* stream, int bytes) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    // A stereo float frame takes 8 bytes, so 8192 bytes ask for 1024 frames.
    output->_mixer.render(reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
}

}  // namespace rt
