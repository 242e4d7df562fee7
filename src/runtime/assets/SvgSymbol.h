#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/display/BitmapData.h"
#include "runtime/display/MovieClip.h"

namespace rt {

struct SvgNode;

// One clip symbol read from an SVG file, kept as a prototype from which fresh clips are
// made. What is read: groups (an id names the child; a group whose children carry
// data-frame is a clip with those frames, labelled by data-label), transforms, paths,
// rectangles, circles, ellipses, lines, polylines, polygons, linear and radial gradients,
// fill, stroke and opacity (as attributes or style), text elements with data-width and
// data-height (text fields; data-multiline="true" wraps, data-type="input" takes typing,
// data-x/data-y place the box's corner instead of the first baseline), images (PNG files
// of the asset pack or embedded PNG data), and <use> of symbols and elements.
// Drawing elements with an id beginning "clip_" become named shapes; the others are
// merged into unnamed shapes.
class SvgSymbol {
public:
    // Finds a PNG named by an image element (its href as written).
    using ImageSource = std::function<BitmapDataPtr(const std::string& href)>;

    ~SvgSymbol();

    // Null, with `error` set, when the file cannot be read or is not SVG.
    static std::shared_ptr<SvgSymbol> load(const std::string& path, const ImageSource& images, std::string& error);
    static std::shared_ptr<SvgSymbol> parse(std::string_view svg, const std::string& symbol, const ImageSource& images,
                                            std::string& error);

    const std::string& symbol() const { return _symbol; }
    // Problems met while reading that did not stop it (trace lines were written).
    int warnings() const { return _warnings; }

    // A fresh clip: nothing is shared with other instances but images.
    MovieClipPtr instantiate() const;

    // What stands in for a picture that could not be read: a magenta box with a cross.
    static void drawPlaceholder(Graphics& g, double width, double height);

private:
    SvgSymbol() = default;

    std::string _symbol;
    std::unique_ptr<SvgNode> _root;
    int _warnings = 0;
};

}  // namespace rt
