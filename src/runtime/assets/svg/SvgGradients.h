#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/assets/svg/SvgStyle.h"
#include "runtime/display/Graphics.h"
#include "runtime/geom/Matrix.h"

namespace rt::svg {

// The linear and radial gradients of a document, by id, with what each takes from the
// gradients it refers to (href) filled in.
class Gradients {
public:
    void collect(const pugi::xml_node& root, const ClassRules& classes, const Warn& warn);

    // The gradient `id` for a fill of an element whose path spans `box` (before its
    // transform `element`), in the element's drawing space; none (warned) when unknown or
    // without stops.
    std::optional<GradientStyle> resolve(const std::string& id, const Rectangle& box, const Matrix& element,
                                         const Warn& warn) const;

private:
    struct Definition {
        bool radial = false;
        bool userSpace = false;
        Matrix transform;
        bool hasTransform = false;
        std::map<std::string, std::string> coords;  // x1, y1, x2, y2, cx, cy, r, fx, fy as written
        std::vector<std::uint32_t> colors;
        std::vector<double> alphas, ratios;
        SpreadMethod spread = SpreadMethod::Pad;
        std::string href;
        bool hasUnits = false, hasSpread = false;
    };
    void inheritReferences();

    std::map<std::string, Definition> _defs;
};

}  // namespace rt::svg
