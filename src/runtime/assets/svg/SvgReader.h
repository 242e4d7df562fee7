#pragma once

#include <pugixml.hpp>

#include <string>

#include "runtime/assets/SvgSymbol.h"
#include "runtime/assets/svg/SvgNode.h"

namespace rt::svg {

// Reads an SVG document into nodes (what SvgSymbol describes is read; the rest is
// skipped). Problems that do not stop the reading are traced under the symbol's name.
class Reader {
public:
    // The root element's drawing into `out`; returns the number of problems met.
    static int read(const pugi::xml_node& root, const std::string& symbol, const SvgSymbol::ImageSource& images,
                    SvgNode& out);
};

}  // namespace rt::svg
