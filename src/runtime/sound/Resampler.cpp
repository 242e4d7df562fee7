#include "runtime/sound/Resampler.h"

#include <samplerate.h>

#include <cmath>

#include "runtime/core/Trace.h"

namespace rt {

std::vector<float> resampleFrames(const std::vector<float>& interleaved, int channels, int fromRate, int toRate) {
    if (channels < 1 || fromRate < 1 || toRate < 1) return {};
    const std::size_t inFrames = interleaved.size() / static_cast<std::size_t>(channels);
    if (inFrames == 0) return {};
    if (fromRate == toRate) return {interleaved.begin(), interleaved.begin() + static_cast<long>(inFrames * channels)};
    const double ratio = static_cast<double>(toRate) / fromRate;
    const auto outFrames = static_cast<std::size_t>(std::llround(static_cast<double>(inFrames) * ratio));
    // One frame of room: the converter may give one more than the rounded count.
    std::vector<float> out((outFrames + 1) * static_cast<std::size_t>(channels));
    SRC_DATA data{};
    data.data_in = interleaved.data();
    data.input_frames = static_cast<long>(inFrames);
    data.data_out = out.data();
    data.output_frames = static_cast<long>(outFrames + 1);
    data.src_ratio = ratio;
    data.end_of_input = 1;
    if (int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, channels)) {
        Trace::write(std::string("Sound: resampling failed: ") + src_strerror(error));
        return {};
    }
    // Always the rounded length, so a sound's length does not depend on the converter.
    out.resize(outFrames * static_cast<std::size_t>(channels), 0.0f);
    return out;
}

}  // namespace rt
