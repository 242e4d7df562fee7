/*
 * Turns runs of formatted text into measured lines through one Pango layout, then draws them and
 * maps between byte offsets and positions. The setters store their input and mark it changed;
 * update() does the layout work, and the measuring, drawing and caret calls run it first, so
 * setters may come in any order. Pango breaks the lines and gives their extents, while horizontal
 * alignment is added here, by the same offset in drawing, caret placing and hit testing, so the
 * three agree.
 */
#include "runtime/text/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <string>

#include "runtime/text/FontSystem.h"

namespace rt {

namespace {

// The caller owns the result and must free it. The weight follows what the font system resolved,
// not what the format asked for.
PangoFontDescription* describe(FontSystem& fonts, const TextFormat& format) {
    const ResolvedFont font = fonts.resolve(format.font.value_or("_sans"), format.bold.value_or(false));
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Absolute sizes ignore the resolution that point sizes depend on. Sizes under 1 count as 1;
    // 12 pixels become 12 * 1024 = 12288 Pango units.
    pango_font_description_set_absolute_size(desc, std::max(1.0, format.size.value_or(12)) * PANGO_SCALE);
    return desc;
}

constexpr double toPixels(int pangoUnits) { return static_cast<double>(pangoUnits) / PANGO_SCALE; }

}  // namespace

// The font system is held by reference, so it must outlive the layout.
TextLayout::TextLayout(FontSystem& fonts) : _fonts(fonts), _layout(pango_layout_new(fonts.context())) {}

TextLayout::~TextLayout() { g_object_unref(_layout); }

void TextLayout::setRuns(const TextRuns& runs, const TextFormat& emptyFormat) {
    // Equal input keeps the finished layout, so setting the same runs repeatedly costs a
    // comparison, not a new layout.
    if (runs == _runs && emptyFormat == _emptyFormat) return;
    _runs = runs;
    _emptyFormat = emptyFormat;
    _dirty = true;
}

void TextLayout::setWrapWidth(double width) {
    width = std::max(0.0, width);
    if (width == _wrapWidth) return;
    _wrapWidth = width;
    _dirty = true;
}

void TextLayout::update() {
    if (!_dirty) return;
    _dirty = false;
    const TextFormat& first = _runs.empty() ? _emptyFormat : _runs.front().format;

    std::string text;
    for (const auto& run : _runs) text += run.text;
    // Attribute ranges are byte offsets into the runs joined in order, so they fit only a text
    // built in that same order.
    PangoAttrList* attrs = attributes({});
    PangoFontDescription* base = describe(_fonts, first);
    pango_layout_set_font_description(_layout, base);
    pango_font_description_free(base);
    pango_layout_set_text(_layout, text.c_str(), static_cast<int>(text.size()));
    pango_layout_set_attributes(_layout, attrs);
    pango_attr_list_unref(attrs);

    // Pango has one alignment for a whole layout, but paragraphs here may differ. Its lines
    // therefore stay left and alignOffset() moves each one.
    pango_layout_set_alignment(_layout, PANGO_ALIGN_LEFT);
    pango_layout_set_spacing(_layout, static_cast<int>(first.leading.value_or(0) * PANGO_SCALE));
    if (_wrapWidth > 0) {
        pango_layout_set_width(_layout, static_cast<int>(_wrapWidth * PANGO_SCALE));
        // Breaks fall between words where possible, and inside a word too long for the width.
        pango_layout_set_wrap(_layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_justify(_layout, first.align == TextFormat::ALIGN_JUSTIFY);
    } else {
        pango_layout_set_width(_layout, -1);
        pango_layout_set_justify(_layout, FALSE);
    }

    _lines.clear();
    _textWidth = 0;
    const double leading = first.leading.value_or(0);
    PangoLayoutIter* iter = pango_layout_get_iter(_layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        TextLine line;
        line.top = toPixels(logical.y);
        line.height = toPixels(logical.height);
        line.width = toPixels(logical.width);
        // Pango gives the baseline from the layout's top; it is kept relative to the line, and
        // draw() adds the top back.
        line.baseline = toPixels(pango_layout_iter_get_baseline(iter)) - line.top;
        line.start = static_cast<std::size_t>(pango_layout_iter_get_index(iter));
        _lines.push_back(line);
        _textWidth = std::max(_textWidth, line.width);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // Pango's line extents leave the spacing out. Adding it makes each line reach down to the next
    // one's top, so indexAt() finds no gap between them.
    for (std::size_t i = 0; i + 1 < _lines.size(); ++i) _lines[i].height += leading;
    for (auto& line : _lines) {
        // After the last break before the line (npos + 1 is 0: none).
        const std::size_t paragraph = line.start == 0 ? 0 : text.rfind('\n', line.start - 1) + 1;
        const TextFormat* format = &_emptyFormat;
        std::size_t at = 0;
        // Finds the run holding the paragraph's first byte. With runs "ab\n" and "cd", the second
        // line's paragraph starts at 3: the first run ends at 3, which is not past it, so the
        // second run's format counts. A paragraph starting at the very end of the text takes the
        // last run's format.
        for (const auto& run : _runs) {
            format = &run.format;
            at += run.text.size();
            if (at > paragraph) break;
        }
        line.alignFactor = format->align == TextFormat::ALIGN_CENTER  ? 0.5
                           : format->align == TextFormat::ALIGN_RIGHT ? 1
                                                                      : 0;
    }
    _textHeight = _lines.empty() ? 0 : _lines.back().top + _lines.back().height - _lines.front().top;
}

PangoAttrList* TextLayout::attributes(const ColorTransform& colour) const {
    PangoAttrList* attrs = pango_attr_list_new();
    guint start = 0;
    for (const auto& run : _runs) {
        const auto end = start + static_cast<guint>(run.text.size());
        // An empty run covers no bytes and gets no attributes.
        if (start == end) continue;
        PangoFontDescription* desc = describe(_fonts, run.format);
        PangoAttribute* font = pango_attr_font_desc_new(desc);
        pango_font_description_free(desc);
        const std::uint32_t argb = colour.applyArgb(0xFF000000u | run.format.color.value_or(0));
        // Pango's channels have 16 bits: times 257, 0xFF becomes 65535 and 0x80 becomes 32896.
        PangoAttribute* fill = pango_attr_foreground_new(static_cast<guint16>(((argb >> 16) & 0xFF) * 257),
                                                         static_cast<guint16>(((argb >> 8) & 0xFF) * 257),
                                                         static_cast<guint16>((argb & 0xFF) * 257));
        PangoAttribute* alpha = pango_attr_foreground_alpha_new(static_cast<guint16>(((argb >> 24) & 0xFF) * 257));
        for (PangoAttribute* a : {font, fill, alpha}) {
            a->start_index = start;
            a->end_index = end;
            // The list takes ownership of the attribute.
            pango_attr_list_insert(attrs, a);
        }
        start = end;
    }
    return attrs;
}

double TextLayout::alignOffset(const TextLine& line, double boxWidth) const {
    // An 80 wide line centred in a box of 200 moves (200 - 80) * 0.5 = 60 right. A line wider than
    // the box gets a negative offset unless left-aligned.
    return (boxWidth - line.width) * line.alignFactor;
}

double TextLayout::textWidth() {
    update();
    return _textWidth;
}

double TextLayout::textHeight() {
    update();
    return _textHeight;
}

// The vector is refilled in place by the next update after a change, so references to its lines
// don't last beyond that.
const std::vector<TextLine>& TextLayout::lines() {
    update();
    return _lines;
}

void TextLayout::draw(cairo_t* cr, double x, double y, double boxWidth, std::size_t firstLine, double maxHeight,
                      const ColorTransform& colour) {
    update();
    if (firstLine >= _lines.size()) return;
    const bool recolour = !colour.isIdentity();
    // Only colours differ, so the measured lines still hold. The swap must precede taking the
    // iterator, because new attributes make Pango discard its lines.
    if (recolour) {
        PangoAttrList* attrs = attributes(colour);
        pango_layout_set_attributes(_layout, attrs);
        pango_attr_list_unref(attrs);
    }
    const double scrollTop = _lines[firstLine].top;
    cairo_save(cr);
    PangoLayoutIter* iter = pango_layout_get_iter(_layout);
    std::size_t index = 0;
    do {
        if (index >= firstLine) {
            const TextLine& line = _lines[index];
            const double top = line.top - scrollTop;
            // A partly shown line is drawn (and clipped by the field); one wholly below is not.
            if (top >= maxHeight) break;
            cairo_move_to(cr, x + alignOffset(line, boxWidth), y + top + line.baseline);
            pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
        }
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    cairo_restore(cr);
    // The untransformed colours go back because a later draw with an identity transform uses the
    // layout's attributes as they are.
    if (recolour) {
        PangoAttrList* attrs = attributes({});
        pango_layout_set_attributes(_layout, attrs);
        pango_attr_list_unref(attrs);
    }
}

TextLayout::Caret TextLayout::caret(std::size_t index, double boxWidth) {
    update();
    Caret c;
    int line = 0, xPos = 0;
    pango_layout_index_to_line_x(_layout, static_cast<int>(index), FALSE, &line, &xPos);
    // A line number out of range becomes the last line; with no lines it becomes -1 and the zero
    // caret is returned.
    if (line < 0 || static_cast<std::size_t>(line) >= _lines.size()) line = static_cast<int>(_lines.size()) - 1;
    if (line < 0) return c;
    const TextLine& l = _lines[static_cast<std::size_t>(line)];
    c.line = static_cast<std::size_t>(line);
    c.x = toPixels(xPos) + alignOffset(l, boxWidth);
    c.top = l.top;
    c.height = l.height;
    return c;
}

std::size_t TextLayout::indexAt(double x, double y, double boxWidth) {
    update();
    if (_lines.empty()) return 0;
    // A point above the text falls to the first line, one below it to the last.
    std::size_t line = 0;
    while (line + 1 < _lines.size() && y >= _lines[line].top + _lines[line].height) ++line;
    PangoLayoutLine* layoutLine = pango_layout_get_line_readonly(_layout, static_cast<int>(line));
    if (!layoutLine) return 0;
    int index = 0, trailing = 0;
    const double local = x - alignOffset(_lines[line], boxWidth);
    pango_layout_line_x_to_index(layoutLine, static_cast<int>(local * PANGO_SCALE), &index, &trailing);
    const char* text = pango_layout_get_text(_layout);
    // The trailing count is in characters, not bytes: one step past a two-byte character at 0
    // gives 2.
    const char* at = text + index;
    // Past the middle of a character: after it.
    for (int i = 0; i < trailing && *at; ++i) at = g_utf8_next_char(at);
    return static_cast<std::size_t>(at - text);
}

}  // namespace rt
