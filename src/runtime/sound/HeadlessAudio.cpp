/*
 * Drives a mixer in blocks of bounded size and can copy the result into two capture vectors. The
 * frame count advances whether or not capture is on, and mixUntilMs() measures its target against
 * it. Captured samples pile up until cleared, across stops and restarts.
 */
#include "runtime/sound/HeadlessAudio.h"

#include <algorithm>

#include "runtime/sound/WavWriter.h"

namespace rt {

HeadlessAudio::HeadlessAudio(Mixer& mixer, std::size_t blockFrames)
    : _mixer(mixer), _block(std::max<std::size_t>(blockFrames, 1)), _buffer(2 * _block) {
    // Every request made before a mix() reaches it: scheduling needs no margin here.
    _mixer.setOutputBlock(0);
}

void HeadlessAudio::mix(std::size_t frames) {
    while (frames > 0) {
        const std::size_t n = std::min(frames, _block);
        _mixer.render(_buffer.data(), n);
        if (_capturing) {
            for (std::size_t i = 0; i < n; ++i) {
                _left.push_back(_buffer[2 * i]);
                _right.push_back(_buffer[2 * i + 1]);
            }
        }
        _mixed += n;
        frames -= n;
    }
}

// The target is absolute: for 100 ms it is frame 4410, so with 4096 frames already mixed only 314
// more are. A time already reached mixes nothing.
void HeadlessAudio::mixUntilMs(std::int64_t ms) {
    const std::uint64_t target = Mixer::framesForMs(static_cast<double>(ms));
    if (target > _mixed) mix(static_cast<std::size_t>(target - _mixed));
}

void HeadlessAudio::startCapture() { _capturing = true; }

void HeadlessAudio::clearCapture() {
    _left.clear();
    _right.clear();
}

bool HeadlessAudio::writeCapture(const std::string& wavPath) const {
    std::vector<float> interleaved(2 * _left.size());
    for (std::size_t i = 0; i < _left.size(); ++i) {
        interleaved[2 * i] = _left[i];
        interleaved[2 * i + 1] = _right[i];
    }
    return WavWriter::save(wavPath, interleaved.data(), _left.size(), 2, Mixer::RATE);
}

}  // namespace rt
