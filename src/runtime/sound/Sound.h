#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt {

class SoundChannel;

// A recording, decoded once into interleaved stereo float frames at the mixer rate, and
// immutable from then on; copies share the samples.
class Sound {
public:
    static constexpr int RATE = 44100;

    // The silent sound of no length: what a missing asset gives. Playing it completes at
    // once.
    Sound() = default;

    // Decodes a WAV, OGG or other file libsndfile reads; mono is spread to both sides, more
    // than two channels keep the first two. A file that cannot be read gives the silent
    // sound and a trace line.
    static Sound fromFile(const std::string& path);
    // From frames already at the mixer rate.
    static Sound fromStereo(std::vector<float> interleaved);
    static Sound fromMono(const std::vector<float>& samples);
    // Resamples `channels`-channel interleaved samples from `rate` to the mixer rate.
    static Sound fromSamples(const std::vector<float>& interleaved, int channels, int rate);

    // Length in milliseconds.
    double length() const { return static_cast<double>(frames()) * 1000.0 / RATE; }
    std::uint64_t frames() const { return _samples ? _samples->size() / 2 : 0; }
    bool empty() const { return frames() == 0; }
    // Interleaved left, right; frames() pairs.
    const float* samples() const { return _samples ? _samples->data() : nullptr; }

    // Plays on the current mixer from `startMs` into the recording, `loops` times in a row
    // (below 1 plays once), with balance `pan` from -1 (left only) to +1 (right only).
    SoundChannel play(double startMs = 0, int loops = 1, double pan = 0) const;
    // The same, with the first sample at mixer frame `frame` exactly (see Mixer::playAt).
    SoundChannel playAt(std::uint64_t frame, double startMs = 0, int loops = 1, double pan = 0) const;

    bool operator==(const Sound& o) const { return _samples == o._samples; }

private:
    explicit Sound(std::shared_ptr<const std::vector<float>> samples) : _samples(std::move(samples)) {}
    std::shared_ptr<const std::vector<float>> _samples;
};

}  // namespace rt
