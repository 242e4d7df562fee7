/*
 * Turns recordings into samples at the mixer rate, held as 16-bit mono, float mono or interleaved
 * stereo. A file is decoded, has its non-finite samples zeroed and goes through fromSamples16,
 * which drops extra channels, resamples and folds equal sides into one before a shared, read-only
 * block is built. Input that cannot be used ends as the sound with no block, which the accessors
 * read as silence. Playing only forwards to whichever mixer is current at the time of the call.
 */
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
    // A trailing left sample without its right is dropped, so five values make two frames and the
    // frame count always matches the data.
    if (interleaved.size() % 2) interleaved.pop_back();
    if (interleaved.empty()) return Sound();
    auto data = std::make_shared<Samples>();
    data->frames = interleaved.size() / 2;
    data->stereo = std::move(interleaved);
    return Sound(std::move(data));
}

Sound Sound::fromMonoSamples(std::vector<float> mono, bool keep16) {
    if (mono.empty()) return Sound();
    auto data = std::make_shared<Samples>();
    data->frames = mono.size();
    if (keep16) {
        data->mono16.resize(mono.size());
        // The inverse of FROM_16: 0.5 is stored as 16384 and read back as 0.5. Full scale 1.0
        // would give 32768, one past the 16-bit range, so it is clamped to 32767.
        for (std::size_t i = 0; i < mono.size(); ++i)
            data->mono16[i] = static_cast<std::int16_t>(std::clamp(std::lround(mono[i] * 32768.0f), -32768L, 32767L));
    } else {
        data->mono = std::move(mono);
    }
    return Sound(std::move(data));
}

Sound Sound::fromMono(const std::vector<float>& samples) { return fromSamples(samples, 1, RATE); }

Sound Sound::fromSamples(const std::vector<float>& in, int channels, int rate) {
    return fromSamples16(in, channels, rate, false);
}

Sound Sound::fromSamples16(const std::vector<float>& in, int channels, int rate, bool keep16) {
    if (channels < 1 || rate < 1 || in.size() < static_cast<std::size_t>(channels)) return Sound();
    // Only the first two channels are heard: they alone are kept, then resampled together.
    const std::size_t from = static_cast<std::size_t>(channels), kept = std::min<std::size_t>(from, 2);
    const std::size_t frames = in.size() / from;
    std::vector<float> picked(frames * kept);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < kept; ++c) picked[f * kept + c] = in[f * from + c];
    // A failed resampling returns no samples, and both paths below turn that into the silent
    // sound.
    if (rate != RATE) picked = resampleFrames(picked, static_cast<int>(kept), rate, RATE);
    if (kept == 1) return fromMonoSamples(std::move(picked), keep16);
    const std::size_t out = picked.size() / 2;
    bool same = true;
    // Stops at the first frame whose sides differ. The match must be exact, since only the left
    // side is kept. Real stereo stays float even when keep16 is set.
    for (std::size_t f = 0; same && f < out; ++f) same = picked[2 * f] == picked[2 * f + 1];
    // Two equal sides are one channel.
    if (!same) return fromStereo(std::move(picked));
    std::vector<float> mono(out);
    for (std::size_t f = 0; f < out; ++f) mono[f] = picked[2 * f];
    return fromMonoSamples(std::move(mono), keep16);
}

float Sound::sample(std::uint64_t frame, int side) const {
    // This check must come first: it bounds the index and ensures that one of the three stores is
    // filled.
    if (!_samples || frame >= _samples->frames) return 0;
    if (!_samples->mono16.empty()) return _samples->mono16[frame] * FROM_16;
    if (!_samples->mono.empty()) return _samples->mono[frame];
    return _samples->stereo[2 * frame + (side ? 1 : 0)];
}

std::size_t Sound::memoryBytes() const {
    if (!_samples) return 0;
    // At most one store is filled, so the sum is its size. Copies share the block, so adding up
    // copies counts it again.
    return _samples->mono16.size() * sizeof(std::int16_t) +
           (_samples->mono.size() + _samples->stereo.size()) * sizeof(float);
}

Sound Sound::fromFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        Trace::write("Sound::fromFile: cannot read " + path + ": " + sf_strerror(nullptr));
        return Sound();
    }
    Sound result;
    // Checked before the buffer is sized from these header values. At 44100 Hz the limit is
    // 26,460,000 frames; the product is 64-bit, so a high rate cannot overflow it.
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0 || info.frames > MAX_SECONDS * info.samplerate) {
        Trace::write("Sound::fromFile: refused " + path + ": " + std::to_string(info.channels) + " channels, " +
                     std::to_string(info.samplerate) + " Hz, " + std::to_string(info.frames) + " frames");
    } else {
        std::vector<float> samples(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
        const sf_count_t got = sf_readf_float(file, samples.data(), info.frames);
        // A short file still plays what was decoded. The buffer is cut to that length, or the rest
        // would play as trailing silence.
        if (got < info.frames) {
            Trace::write("Sound::fromFile: " + path + " ends early: " + std::to_string(got) + " of " +
                         std::to_string(info.frames) + " frames");
            samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) *
                           static_cast<std::size_t>(info.channels));
        }
        // Damaged files may decode to NaN or infinities, which would poison the whole mix.
        for (float& s : samples)
            if (!std::isfinite(s)) s = 0.0f;
        // 16 bits and less lose nothing kept in 16 bits.
        const int depth = info.format & SF_FORMAT_SUBMASK;
        const bool keep16 = depth == SF_FORMAT_PCM_16 || depth == SF_FORMAT_PCM_S8 || depth == SF_FORMAT_PCM_U8;
        result = fromSamples16(samples, info.channels, info.samplerate, keep16);
    }
    sf_close(file);
    return result;
}

SoundChannel Sound::play(double startMs, int loops, double pan) const {
    return Mixer::current().play(*this, startMs, loops, pan);
}

SoundChannel Sound::playAt(std::uint64_t frame, double startMs, int loops, double pan, SoundBus bus) const {
    return Mixer::current().playAt(frame, *this, startMs, loops, pan, bus);
}

}  // namespace rt
