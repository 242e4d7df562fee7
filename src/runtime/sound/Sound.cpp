#include "runtime/sound/Sound.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "runtime/core/Trace.h"
#include "runtime/sound/Mixer.h"
#include "runtime/sound/Resampler.h"
#include "runtime/sound/SoundChannel.h"

namespace rt {

namespace {

// Longer recordings are refused rather than filling memory; the longest asset is seconds.
constexpr sf_count_t MAX_SECONDS = 600;

}  // namespace

Sound Sound::fromStereo(std::vector<float> interleaved) {
    if (interleaved.size() % 2) interleaved.pop_back();
    return Sound(std::make_shared<const std::vector<float>>(std::move(interleaved)));
}

Sound Sound::fromMono(const std::vector<float>& samples) { return fromSamples(samples, 1, RATE); }

Sound Sound::fromSamples(const std::vector<float>& in, int channels, int rate) {
    if (channels < 1 || rate < 1) return Sound();
    const std::size_t inFrames = in.size() / static_cast<std::size_t>(channels);
    auto at = [&](std::size_t frame, int side) {
        const std::size_t f = std::min(frame, inFrames - 1);
        return in[f * channels + (channels == 1 ? 0 : side)];
    };
    std::vector<float> out;
    if (inFrames == 0) return Sound();
    if (rate == RATE) {
        out.resize(inFrames * 2);
        for (std::size_t f = 0; f < inFrames; ++f) {
            out[2 * f] = at(f, 0);
            out[2 * f + 1] = at(f, 1);
        }
    } else {
        const std::vector<float> converted = resampleFrames(in, channels, rate, RATE);
        const std::size_t frames = converted.size() / static_cast<std::size_t>(channels);
        out.resize(frames * 2);
        for (std::size_t f = 0; f < frames; ++f) {
            out[2 * f] = converted[f * channels];
            out[2 * f + 1] = converted[f * channels + (channels == 1 ? 0 : 1)];
        }
    }
    return fromStereo(std::move(out));
}

Sound Sound::fromFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        Trace::write("Sound::fromFile: cannot read " + path + ": " + sf_strerror(nullptr));
        return Sound();
    }
    Sound result;
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0 || info.frames > MAX_SECONDS * info.samplerate) {
        Trace::write("Sound::fromFile: refused " + path + ": " + std::to_string(info.channels) + " channels, " +
                     std::to_string(info.samplerate) + " Hz, " + std::to_string(info.frames) + " frames");
    } else {
        std::vector<float> samples(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
        const sf_count_t got = sf_readf_float(file, samples.data(), info.frames);
        if (got < info.frames) {
            Trace::write("Sound::fromFile: " + path + " ends early: " + std::to_string(got) + " of " +
                         std::to_string(info.frames) + " frames");
            samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * static_cast<std::size_t>(info.channels));
        }
        // Damaged files may decode to NaN or infinities, which would poison the whole mix.
        for (float& s : samples)
            if (!std::isfinite(s)) s = 0.0f;
        result = fromSamples(samples, info.channels, info.samplerate);
    }
    sf_close(file);
    return result;
}

SoundChannel Sound::play(double startMs, int loops, double pan) const {
    return Mixer::current().play(*this, startMs, loops, pan);
}

SoundChannel Sound::playAt(std::uint64_t frame, double startMs, int loops, double pan) const {
    return Mixer::current().playAt(frame, *this, startMs, loops, pan);
}

}  // namespace rt
