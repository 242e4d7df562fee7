/*
 * Measures frame times, physics steps and memory, and writes them on three stacked text lines.
 * Frame and physics times go into separate sums, each shown and cleared when its own countdown
 * runs out, so neither depends on the other being called. Memory is read at every update.
 */
#include "frameworks/utils/FpsCounter.h"

#include <cmath>
#include <string>

#include "frameworks/utils/ClassUtil.h"
#include "runtime/app/Application.h"
#include "runtime/core/Clock.h"

namespace fw {

TP_REGISTER_CLASS(fw::FpsCounter);

namespace {

std::string rounded(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

}  // namespace

FpsCounter::FpsCounter() : _lastUpdate(rt::Clock::millisSinceStart()) {
    rt::TextFormat format;
    format.color = COLOR;
    const double top[3] = {0, 15, 30};
    for (int i = 0; i < 3; ++i) {
        auto& line = _lines[i];
        line = rt::TextField::create();
        line->setDefaultTextFormat(format);
        line->setSelectable(false);
        line->setText("...");
        line->setY(top[i]);
        addChild(line);
    }
    _lines[1]->setWidth(150);
}

void FpsCounter::update() {
    const std::int64_t now = rt::Clock::millisSinceStart();
    // The first difference runs from construction, so time spent before the first update counts
    // towards the first average.
    _frameSum += static_cast<double>(now - _lastUpdate);
    _lastUpdate = now;
    if (--_frameCountdown <= 0) {
        // 30 frames over 500 ms average 16.67 ms, and 1000 / 16.67 is shown as 60.
        const double average = _frameSum / AVERAGE_OVER;
        // A frame shorter than the clock can tell counts as one millisecond.
        _lines[0]->setText(rounded(1000 / std::max(average, 1.0)) + " fps average");
        _frameSum = 0;
        _frameCountdown = AVERAGE_OVER;
    }
    _memory = static_cast<double>(rt::Application::memoryInUse()) / (1024.0 * 1024.0);
    const long long shown = std::llround(_memory);
    // The text is set only when the rounded figure changes; the starting -1 matches no real
    // amount, so the first update writes the line.
    if (shown != _shownMegabytes) {
        _shownMegabytes = shown;
        _lines[2]->setText(std::to_string(shown) + " MB used");
    }
}

void FpsCounter::updatePhys(std::int64_t startTime) {
    _physSum += static_cast<double>(rt::Clock::millisSinceStart() - startTime);
    if (--_physCountdown <= 0) {
        const double average = _physSum / AVERAGE_OVER;
        _lines[1]->setText("Physics step: " + rounded(average) + " ms (" + rounded(1000 / std::max(average, 1.0)) +
                           " fps)");
        _physSum = 0;
        _physCountdown = AVERAGE_OVER;
    }
}

}  // namespace fw
