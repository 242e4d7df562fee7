/*
 * Reads sound files into mono float samples and writes mono 16-bit WAV files, both through
 * libsndfile. Failure comes back as an empty optional or false, with a text naming the path if the
 * caller passed an error string.
 */
#include "sound-pack/Audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace soundpack {

namespace {
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}
}  // namespace

std::optional<Audio> readAudio(const std::string& path, std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        setError(error, path + ": " + sf_strerror(nullptr));
        return std::nullopt;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        setError(error, path + ": no channels");
        return std::nullopt;
    }
    Audio audio;
    audio.rate = info.samplerate;
    std::vector<float> block(4096 * std::size_t(info.channels));
    for (;;) {
        sf_count_t frames = sf_readf_float(file, block.data(), 4096);
        if (frames <= 0) break;
        for (sf_count_t f = 0; f < frames; ++f) {
            double sum = 0;
            // Channels lie side by side within a frame and are averaged, not added, so the mix
            // cannot grow louder than its loudest channel: 0.8 and 0.4 give 0.6.
            for (int c = 0; c < info.channels; ++c) sum += block[std::size_t(f) * info.channels + c];
            audio.samples.push_back(float(sum / info.channels));
        }
    }
    sf_close(file);
    if (audio.samples.empty()) {
        setError(error, path + ": no samples");
        return std::nullopt;
    }
    return audio;
}

bool writeWav(const std::string& path, const Audio& audio, std::string* error) {
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        setError(error, path + ": " + sf_strerror(nullptr));
        return false;
    }
    // Rounded here rather than by libsndfile so that the peak after quantisation is known.
    std::vector<short> pcm(audio.samples.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        // Clamping first keeps the result within a short. Full scale is 32767 on both sides, so
        // -1.0 becomes -32767.
        double v = std::clamp(double(audio.samples[i]), -1.0, 1.0) * 32767.0;
        pcm[i] = short(std::lround(v));
    }
    sf_count_t written = sf_write_short(file, pcm.data(), sf_count_t(pcm.size()));
    int closed = sf_close(file);
    // Closing can still fail while finishing the file, so its result counts as well.
    if (written != sf_count_t(pcm.size()) || closed != 0) {
        setError(error, path + ": write failed");
        return false;
    }
    return true;
}

}  // namespace soundpack
