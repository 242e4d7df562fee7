#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/core/Function.h"
#include "runtime/display/DisplayObject.h"
#include "runtime/text/StyleSheet.h"
#include "runtime/text/TextFormat.h"
#include "runtime/text/TextLayout.h"
#include "runtime/text/TextRestriction.h"
#include "runtime/text/TextRun.h"

namespace rt {

// A box of text in the application's fonts: plain or HTML text in formatted runs, a
// default format for text set later, auto-size, word wrap, vertical scroll and, as an
// input field, typing with a maximum length and allowed characters. Text sits 2 pixels in
// from the box's edges. Indices count characters (code points).
//
// An input field takes the focus when pressed (Stage::setFocus); it then hears the text
// and keys the backend sends to the focused object, and asks for the soft keyboard when
// `needsSoftKeyboard` is set. Each change made by typing dispatches Event::CHANGE.
class TextField : public DisplayObject {
public:
    static constexpr double GUTTER = 2;
    static constexpr const char* AUTO_SIZE_NONE = "none";
    static constexpr const char* AUTO_SIZE_LEFT = "left";
    static constexpr const char* AUTO_SIZE_CENTER = "center";
    static constexpr const char* AUTO_SIZE_RIGHT = "right";
    static constexpr const char* TYPE_DYNAMIC = "dynamic";
    static constexpr const char* TYPE_INPUT = "input";

    // Key codes an input field acts on.
    static constexpr std::uint32_t KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_END = 35, KEY_HOME = 36, KEY_LEFT = 37,
                                   KEY_RIGHT = 39, KEY_DELETE = 46;

    static std::shared_ptr<TextField> create() { return std::make_shared<TextField>(); }
    TextField();
    ~TextField() override;

    // --- content ---
    std::string text() const;
    // Replaces the text with `text` in the default format.
    void setText(std::string_view text);
    // Replaces the text with the runs of `html` over the default format, styled by the
    // style sheet when one is set.
    void setHtmlText(std::string_view html);
    // The current text as HTML (runs as <font> and <b> over the default format).
    std::string htmlText() const;
    // Adds text at the end in the format of the last character.
    void appendText(std::string_view text);
    // Replaces characters [begin, end) by `text` in the format of the first replaced
    // character (or of the one before when none is replaced).
    void replaceText(std::size_t begin, std::size_t end, std::string_view text);
    std::size_t length() const;
    const TextRuns& runs() const { return _runs; }

    // --- formats ---
    const TextFormat& defaultTextFormat() const { return _defaultFormat; }
    // Merged over the current default: fields the format leaves unset stay as they were.
    void setDefaultTextFormat(const TextFormat& format);
    // The format common to characters [begin, end) (all when end is npos): fields that
    // differ along it are unset. An empty field gives the default format.
    TextFormat getTextFormat(std::size_t begin = 0, std::size_t end = npos) const;
    // Sets the format's set fields on characters [begin, end).
    void setTextFormat(const TextFormat& format, std::size_t begin = 0, std::size_t end = npos);
    const std::shared_ptr<StyleSheet>& styleSheet() const { return _styleSheet; }
    void setStyleSheet(std::shared_ptr<StyleSheet> sheet) { _styleSheet = std::move(sheet); }

    // --- box ---
    // The box's size (the field's own; scaling comes on top).
    double boxWidth() const { return _boxWidth; }
    double boxHeight() const { return _boxHeight; }
    // Setting a field's width or height sizes its box, it does not scale it.
    void setWidth(double w);
    void setHeight(double h);
    void setSize(double w, double h);

    // AUTO_SIZE_*: the box follows the text, keeping its left edge, centre or right edge.
    const std::string& autoSize() const { return _autoSize; }
    void setAutoSize(std::string_view mode);
    bool wordWrap() const { return _wordWrap; }
    void setWordWrap(bool on);
    bool multiline() const { return _multiline; }
    void setMultiline(bool on) { _multiline = on; }

    bool background() const { return _background; }
    void setBackground(bool on);
    std::uint32_t backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(std::uint32_t rgb);
    bool border() const { return _border; }
    void setBorder(bool on);
    std::uint32_t borderColor() const { return _borderColor; }
    void setBorderColor(std::uint32_t rgb);

    // Kept for those who read them: every font is the application's, and selection by
    // dragging is not offered.
    bool embedFonts() const { return _embedFonts; }
    void setEmbedFonts(bool on) { _embedFonts = on; }
    bool selectable() const { return _selectable; }
    void setSelectable(bool on) { _selectable = on; }
    const std::string& antiAliasType() const { return _antiAliasType; }
    void setAntiAliasType(std::string_view type) { _antiAliasType = std::string(type); }

    // --- measures and scrolling ---
    double textWidth() const;
    double textHeight() const;
    int numLines() const;
    // The text of a line (from 0) as laid out, its line break included; empty out of range.
    std::string getLineText(int lineIndex) const;
    // The first line shown, from 1; kept within 1..maxScrollV.
    int scrollV() const;
    void setScrollV(int line);
    // Keeps the last line in view from now on, however the text grows, until setScrollV.
    // Costs no layout until the field is drawn or measured.
    void scrollToEnd();
    int maxScrollV() const;
    // The last line wholly shown.
    int bottomScrollV() const;

    // --- input ---
    const std::string& type() const { return _type; }
    void setType(std::string_view type);
    bool isInput() const { return _type == TYPE_INPUT; }
    // 0: no limit.
    int maxChars() const { return _maxChars; }
    void setMaxChars(int n) { _maxChars = n < 0 ? 0 : n; }
    // Characters that may be typed (TextRestriction's pattern); none: any.
    std::optional<std::string> restrict() const;
    void setRestrict(std::optional<std::string_view> pattern);
    bool needsSoftKeyboard() const { return _needsSoftKeyboard; }
    void setNeedsSoftKeyboard(bool on) { _needsSoftKeyboard = on; }
    // Asks the stage's platform for the soft keyboard and text input (Stage::textInputRequest);
    // false when the field is on no stage that has one, or is no input field.
    // A field that needs the soft keyboard asks when it takes the focus and gives it back
    // when it loses it.
    bool requestSoftKeyboard();
    std::size_t caretIndex() const { return _caret; }
    void setCaretIndex(std::size_t index);
    // Typing: inserts what the restriction allows at the caret, as far as the maximum
    // length lets, in the default format. Returns whether anything was inserted.
    bool typeText(std::string_view utf8);
    // Typing keys: backspace, delete, enter (multiline only), left, right, home, end.
    bool typeKey(std::uint32_t keyCode);

    // --- display object ---
    Rectangle contentBounds() const override;
    bool hitTestContent(double localX, double localY) const override;
    void drawContent(cairo_t* cr, const ColorTransform& colour) const override;
    bool isInteractive() const override { return true; }
    // width and height move the box, as setWidth and setHeight do.
    double getTweenProperty(std::string_view name) const override;
    void setTweenProperty(std::string_view name, double value) override;
    // Width and height size the box here, so a tween sets them by name.
    int tweenPropertyId(std::string_view name) const override;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    void changed();
    void applyAutoSize();
    void replaceRuns(TextRuns runs);
    void setBox(double w, double h);
    std::size_t byteOffset(std::size_t charIndex) const;
    void eraseChars(std::size_t begin, std::size_t end);
    void insertAt(std::size_t charIndex, const std::string& text, const TextFormat& format);
    void onPress(Event& e);
    void onFocusIn(Event& e);
    void onFocusOut(Event& e);
    void onTextInput(Event& e);
    void onKeyDown(Event& e);
    void listenForInput(bool on);
    TextLayout& layout() const;

    TextRuns _runs;
    TextFormat _defaultFormat;
    std::shared_ptr<StyleSheet> _styleSheet;
    double _boxWidth = 100, _boxHeight = 100;
    std::string _autoSize = AUTO_SIZE_NONE;
    bool _wordWrap = false;
    bool _multiline = false;
    bool _background = false;
    std::uint32_t _backgroundColor = 0xFFFFFF;
    bool _border = false;
    std::uint32_t _borderColor = 0x000000;
    bool _embedFonts = false;
    bool _selectable = true;
    std::string _antiAliasType = "normal";
    int _scrollV = 1;
    bool _scrollToEnd = false;
    std::string _type = TYPE_DYNAMIC;
    int _maxChars = 0;
    std::optional<TextRestriction> _restrict;
    bool _needsSoftKeyboard = false;
    std::weak_ptr<DisplayObject> _keyboardStage;  // the stage asked for text input
    bool _focused = false;
    std::size_t _caret = 0;
    mutable std::unique_ptr<TextLayout> _layout;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace rt
