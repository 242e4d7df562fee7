/*
 * Loads a fixed handful of font files into a fontconfig configuration, lays a Pango font map and
 * context over it, and maps the font names a layout uses to families. The constructor does all the
 * set-up in a fixed order: configuration, font files, then the font map that reads them. resolve
 * works from the name tables alone, while matchedFace passes its answer on to Pango to see which
 * face comes out. A font file that is missing or unreadable is traced and passed over, and
 * construction goes on without it.
 */
#include "runtime/text/FontSystem.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>

#include "runtime/core/Settings.h"
#include "runtime/core/Trace.h"

namespace rt {

namespace {

// family has to be the name stored inside the font file: resolve hands it out and Pango looks
// faces up by it.
struct FontFile {
    const char* name;
    const char* family;
};

// Only the faces the application shows; Comic Neue is used in its bold weight only.
constexpr FontFile FONT_FILES[] = {
    {"Carlito-Regular.ttf", "Carlito"},
    {"Carlito-Bold.ttf", "Carlito"},
    {"ComicNeue-Bold.otf", "Comic Neue"},
};

// forceBold adds to the weight asked for; it cannot take bold away.
struct LogicalFont {
    const char* name;
    const char* family;
    bool forceBold;
};

constexpr LogicalFont LOGICAL_FONTS[] = {
    {"_Calibri", "Carlito", false}, {"_CalibriBold", "Carlito", true}, {"_GoodDog", "Comic Neue", true},
    {"_sans", "Carlito", false},    {"_serif", "Carlito", false},      {"_typewriter", "Carlito", false},
};

// Generic names and every family the configuration does not hold end at Carlito, so no
// text is ever drawn in a face picked by chance.
constexpr const char* CONFIG_XML = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>sans-serif</family><prefer><family>Carlito</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>Carlito</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>Carlito</family></prefer></alias>
  <match target="pattern">
    <edit name="family" mode="append_last"><string>Carlito</string></edit>
  </match>
</fontconfig>
)";

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The size test must come first, as std::equal reads b for the whole length of a. The casts
    // keep bytes above 0x7F from reaching tolower as negative numbers, for which it is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<std::string> FontSystem::defaultSearchDirs() {
    std::vector<std::string> dirs;
    const auto& assets = Settings::current().assetsDir;
    if (!assets.empty()) dirs.push_back(assets + "/fonts");
    dirs.push_back("/usr/share/fonts/truetype/crosextra");
    dirs.push_back("/usr/share/fonts/opentype/comic-neue");
    dirs.push_back("/usr/share/fonts/truetype/comic-neue");
    return dirs;
}

// The asset directory is read on the first call only, so the settings must be in place before it.
FontSystem& FontSystem::instance() {
    // Never destroyed: text fields held in statics may outlive any destruction order.
    static FontSystem* fonts = [] { return new FontSystem(defaultSearchDirs(), true); }();
    return *fonts;
}

FontSystem::FontSystem(const std::vector<std::string>& searchDirs, bool makeCurrent) {
    const auto start = std::chrono::steady_clock::now();
    _config = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(_config, reinterpret_cast<const FcChar8*>(CONFIG_XML), FcTrue))
        Trace::write("FontSystem::init the font configuration did not load");

    for (const auto& file : FONT_FILES) {
        std::string found;
        for (const auto& dir : searchDirs) {
            // With an error_code, a path that cannot be examined counts as a miss instead of
            // throwing.
            std::error_code ec;
            const std::string path = dir + "/" + file.name;
            if (std::filesystem::is_regular_file(path, ec)) {
                found = path;
                break;
            }
        }
        if (found.empty()) {
            Trace::write(std::string("FontSystem::init font file ") + file.name + " not found");
            continue;
        }
        if (!FcConfigAppFontAddFile(_config, reinterpret_cast<const FcChar8*>(found.c_str()))) {
            Trace::write("FontSystem::init font file " + found + " could not be read");
            continue;
        }
        _files.push_back(found);
        // Both Carlito files carry one family, which is listed once.
        if (std::find(_families.begin(), _families.end(), file.family) == _families.end())
            _families.emplace_back(file.family);
    }

    // Before the font map: Pango warms fontconfig up in a thread of its own, which would
    // otherwise load the system's configuration and its fonts.
    if (makeCurrent) FcConfigSetCurrent(_config);
    // The FreeType kind is asked for explicitly because the next call needs a font map that works
    // through fontconfig.
    _fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(_fontMap), _config);
    _context = pango_font_map_create_context(_fontMap);

    // Glyph positions and metrics that do not depend on the scale drawn at, so that a
    // field measures the same in a scaled stage as in a bitmap cache.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(_context, options);
    // Pango has taken its own copy of the options.
    cairo_font_options_destroy(options);
    // Pango rounds glyph positions to whole units by default, which would bring back the
    // dependence on scale.
    pango_context_set_round_glyph_positions(_context, FALSE);

    _startupMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char line[128];
    std::snprintf(line, sizeof line, "FontSystem::init %zu font files in %.1f ms", _files.size(), _startupMs);
    Trace::write(line);
}

FontSystem::~FontSystem() {
    if (_context) g_object_unref(_context);
    if (_fontMap) g_object_unref(_fontMap);
    // A current configuration keeps its own reference.
    if (_config) FcConfigDestroy(_config);
}

// Logical names come first and must match exactly; loaded families ignore case and come back in
// their own spelling; the rest get the fallback. "_CalibriBold" asked for without bold yields
// Carlito with bold and known true, while "_calibribold" ends at the fallback with known false.
// For a logical name, known means that the name was recognised, not that its file was loaded.
ResolvedFont FontSystem::resolve(std::string_view fontName, bool bold) const {
    for (const auto& logical : LOGICAL_FONTS)
        if (fontName == logical.name) return {logical.family, bold || logical.forceBold, true};
    for (const auto& family : _families)
        if (equalsNoCase(fontName, family)) return {family, bold, true};

    // Shared by all FontSystem objects, so a name is traced once per process; insert reports true
    // only the first time.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    {
        std::lock_guard lock(mutex);
        if (reported.insert(std::string(fontName)).second)
            Trace::write("FontSystem::resolve unknown font \"" + std::string(fontName) + "\", using " +
                         FALLBACK_FAMILY);
    }
    return {FALLBACK_FAMILY, bold, false};
}

std::string FontSystem::matchedFace(std::string_view fontName, bool bold) const {
    const ResolvedFont resolved = resolve(fontName, bold);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, resolved.family.c_str());
    pango_font_description_set_weight(desc, resolved.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, 12 * PANGO_SCALE);
    std::string face;
    if (PangoFont* font = pango_font_map_load_font(_fontMap, _context, desc)) {
        PangoFontDescription* actual = pango_font_describe(font);
        // The size was needed only to load the font; left in, it would be printed after the face
        // name. The result stays empty when no font could be loaded.
        pango_font_description_unset_fields(actual, PANGO_FONT_MASK_SIZE);
        char* text = pango_font_description_to_string(actual);
        face = text;
        g_free(text);
        pango_font_description_free(actual);
        g_object_unref(font);
    }
    pango_font_description_free(desc);
    return face;
}

}  // namespace rt
