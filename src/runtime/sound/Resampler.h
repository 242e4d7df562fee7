#pragma once

#include <vector>

namespace rt {

// Band-limited sample-rate conversion of interleaved float frames (windowed-sinc), so that a
// sound recorded at another rate keeps its pitch and gains no aliasing. Gives the frames at
// `toRate`, the same channel count; nothing when the input is empty or a rate is not positive.
std::vector<float> resampleFrames(const std::vector<float>& interleaved, int channels, int fromRate, int toRate);

}  // namespace rt
