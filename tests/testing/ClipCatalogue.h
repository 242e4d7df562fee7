#pragma once

#include <string_view>
#include <vector>

namespace tp::testing {

// One named child a clip must have. `path` runs from the clip down through named children
// ("clip_eyes/clip_angry"); a child may sit in any frame of the clip above it. `frames` is
// the frame count the code steps through (0: none asked for); a `pose` is one of a set of
// siblings of which the code shows exactly one at a time.
struct ClipPart {
    std::string_view path;
    int frames = 0;
    std::vector<std::string_view> labels = {};
    bool pose = false;
};

// One clip symbol of the asset pack as the shell and the game use it: its frame count (0:
// a clip without frames), the frame labels the code goes to, and the named children it reads.
struct ClipSymbol {
    std::string_view symbol;
    int frames = 0;
    std::vector<std::string_view> labels = {};
    std::vector<ClipPart> parts = {};
};

// Every clip symbol the shell and the game instantiate, with what each needs: the one list
// that the artwork is checked against.
class ClipCatalogue {
public:
    static const std::vector<ClipSymbol>& symbols();
    // The entry of a symbol, or null.
    static const ClipSymbol* find(std::string_view symbol);
    // The skin symbols of the animals, in the order of their animal codes 0 to 27.
    static const std::vector<std::string_view>& animalSkins();
};

}  // namespace tp::testing
