/*
 * Keeps formatted runs of text in a box, lays them out, draws them and edits them from pointer,
 * key and text events. Edits build a new list of runs and hand it to one replacing step, which
 * merges neighbours, keeps the caret in range and refreshes layout, auto-size and display. Callers
 * count in characters while runs and layout count in bytes, so indices are converted at the border
 * between the two. Because replacing the runs can pull the caret back, editing code sets its final
 * caret position afterwards. Typed changes are announced once text and caret are both up to date.
 */
#include "runtime/text/TextField.h"

#include <algorithm>
#include <cstdio>

#include "runtime/core/Trace.h"
#include "runtime/core/Utf8.h"
#include "runtime/display/Stage.h"
#include "runtime/text/FontSystem.h"
#include "runtime/text/HtmlText.h"

namespace rt {

namespace {

void setSourceRgb(cairo_t* cr, std::uint32_t rgb, const ColorTransform& colour) {
    const std::uint32_t argb = colour.applyArgb(0xFF000000u | (rgb & 0xFFFFFFu));
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0);
}

// Neighbouring runs of one format become one.
void coalesce(TextRuns& runs) {
    // Empty runs are dropped here, which lets eraseChars and insertAt push empty pieces without
    // checking for them.
    TextRuns out;
    for (auto& run : runs) {
        if (run.text.empty()) continue;
        if (!out.empty() && out.back().format == run.format)
            out.back().text += run.text;
        else
            out.push_back(std::move(run));
    }
    runs = std::move(out);
}

}  // namespace

TextField::TextField() : _defaultFormat(TextFormat::defaults()) {
    addEventListener(PointerEvent::PRESS, Listener::bind(this, &TextField::onPress));
    addEventListener(FocusEvent::FOCUS_IN, Listener::bind(this, &TextField::onFocusIn));
    addEventListener(FocusEvent::FOCUS_OUT, Listener::bind(this, &TextField::onFocusOut));
    addEventListener(TextInputEvent::TEXT_INPUT, Listener::bind(this, &TextField::onTextInput));
    addEventListener(KeyboardEvent::KEY_DOWN, Listener::bind(this, &TextField::onKeyDown));
}

TextField::~TextField() = default;

// The layout is made on first use and is mutable, so const measuring and drawing methods can reach
// it too.
TextLayout& TextField::layout() const {
    if (!_layout) _layout = std::make_unique<TextLayout>(FontSystem::instance());
    return *_layout;
}

// --- content ---

std::string TextField::text() const {
    std::string s;
    for (const auto& run : _runs) s += run.text;
    return s;
}

// Joins all runs and counts through them on every call, so keep the result where it is needed
// repeatedly.
std::size_t TextField::length() const { return Utf8::count(text()); }

// Runs must be merged before they are stored, and the caret is cut to the new length before
// anything is laid out or drawn. A caller that wants the caret elsewhere must set it after this
// returns.
void TextField::replaceRuns(TextRuns runs) {
    coalesce(runs);
    _runs = std::move(runs);
    _caret = std::min(_caret, length());
    changed();
}

void TextField::setText(std::string_view raw) {
    const std::string text = Utf8::sanitize(raw);
    // Line ends of any system read as one break.
    std::string clean;
    // "a\r\nb\rc" becomes "a\nb\nc": a carriage return writes the break, and a line feed right
    // behind it is skipped.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            clean += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            clean += text[i];
        }
    }
    // Empty text leaves no runs at all, since merging drops the empty one.
    replaceRuns({{std::move(clean), _defaultFormat}});
}

void TextField::setHtmlText(std::string_view html) {
    // The style sheet is read only during this parse; setting another sheet later does not restyle
    // the text already held.
    replaceRuns(HtmlText::parse(html, _defaultFormat, _styleSheet.get()));
}

std::string TextField::htmlText() const {
    std::string out;
    for (const auto& run : _runs) {
        const auto& f = run.format;
        char colour[8];
        // The mask keeps the number to six digits, so with "#" and the ending zero it just fills
        // the eight bytes.
        std::snprintf(colour, sizeof colour, "#%06X", f.color.value_or(0) & 0xFFFFFFu);
        char size[32];
        std::snprintf(size, sizeof size, "%g", f.size.value_or(12));
        out += "<font face=\"" + HtmlText::escape(f.font.value_or("_sans")) + "\" size=\"" + size + "\" color=\"" +
               colour + "\">";
        if (f.bold.value_or(false)) out += "<b>";
        // Escaping comes before the breaks are put in; the other way round, the <br/> tags
        // themselves would be escaped and show as text.
        std::string body = HtmlText::escape(run.text);
        for (std::size_t p; (p = body.find('\n')) != std::string::npos;) body.replace(p, 1, "<br/>");
        out += body;
        if (f.bold.value_or(false)) out += "</b>";
        out += "</font>";
    }
    return out;
}

void TextField::appendText(std::string_view text) {
    if (text.empty()) return;
    // Works on a copy because replaceRuns takes the whole list. The new run has the last run's
    // format, so the two are merged into one.
    TextRuns runs = _runs;
    const TextFormat format = runs.empty() ? _defaultFormat : runs.back().format;
    runs.push_back({Utf8::sanitize(text), format});
    replaceRuns(std::move(runs));
}

// The range is cut to the text, so an end of npos means up to the last character and an end before
// begin replaces nothing.
void TextField::replaceText(std::size_t begin, std::size_t end, std::string_view raw) {
    const std::string text = Utf8::sanitize(raw);
    const std::size_t len = length();
    begin = std::min(begin, len);
    end = std::clamp(end, begin, len);
    // With nothing replaced, the format comes from the character before: for begin and end both 3,
    // character 2 is asked. At the start of the text it comes from the first character.
    const std::size_t from = begin > 0 && begin == end ? begin - 1 : begin;
    const TextFormat format = getTextFormat(from, from + 1);
    // Format and caret are both read before erasing, because erasing removes the characters asked
    // about and may cut the caret to the shorter text.
    const std::size_t caret = _caret, inserted = Utf8::count(text);
    if (end > begin) eraseChars(begin, end);
    if (!text.empty()) insertAt(begin, text, format.completedBy(_defaultFormat));
    // A caret at or after the replaced part moves with the text behind it: caret 5 with [1, 3)
    // replaced by three characters goes to 5 - 2 + 3 = 6. One inside the part, such as 2, goes to
    // the end of the new text, 4. One before it stays.
    if (caret >= end)
        _caret = caret - (end - begin) + inserted;
    else if (caret > begin)
        _caret = begin + inserted;
}

// --- formats ---

void TextField::setDefaultTextFormat(const TextFormat& format) {
    _defaultFormat.merge(format);
    // Runs already held keep their own formats, so only an empty field, which is laid out with the
    // default alone, needs refreshing.
    if (_runs.empty()) changed();
}

// Joins the text anew on each call; npos stands for the end of the text.
std::size_t TextField::byteOffset(std::size_t charIndex) const {
    return charIndex == npos ? text().size() : Utf8::offset(text(), charIndex);
}

TextFormat TextField::getTextFormat(std::size_t begin, std::size_t end) const {
    const std::size_t b = byteOffset(begin), e = byteOffset(end);
    std::optional<TextFormat> common;
    std::size_t at = 0;
    for (const auto& run : _runs) {
        const std::size_t runEnd = at + run.text.size();
        // A run counts when it overlaps the range. Using at least b + 1 as the end makes an empty
        // range still read the character at its start.
        if (runEnd > b && at < std::max(e, b + 1)) {
            if (!common)
                common = run.format;
            else
                common->intersect(run.format);
        }
        at = runEnd;
    }
    // No run is met in an empty field or from the end of the text on, and the default format
    // answers then.
    return common.value_or(_defaultFormat);
}

void TextField::setTextFormat(const TextFormat& format, std::size_t begin, std::size_t end) {
    if (_styleSheet) {
        Trace::write("TextField::setTextFormat ignored: the field's style sheet sets its formats");
        return;
    }
    const std::size_t b = byteOffset(begin), e = byteOffset(end);
    if (b >= e) return;
    TextRuns out;
    std::size_t at = 0;
    for (const auto& run : _runs) {
        const std::size_t runEnd = at + run.text.size();
        // Range ends are cut to this run and made relative to it. For runs of 5 and 5 bytes and
        // the range 3 to 7, the first run gives 3 and 5, the second 0 and 2. A run outside the
        // range gives two equal values, at its start or its end, and is copied whole by one of the
        // outer pushes.
        const std::size_t from = std::clamp(b, at, runEnd) - at, to = std::clamp(e, at, runEnd) - at;
        if (from > 0) out.push_back({run.text.substr(0, from), run.format});
        if (to > from) {
            TextRun changedRun{run.text.substr(from, to - from), run.format};
            // Merged on a copy of the run's format, so fields that the given format leaves unset
            // keep their values.
            changedRun.format.merge(format);
            out.push_back(std::move(changedRun));
        }
        if (run.text.size() > to) out.push_back({run.text.substr(to), run.format});
        at = runEnd;
    }
    replaceRuns(std::move(out));
}

// --- box ---

void TextField::setBox(double w, double h) {
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    // An unchanged size returns before the costly new layout.
    if (w == _boxWidth && h == _boxHeight) return;
    _boxWidth = w;
    _boxHeight = h;
    changed();
}

// The width is meant as seen with scaling: 200 at a scale of 2 gives a box of 100. A scale of 0
// cannot be divided by, so the value is then taken as it is.
void TextField::setWidth(double w) { setBox(scaleX() != 0 ? w / scaleX() : w, _boxHeight); }
void TextField::setHeight(double h) { setBox(_boxWidth, scaleY() != 0 ? h / scaleY() : h); }
// Takes the box's own units, without dividing by the scale as setWidth and setHeight do.
void TextField::setSize(double w, double h) { setBox(w, h); }

void TextField::setAutoSize(std::string_view mode) {
    const bool known = mode == AUTO_SIZE_LEFT || mode == AUTO_SIZE_CENTER || mode == AUTO_SIZE_RIGHT;
    // An unknown mode turns auto-size off.
    _autoSize = known ? std::string(mode) : AUTO_SIZE_NONE;
    changed();
}

void TextField::setWordWrap(bool on) {
    if (on == _wordWrap) return;
    _wordWrap = on;
    changed();
}

void TextField::setBackground(bool on) {
    _background = on;
    invalidate();
}
void TextField::setBackgroundColor(std::uint32_t rgb) {
    _backgroundColor = rgb & 0xFFFFFFu;
    invalidate();
}
void TextField::setBorder(bool on) {
    _border = on;
    invalidate();
}
void TextField::setBorderColor(std::uint32_t rgb) {
    _borderColor = rgb & 0xFFFFFFu;
    invalidate();
}

// Must run after a change to runs, wrapping or box. Runs and wrap width go to the layout first,
// because applyAutoSize measures the result. A box 100 wide wraps at 96; a width of 0 is passed
// when word wrap is off.
void TextField::changed() {
    TextLayout& l = layout();
    l.setRuns(_runs, _defaultFormat);
    l.setWrapWidth(_wordWrap ? _boxWidth - 2 * GUTTER : 0);
    applyAutoSize();
    invalidate();
}

// With word wrap the width stays and only the height follows the text, so the field does not shift
// sideways.
void TextField::applyAutoSize() {
    if (_autoSize == AUTO_SIZE_NONE) return;
    TextLayout& l = layout();
    const double w = _wordWrap ? _boxWidth : l.textWidth() + 2 * GUTTER;
    const double h = l.textHeight() + 2 * GUTTER;
    // The growth is scaled because x is moved by it: at a scale of 1, a box going from 100 to 140
    // moves left by 20 when centred and by 40 when held at its right edge.
    const double grow = (w - _boxWidth) * scaleX();
    _boxWidth = w;
    _boxHeight = h;
    if (_autoSize == AUTO_SIZE_CENTER) setX(x() - grow / 2);
    if (_autoSize == AUTO_SIZE_RIGHT) setX(x() - grow);
}

// --- measures and scrolling ---

double TextField::textWidth() const { return layout().textWidth(); }
double TextField::textHeight() const { return layout().textHeight(); }
int TextField::numLines() const { return static_cast<int>(layout().lines().size()); }

std::string TextField::getLineText(int lineIndex) const {
    const auto& lines = layout().lines();
    if (lineIndex < 0 || static_cast<std::size_t>(lineIndex) >= lines.size()) return {};
    const std::string all = text();
    const auto i = static_cast<std::size_t>(lineIndex);
    // Line starts are byte offsets into the joined text. Cutting them to its size keeps substr
    // within range.
    const std::size_t start = std::min(lines[i].start, all.size());
    const std::size_t end = i + 1 < lines.size() ? std::min(lines[i + 1].start, all.size()) : all.size();
    return all.substr(start, end - start);
}

int TextField::maxScrollV() const {
    const auto& lines = layout().lines();
    if (lines.empty()) return 1;
    // Ten lines of 20 in a box 104 high: 100 is left inside the gutters and the text ends at 200,
    // so the line with top 100, index 5, is the first to fit, giving 6. The 0.01 lets a line
    // through that is over by a rounding error.
    const double inner = _boxHeight - 2 * GUTTER;
    const double bottom = lines.back().top + lines.back().height;
    // The first line from which the rest fits; the last line at the least.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (bottom - lines[i].top <= inner + 0.01) return static_cast<int>(i) + 1;
    return static_cast<int>(lines.size());
}

// The stored line is cut on reading, since the text or box may have changed after it was set.
int TextField::scrollV() const { return _scrollToEnd ? maxScrollV() : std::clamp(_scrollV, 1, maxScrollV()); }

void TextField::setScrollV(int line) {
    // The line on show is read before following the end is switched off, so the comparison below
    // is with what was really displayed.
    const int shown = scrollV();
    _scrollToEnd = false;
    const int v = std::clamp(line, 1, maxScrollV());
    _scrollV = v;
    if (v != shown) invalidate();
}

void TextField::scrollToEnd() {
    _scrollToEnd = true;
    invalidate();
}

int TextField::bottomScrollV() const {
    const auto& lines = layout().lines();
    const int first = scrollV();
    if (lines.empty()) return first;
    const double top = lines[static_cast<std::size_t>(first - 1)].top;
    const double inner = _boxHeight - 2 * GUTTER;
    // The first shown line counts even when it is taller than the box. As first counts from 1, it
    // is also the index of the line after it, where the loop begins.
    int last = first;
    for (std::size_t i = static_cast<std::size_t>(first); i < lines.size(); ++i)
        if (lines[i].top + lines[i].height - top <= inner + 0.01) last = static_cast<int>(i) + 1;
    return last;
}

// --- input ---

void TextField::setType(std::string_view type) {
    // Anything but "input" makes the field dynamic.
    _type = type == TYPE_INPUT ? TYPE_INPUT : TYPE_DYNAMIC;
    invalidate();
}

std::optional<std::string> TextField::restrict() const {
    if (!_restrict) return std::nullopt;
    return _restrict->pattern();
}

void TextField::setRestrict(std::optional<std::string_view> pattern) {
    if (pattern)
        _restrict.emplace(*pattern);
    else
        _restrict.reset();
}

bool TextField::requestSoftKeyboard() {
    Stage* s = stage();
    if (!s || !s->textInputRequest || !isInput()) return false;
    s->textInputRequest(true);
    // The stage is remembered so that onFocusOut can release the keyboard there even if the field
    // has left it by then. The weak pointer does not keep the stage alive.
    _keyboardStage = s->weak_from_this();
    return true;
}

void TextField::setCaretIndex(std::size_t index) {
    // Cutting at the length lets typeKey ask for one past the caret at the end of the text without
    // a check of its own.
    _caret = std::min(index, length());
    invalidate();
}

void TextField::eraseChars(std::size_t begin, std::size_t end) {
    const std::size_t b = byteOffset(begin), e = byteOffset(end);
    TextRuns out;
    std::size_t at = 0;
    for (const auto& run : _runs) {
        const std::size_t runEnd = at + run.text.size();
        // As in setTextFormat, a run outside the range gets two equal offsets, so joining its two
        // pieces gives it back whole.
        const std::size_t from = std::clamp(b, at, runEnd) - at, to = std::clamp(e, at, runEnd) - at;
        out.push_back({run.text.substr(0, from) + run.text.substr(to), run.format});
        at = runEnd;
    }
    replaceRuns(std::move(out));
}

void TextField::insertAt(std::size_t charIndex, const std::string& text, const TextFormat& format) {
    const std::size_t b = byteOffset(charIndex);
    TextRuns out;
    std::size_t at = 0;
    bool done = false;
    for (const auto& run : _runs) {
        const std::size_t runEnd = at + run.text.size();
        // A position between two runs matches the first of them at its end; done keeps the second
        // from taking the text again. The pieces around it may be empty and are dropped when the
        // runs are merged.
        if (!done && b >= at && b <= runEnd) {
            out.push_back({run.text.substr(0, b - at), run.format});
            out.push_back({text, format});
            out.push_back({run.text.substr(b - at), run.format});
            done = true;
        } else {
            out.push_back(run);
        }
        at = runEnd;
    }
    // Reached without a match when the field has no runs; the text then becomes the first one.
    if (!done) out.push_back({text, format});
    replaceRuns(std::move(out));
}

// Characters that are refused do not use up room, since only accepted ones are counted. Text set
// by code may already exceed the maximum; the room is then 0 and nothing is typed.
bool TextField::typeText(std::string_view utf8) {
    std::size_t room =
        _maxChars > 0 ? static_cast<std::size_t>(std::max<long>(0, _maxChars - static_cast<long>(length()))) : npos;
    std::string accepted;
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size() && count < room;) {
        std::size_t len;
        const auto cp = Utf8::decode(utf8, i, &len);
        // Pasted line ends of any system make one break.
        if (cp == '\n' && i > 0 && utf8[i - 1] == '\r') {
            // The carriage return before it has already been handled as the break, so this line
            // feed is passed over; it is one byte long.
            ++i;
            continue;
        }
        i += len;
        const bool lineBreak = cp == '\n' || cp == '\r';
        // Breaks need a multiline field; other control characters are dropped in either kind.
        if (lineBreak ? !_multiline : cp < 0x20 || cp == 0x7F) continue;
        // Breaks are not checked against the restriction, so its pattern need not list them.
        if (!lineBreak && _restrict && !_restrict->allows(cp)) continue;
        Utf8::append(accepted, lineBreak ? '\n' : cp);
        ++count;
    }
    if (accepted.empty()) return false;
    const std::size_t caret = std::min(_caret, length());
    insertAt(caret, accepted, _defaultFormat);
    // Counted in characters, not in the bytes of accepted, and set after insertAt, which leaves
    // the caret before the new text.
    _caret = caret + count;
    Event change(Event::CHANGE);
    // Sent last, so listeners read the new text and caret.
    dispatchEvent(change);
    return true;
}

// Returns whether the key was acted on or belongs to editing. Backspace at the start and delete at
// the end still return true, but change nothing and send no event.
bool TextField::typeKey(std::uint32_t keyCode) {
    const std::size_t len = length();
    _caret = std::min(_caret, len);
    switch (keyCode) {
        case KEY_BACKSPACE:
        case KEY_DELETE: {
            const bool back = keyCode == KEY_BACKSPACE;
            if (back ? _caret == 0 : _caret >= len) return true;
            // With "abc" and the caret at 2, backspace erases character 1 and leaves the caret at
            // 1; delete erases character 2 and leaves it at 2.
            const std::size_t from = back ? _caret - 1 : _caret;
            eraseChars(from, from + 1);
            _caret = from;
            Event change(Event::CHANGE);
            dispatchEvent(change);
            return true;
        }
        // Goes through typeText so that the maximum length and the change event apply to breaks as
        // well.
        case KEY_ENTER: return _multiline && typeText("\n");
        case KEY_LEFT: setCaretIndex(_caret > 0 ? _caret - 1 : 0); return true;
        case KEY_RIGHT: setCaretIndex(_caret + 1); return true;
        case KEY_HOME: setCaretIndex(0); return true;
        case KEY_END: setCaretIndex(len); return true;
        default: return false;
    }
}

void TextField::onPress(Event& e) {
    if (!isInput()) return;
    // The focus is asked for before the caret is placed, because onFocusIn puts the caret at the
    // end of the text.
    if (Stage* s = stage()) s->setFocus(this);
    // The caret goes where the field was pressed.
    if (auto* pointer = e.as<PointerEvent>()) {
        const auto& lines = layout().lines();
        const double scrollTop = lines.empty() ? 0 : lines[static_cast<std::size_t>(scrollV() - 1)].top;
        // Takes off the gutter and adds the top of the first shown line to get a place in the
        // whole text: a press at 32 with that top at 100 asks for 32 - 2 + 100 = 130.
        const std::size_t byte = layout().indexAt(pointer->localX() - GUTTER, pointer->localY() - GUTTER + scrollTop,
                                                  _boxWidth - 2 * GUTTER);
        // The layout answers in bytes, the caret counts characters. The view is over a temporary
        // string that lives only to the end of this statement, so it must not be kept.
        setCaretIndex(Utf8::count(std::string_view(text()).substr(0, byte)));
    }
}

void TextField::onFocusIn(Event& e) {
    // Focus events that were aimed at another object are ignored.
    if (e.target() != this) return;
    _focused = true;
    _caret = length();
    if (isInput() && _needsSoftKeyboard) requestSoftKeyboard();
    invalidate();
}

void TextField::onFocusOut(Event& e) {
    if (e.target() != this) return;
    _focused = false;
    // The request goes to the stage that was asked, not the current one. The cast holds because
    // requestSoftKeyboard, which stores the pointer, takes it from a Stage.
    if (isInput() && _needsSoftKeyboard)
        if (auto held = std::static_pointer_cast<Stage>(_keyboardStage.lock()); held && held->textInputRequest) {
            held->textInputRequest(false);
            _keyboardStage.reset();
        }
    invalidate();
}

void TextField::onTextInput(Event& e) {
    if (!isInput() || e.target() != this) return;
    if (auto* input = e.as<TextInputEvent>()) typeText(input->text);
}

void TextField::onKeyDown(Event& e) {
    if (!isInput() || e.target() != this) return;
    if (auto* key = e.as<KeyboardEvent>()) typeKey(key->keyCode);
}

// --- display object ---

Rectangle TextField::contentBounds() const { return {0, 0, _boxWidth, _boxHeight}; }

// The whole box takes the pointer, also where there is no text and no background.
bool TextField::hitTestContent(double localX, double localY) const { return contentBounds().contains(localX, localY); }

void TextField::drawContent(cairo_t* cr, const ColorTransform& colour) const {
    if (_boxWidth <= 0 || _boxHeight <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, _boxWidth, _boxHeight);
    if (_background) {
        setSourceRgb(cr, _backgroundColor, colour);
        // Keeps the rectangle as the current path for the clip below; a plain fill would clear it
        // and nothing inside would be drawn.
        cairo_fill_preserve(cr);
    }
    cairo_clip(cr);
    TextLayout& l = layout();
    const int first = scrollV();
    const double inner = _boxWidth - 2 * GUTTER;
    l.draw(cr, GUTTER, GUTTER, inner, static_cast<std::size_t>(first - 1), _boxHeight - 2 * GUTTER, colour);
    if (_focused && isInput()) {
        const auto caret = l.caret(byteOffset(_caret), inner);
        // A caret above the first shown line is left out; one below the box is cut off by the
        // clip.
        if (static_cast<int>(caret.line) + 1 >= first) {
            // Caret tops are measured from the start of the whole text, so the scrolled part is
            // taken off.
            const double top = caret.top - l.lines()[static_cast<std::size_t>(first - 1)].top;
            // Typed text gets the default format, so the caret shows that colour.
            setSourceRgb(cr, _defaultFormat.color.value_or(0), colour);
            cairo_rectangle(cr, GUTTER + caret.x, GUTTER + top, 1, caret.height);
            cairo_fill(cr);
        }
    }
    // Lifts the clip before the border is drawn.
    cairo_restore(cr);
    if (_border) {
        cairo_save(cr);
        setSourceRgb(cr, _borderColor, colour);
        cairo_set_line_width(cr, 1);
        // Half a pixel in, the one-pixel line covers whole pixels when unscaled: in a box 100 wide
        // it runs from 0.5 to 99.5 and paints from 0 to 100.
        cairo_rectangle(cr, 0.5, 0.5, std::max(0.0, _boxWidth - 1), std::max(0.0, _boxHeight - 1));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

double TextField::getTweenProperty(std::string_view name) const {
    if (name == "width") return width();
    if (name == "height") return height();
    return DisplayObject::getTweenProperty(name);
}

int TextField::tweenPropertyId(std::string_view name) const {
    if (name == "width" || name == "height") return -1;
    return DisplayObject::tweenPropertyId(name);
}

// Each step that alters the box lays the text out again. With auto-size on, the measured height
// replaces the one set here, and so does the measured width unless word wrap is on.
void TextField::setTweenProperty(std::string_view name, double value) {
    if (name == "width")
        setWidth(value);
    else if (name == "height")
        setHeight(value);
    else
        DisplayObject::setTweenProperty(name, value);
}

}  // namespace rt
