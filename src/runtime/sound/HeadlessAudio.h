#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/sound/Mixer.h"

namespace rt {

// The output of headless runs and tests: mixes on the calling thread when the application
// advances, in blocks like a device would, and can keep what it mixed so that a test reads
// the left and right samples.
class HeadlessAudio {
public:
    explicit HeadlessAudio(Mixer& mixer = Mixer::current(), std::size_t blockFrames = 512);

    // Mixes `frames` more frames.
    void mix(std::size_t frames);
    // Mixes up to `ms` milliseconds of output since this output was made, for a frame loop
    // that runs on a virtual clock.
    void mixUntilMs(std::int64_t ms);
    std::uint64_t framesMixed() const { return _mixed; }

    // Keeping what is mixed, from the next frame on.
    void startCapture();
    void stopCapture() { _capturing = false; }
    void clearCapture();
    const std::vector<float>& left() const { return _left; }
    const std::vector<float>& right() const { return _right; }
    bool writeCapture(const std::string& wavPath) const;

private:
    Mixer& _mixer;
    std::size_t _block;
    std::vector<float> _buffer;
    std::uint64_t _mixed = 0;
    bool _capturing = false;
    std::vector<float> _left, _right;
};

}  // namespace rt
