#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/TweenTarget.h"

namespace tp::testing {

// A tween target with named numeric properties.
class Props : public rt::TweenTarget {
public:
    std::map<std::string, double, std::less<>> values;
    double getTweenProperty(std::string_view name) const override {
        auto it = values.find(name);
        return it == values.end() ? 0.0 : it->second;
    }
    void setTweenProperty(std::string_view name, double value) override { values[std::string(name)] = value; }
    double operator[](const std::string& name) const { return getTweenProperty(name); }
};

// A clip with numbered frames that remembers every frame it was sent to.
class Clip : public rt::FrameTarget {
public:
    explicit Clip(int frames) : _frames(frames) {}
    int totalFrames() const override { return _frames; }
    int currentFrame() const override { return _current; }
    void gotoAndStop(int frame) override {
        _current = frame;
        shown.push_back(frame);
    }
    std::vector<int> shown;

private:
    int _frames;
    int _current = 1;
};

}  // namespace tp::testing
