// icon: draws the first frame of a clip (the guide character) centred in a square PNG, for
// the desktop's application icon.
//
//   icon CLIP.svg SIZE OUT.png

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "runtime/assets/SvgSymbol.h"
#include "runtime/core/CommandLine.h"

int main(int argc, char** argv) {
    rt::CommandLine line("icon", "Draws a clip's first frame centred in a square PNG.");
    std::string clip, out;
    int size = 256;
    line.app().add_option("clip", clip, "The clip (SVG)")->required();
    line.app().add_option("size", size, "Width and height in pixels")->check(CLI::Range(16, 1024));
    line.app().add_option("out", out, "The PNG to write")->required();
    if (auto status = line.parse(argc, argv, std::cout, std::cerr)) return *status;

    std::string error;
    auto symbol = rt::SvgSymbol::load(
        clip, [](const std::string&) { return rt::BitmapDataPtr(); }, error);
    if (!symbol) {
        std::cerr << "icon: " << clip << ": " << error << "\n";
        return 1;
    }
    auto figure = symbol->instantiate();
    figure->gotoAndStop(1);
    const rt::Rectangle bounds = figure->boundsIn(rt::Matrix(), true);
    if (!(bounds.width > 0 && bounds.height > 0)) {
        std::cerr << "icon: " << clip << " draws nothing\n";
        return 1;
    }
    // A small margin all round, as icon themes expect.
    const double scale = size * 0.92 / std::max(bounds.width, bounds.height);
    rt::Matrix m;
    m.translate(-(bounds.x + bounds.width / 2), -(bounds.y + bounds.height / 2));
    m.scale(scale, scale);
    m.translate(size / 2.0, size / 2.0);
    rt::BitmapData picture(size, size, true, 0);
    picture.draw(*figure, m, nullptr, nullptr, true);
    if (!picture.savePng(out)) {
        std::cerr << "icon: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
