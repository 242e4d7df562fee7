#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _FcConfig FcConfig;

namespace rt {

// A font name as the layout uses it: a family that the application loaded and a weight.
struct ResolvedFont {
    std::string family;
    bool bold = false;
    // False when the name was neither a logical font nor a loaded family, so a fallback is used.
    bool known = true;
};

// The application's own fonts. Start-up loads a handful of font files into a fontconfig
// configuration of our own (no scan of the system's fonts, so a font installed
// system-wide can never replace ours) and makes a Pango font map over it.
//
// Logical names: "_Calibri" and "_sans" are Carlito, "_CalibriBold" is Carlito Bold,
// "_GoodDog" is Comic Neue Bold. Any other name that is not a loaded family falls back to
// Carlito, with one trace line per name. Main thread only.
class FontSystem {
public:
    static constexpr const char* FALLBACK_FAMILY = "Carlito";

    // The application-wide font system, made on first use; the font files are looked for in
    // <assetsDir>/fonts first, then where the Debian font packages put them.
    static FontSystem& instance();

    // A font system over the font files found in `searchDirs` (first hit per file wins).
    // `makeCurrent` makes its configuration the one every fontconfig user in the process
    // sees (so that nothing loads or scans the system's); instance() does so.
    explicit FontSystem(const std::vector<std::string>& searchDirs, bool makeCurrent = false);
    ~FontSystem();
    FontSystem(const FontSystem&) = delete;
    FontSystem& operator=(const FontSystem&) = delete;

    ResolvedFont resolve(std::string_view fontName, bool bold) const;

    // The family and style of the face Pango really picks for a font name (e.g. "Carlito
    // Bold"), for traces and checks.
    std::string matchedFace(std::string_view fontName, bool bold) const;

    FcConfig* config() const { return _config; }
    PangoFontMap* fontMap() const { return _fontMap; }
    PangoContext* context() const { return _context; }
    const std::vector<std::string>& loadedFiles() const { return _files; }
    // How long the configuration and the font map took to build.
    double startupMs() const { return _startupMs; }

    // Where the font files are looked for by default.
    static std::vector<std::string> defaultSearchDirs();

private:
    FcConfig* _config = nullptr;
    PangoFontMap* _fontMap = nullptr;
    PangoContext* _context = nullptr;
    std::vector<std::string> _files;
    std::vector<std::string> _families;
    double _startupMs = 0;
};

}  // namespace rt
