#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/display/BitmapData.h"
#include "runtime/display/Graphics.h"
#include "runtime/geom/Matrix.h"
#include "runtime/text/TextFormat.h"

namespace rt {

// The prototype of one child of a clip read from SVG: what the reader makes and the
// builder turns into display objects.
struct SvgNode {
    enum class Kind { Group, Shape, Text, Image };
    Kind kind = Kind::Group;
    std::string name;
    Matrix matrix;
    double alpha = 1;
    bool visible = true;
    std::shared_ptr<Graphics> graphics;  // shapes; a group's own drawing under its children
    std::vector<SvgNode> children;
    bool frame = false;  // a frame of its parent
    std::string label;
    // Text.
    std::string text;
    TextFormat format;
    double boxWidth = 0, boxHeight = 0;
    bool multiline = false;
    bool input = false;
    // Image.
    BitmapDataPtr bitmap;
};

}  // namespace rt
