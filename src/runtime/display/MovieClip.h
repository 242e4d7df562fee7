#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/TweenTarget.h"
#include "runtime/display/Sprite.h"

namespace rt {

// A sprite with numbered frames from 1, each a set of children and an optional label.
// It shows one frame and never moves on by itself. A clip with no frames has one empty
// frame. Children added by code (not part of any frame) stay above the frame's children
// whatever frame is shown.
class MovieClip : public Sprite, public FrameTarget {
public:
    static std::shared_ptr<MovieClip> create() { return std::make_shared<MovieClip>(); }

    // Appends a frame; an instance may appear in several frames (it then stays put).
    // Returns the frame's number.
    int addFrame(std::vector<DisplayObjectPtr> children, std::string label = "");

    int totalFrames() const override;
    int currentFrame() const override { return _current; }
    // The label of the current frame, or of the nearest labelled frame before it; empty
    // when none.
    std::string currentLabel() const;
    // The label of the current frame itself, empty when it has none.
    std::string currentFrameLabel() const;
    const std::vector<std::string>& labels() const { return _labels; }

    // Frames out of range are clamped to 1..totalFrames.
    void gotoAndStop(int frame) override;
    std::weak_ptr<const void> lifetime() const override { return DisplayObject::lifetime(); }
    // An unknown label leaves the frame as it was (a trace line says so).
    void gotoAndStop(std::string_view label);
    void stop() {}
    void nextFrame() { gotoAndStop(_current + 1); }
    void prevFrame() { gotoAndStop(_current - 1); }

    // A frame's children (1-based), for loaders and tests.
    const std::vector<DisplayObjectPtr>& frameChildren(int frame) const;

private:
    void show(int frame);

    std::vector<std::vector<DisplayObjectPtr>> _frames;
    std::vector<std::string> _labels;
    int _current = 1;
};

using MovieClipPtr = std::shared_ptr<MovieClip>;

}  // namespace rt
