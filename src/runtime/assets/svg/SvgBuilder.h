#pragma once

#include "runtime/assets/svg/SvgNode.h"
#include "runtime/display/MovieClip.h"

namespace rt::svg {

// Display objects made from read nodes; nothing is shared between two builds but images.
class Builder {
public:
    // A node as a display object: a group as a sprite, or a clip when children are frames.
    static DisplayObjectPtr build(const SvgNode& node);
    // A group's drawing and children into `parent`; into a clip's frames when `parent` is
    // a clip (the node's frame groups, or all children as one frame).
    static void fill(Sprite& parent, const SvgNode& node);
};

}  // namespace rt::svg
