#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace soundpack {

// Every sound of the pack is mono at this rate, the mixer's rate.
constexpr int PACK_RATE = 44100;

// Mono samples in [-1, 1] at a sample rate.
struct Audio {
    int rate = PACK_RATE;
    std::vector<float> samples;

    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0.0; }
};

// Reads any file libsndfile decodes (WAV, OGG, MP3, ...), mixing all channels down to one.
// Gives nothing, with the reason in `error`, when the file cannot be read or holds no samples.
std::optional<Audio> readAudio(const std::string& path, std::string* error = nullptr);

// Writes 16-bit PCM WAV. Same samples, same bytes: nothing time- or host-dependent goes in.
bool writeWav(const std::string& path, const Audio& audio, std::string* error = nullptr);

}  // namespace soundpack
