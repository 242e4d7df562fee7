#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/display/BitmapData.h"
#include "runtime/display/MovieClip.h"
#include "runtime/sound/Sound.h"

namespace rt {

// The asset pack found by symbol name: clips from <dir>/clips/<Symbol>.svg (each file read
// once, then a fresh clip per request), PNG images, and sounds from the built sound pack
// (<soundsDir>/<Symbol>.wav|ogg) or <dir>/sounds/. Symbol names are letters, digits, '_'
// and '-'. What is missing or broken gives a trace line and a stand-in: a magenta box for
// a clip, the silent sound for a sound. Main thread only.
class Assets {
public:
    // Where the pack is; by default the settings' assetsDir, else "assets".
    static void setDirectory(std::string dir);
    static std::string directory();
    static void setSoundsDirectory(std::string dir);

    // A fresh clip of the symbol (named after it), or the placeholder.
    static MovieClipPtr clip(std::string_view symbol);
    static bool hasClip(std::string_view symbol);
    // A PNG of the pack by its path inside the pack ("images/cat.png"); null when absent.
    static BitmapDataPtr image(std::string_view relativePath);
    // Decoded on first request and kept.
    static Sound sound(std::string_view symbol);
    static bool hasSound(std::string_view symbol);
    // Decodes, on up to `threads` threads at once, those of `symbols` not yet decoded, and
    // returns when all are kept: a level's sounds, loaded when it starts so that none is
    // decoded mid-round.
    static void loadSounds(const std::vector<std::string>& symbols, unsigned threads = 4);
    // A file of the pack by its path inside it ("strings.xml"), absent or not.
    static std::string path(std::string_view relativePath);

    // The stand-in for a clip that could not be made: a 100 x 100 magenta box with a cross.
    static MovieClipPtr placeholder(std::string_view symbol);
    // Forgets what was read, so that changed files are read again.
    static void clear();
};

}  // namespace rt
