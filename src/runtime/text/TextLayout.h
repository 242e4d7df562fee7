#pragma once

#include <cairo.h>

#include <cstddef>
#include <vector>

#include "runtime/display/ColorTransform.h"
#include "runtime/text/TextRun.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoAttrList PangoAttrList;

namespace rt {

class FontSystem;

// One laid-out line: its top and height (leading included below all but the last line),
// its ink-free logical width, its baseline from the top, and where its text starts.
struct TextLine {
    double top = 0;
    double height = 0;
    double width = 0;
    double baseline = 0;
    std::size_t start = 0;   // byte offset into the text
    double alignFactor = 0;  // 0 left, 0.5 centre, 1 right: its paragraph's alignment
};

// Runs of formatted text laid out by Pango in the application's fonts: wrapped at a width
// or not, each paragraph aligned as its first character's format says, lines spaced and
// justified as the first run's format says. Measures and lines are worked
// out once per change and kept.
class TextLayout {
public:
    explicit TextLayout(FontSystem& fonts);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // No runs lays out one empty line in `emptyFormat`.
    void setRuns(const TextRuns& runs, const TextFormat& emptyFormat);
    // Lines break at words to fit `width`; 0 or less: lines break only at line breaks.
    void setWrapWidth(double width);

    double textWidth();
    double textHeight();
    const std::vector<TextLine>& lines();

    // Draws the lines from `firstLine` (0-based) on, aligned in a box `boxWidth` wide whose
    // top-left corner is at (x, y) in the current user space; lines below `maxHeight` are
    // left out. Colours come from the runs, through `colour`.
    void draw(cairo_t* cr, double x, double y, double boxWidth, std::size_t firstLine, double maxHeight,
              const ColorTransform& colour = {});

    // Where a caret before byte `index` stands, relative to the layout's top-left corner in a
    // box `boxWidth` wide.
    struct Caret {
        double x = 0, top = 0, height = 0;
        std::size_t line = 0;
    };
    Caret caret(std::size_t index, double boxWidth);
    // The byte index of the caret place nearest to (x, y), relative to the layout's top-left
    // corner in a box `boxWidth` wide.
    std::size_t indexAt(double x, double y, double boxWidth);

private:
    void update();
    double alignOffset(const TextLine& line, double boxWidth) const;
    PangoAttrList* attributes(const ColorTransform& colour) const;

    FontSystem& _fonts;
    PangoLayout* _layout = nullptr;
    TextRuns _runs;
    TextFormat _emptyFormat;
    double _wrapWidth = 0;
    bool _dirty = true;
    std::vector<TextLine> _lines;
    double _textWidth = 0;
    double _textHeight = 0;
};

}  // namespace rt
