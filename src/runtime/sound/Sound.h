#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt {

class SoundChannel;

// What a playback is to the mix. A presentation (one ear's stimulus) is mixed at its own
// level and never limited; while one plays, or is about to, every main sound is ducked.
enum class SoundBus : std::uint8_t { Main, Presentation };

// A recording, decoded once at the mixer rate and immutable from then on; copies share the
// samples. A mono recording stays one channel, in 16 bits when it came from a 16-bit file
// (a quarter of the memory of stereo float) and in float otherwise; stereo is kept as
// interleaved float.
class Sound {
public:
    static constexpr int RATE = 44100;

    // The silent sound of no length: what a missing asset gives. Playing it completes at
    // once.
    Sound() = default;

    // Decodes a WAV, OGG or other file libsndfile reads; mono plays on both sides, more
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
    std::uint64_t frames() const { return _samples ? _samples->frames : 0; }
    bool empty() const { return frames() == 0; }
    // 1 or 2 (0 for the silent sound).
    int channels() const { return !_samples ? 0 : _samples->stereo.empty() ? 1 : 2; }
    // The sample of `side` (0 left, 1 right; a mono sound's one sample on both) at a frame.
    float sample(std::uint64_t frame, int side) const;
    // The stored samples, one of them set: mono 16-bit, mono float, or interleaved stereo.
    const std::int16_t* mono16() const {
        return _samples && !_samples->mono16.empty() ? _samples->mono16.data() : nullptr;
    }
    const float* monoFloat() const { return _samples && !_samples->mono.empty() ? _samples->mono.data() : nullptr; }
    const float* stereo() const { return _samples && !_samples->stereo.empty() ? _samples->stereo.data() : nullptr; }
    // Bytes the samples take.
    std::size_t memoryBytes() const;

    // Plays on the current mixer from `startMs` into the recording, `loops` times in a row
    // (below 1 plays once), with balance `pan` from -1 (left only) to +1 (right only).
    SoundChannel play(double startMs = 0, int loops = 1, double pan = 0) const;
    // The same, with the first sample at mixer frame `frame` exactly (see Mixer::playAt).
    SoundChannel playAt(std::uint64_t frame, double startMs = 0, int loops = 1, double pan = 0,
                        SoundBus bus = SoundBus::Main) const;

    bool operator==(const Sound& o) const { return _samples == o._samples; }

    // A 16-bit sample as float, as libsndfile reads them: full scale is 32768.
    static constexpr float FROM_16 = 1.0f / 32768.0f;

private:
    struct Samples {
        std::vector<std::int16_t> mono16;
        std::vector<float> mono, stereo;
        std::uint64_t frames = 0;
    };
    explicit Sound(std::shared_ptr<const Samples> samples) : _samples(std::move(samples)) {}
    static Sound fromMonoSamples(std::vector<float> mono, bool keep16);
    static Sound fromSamples16(const std::vector<float>& interleaved, int channels, int rate, bool keep16);
    std::shared_ptr<const Samples> _samples;
};

}  // namespace rt
