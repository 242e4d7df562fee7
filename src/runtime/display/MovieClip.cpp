/*
 * Keeps a list of child sets, one per frame, and swaps them in and out of the display list as the
 * current frame changes. Both gotoAndStop forms end in show, which does the swap; labels are held
 * in a parallel list with the same indexes.
 */
#include "runtime/display/MovieClip.h"

#include <algorithm>

#include "runtime/core/Trace.h"

namespace rt {

int MovieClip::addFrame(std::vector<DisplayObjectPtr> children, std::string label) {
    _frames.push_back(std::move(children));
    _labels.push_back(std::move(label));
    int n = static_cast<int>(_frames.size());
    // Calls show directly, because _current is already 1 and gotoAndStop(1) would return at once.
    if (n == 1) show(1);
    return n;
}

int MovieClip::totalFrames() const { return std::max<int>(1, static_cast<int>(_frames.size())); }

std::string MovieClip::currentLabel() const {
    // Searches backwards: with labels "a", "", "" frame 3 gives "a".
    for (int f = std::min<int>(_current, static_cast<int>(_labels.size())); f >= 1; --f)
        if (!_labels[f - 1].empty()) return _labels[f - 1];
    return {};
}

std::string MovieClip::currentFrameLabel() const {
    if (_current < 1 || _current > static_cast<int>(_labels.size())) return {};
    return _labels[_current - 1];
}

const std::vector<DisplayObjectPtr>& MovieClip::frameChildren(int frame) const {
    static const std::vector<DisplayObjectPtr> none;
    if (frame < 1 || frame > static_cast<int>(_frames.size())) return none;
    return _frames[frame - 1];
}

void MovieClip::gotoAndStop(int frame) {
    frame = std::clamp(frame, 1, totalFrames());
    if (frame == _current) return;
    show(frame);
}

void MovieClip::gotoAndStop(std::string_view label) {
    // If a label occurs twice, the first frame wins.
    for (std::size_t i = 0; i < _labels.size(); ++i) {
        if (_labels[i] == label) {
            gotoAndStop(static_cast<int>(i) + 1);
            return;
        }
    }
    Trace::write("MovieClip::gotoAndStop: no frame labelled \"" + std::string(label) + "\" in " +
                 (name().empty() ? std::string("a clip") : name()));
}

void MovieClip::show(int frame) {
    const auto& next = frameChildren(frame);
    const auto& old = frameChildren(_current);
    auto inFrame = [](const std::vector<DisplayObjectPtr>& f, const DisplayObject* o) {
        return std::any_of(f.begin(), f.end(), [o](auto& p) { return p.get() == o; });
    };
    if (frame != _current || numChildren() == 0) {
        // A child that code has since moved to another parent is left there.
        for (auto& c : old)
            if (!inFrame(next, c.get()) && c->parent() == this) removeChild(c.get());
    }
    // The frame's children go under those added by code, in the frame's order.
    int index = 0;
    // Children in both frames are only reordered, never removed and added again. The index is
    // capped so it stays within the child list.
    for (auto& c : next) {
        if (c->parent() == this)
            setChildIndex(c.get(), std::min(index, numChildren() - 1));
        else
            addChildAt(c, std::min(index, numChildren()));
        ++index;
    }
    _current = frame;
    rearranged();
}

}  // namespace rt
