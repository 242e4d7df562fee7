#pragma once

#include <cstdint>
#include <memory>

#include "runtime/display/Sprite.h"
#include "runtime/text/TextField.h"

namespace fw {

// The frame-rate and memory read-out of test builds: three lines, the frame average, the
// physics-step average and the memory in use.
class FpsCounter : public rt::Sprite {
public:
    static constexpr std::uint32_t COLOR = 0xAA1144;
    static constexpr int AVERAGE_OVER = 30;

    static std::shared_ptr<FpsCounter> create() { return std::make_shared<FpsCounter>(); }
    FpsCounter();

    // Once a frame.
    void update();
    // Averages the time from `startTime` (Clock::millisSinceStart) to now over 30 calls.
    void updatePhys(std::int64_t startTime);
    void updateEnd() {}

    // Megabytes in use, as of the last update.
    double memory() const { return _memory; }

    const rt::TextFieldPtr& frameLine() const { return _lines[0]; }
    const rt::TextFieldPtr& physicsLine() const { return _lines[1]; }
    const rt::TextFieldPtr& memoryLine() const { return _lines[2]; }

private:
    rt::TextFieldPtr _lines[3];
    double _memory = 0;
    long long _shownMegabytes = -1;
    std::int64_t _lastUpdate;
    double _frameSum = 0;
    int _frameCountdown = AVERAGE_OVER;
    double _physSum = 0;
    int _physCountdown = AVERAGE_OVER;
};

}  // namespace fw
