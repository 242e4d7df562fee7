/*
 * Wraps one runtime text field as an element. The setters for colour, size, font and the like
 * change the kept _format and push it whole to the field through applyFormat, while box, filter
 * and wrapping go to the field directly. reset() restores the starting look and applyData() feeds
 * a record through the same setters.
 */
#include "frameworks/ui/UITextField.h"

#include "frameworks/ui/UIDataReader.h"

namespace fw {

UITextField::UITextField() : _field(rt::TextField::create()) {
    _format = _field->defaultTextFormat();
    _field->setCacheAsBitmap(true);
    container()->addChild(_field);
    UITextField::reset();
}

void UITextField::reset() {
    UIElement::reset();
    _field->setText("");
    _field->setEmbedFonts(true);
    _field->setAntiAliasType("advanced");
    _field->setSelectable(false);
    _format.font = _fontName;
    _format.bold = false;
    _format.color = DEFAULT_COLOR;
    _format.size = DEFAULT_SIZE;
    _format.align = std::string(DEFAULT_ALIGN);
    applyFormat();
}

void UITextField::applyFormat() {
    // The default format serves text set later, the second call restyles the text already there;
    // both are needed for setters to work before and after setText.
    _field->setDefaultTextFormat(_format);
    _field->setTextFormat(_format);
}

void UITextField::setColor(std::uint32_t rgb) {
    _format.color = rgb;
    applyFormat();
}

void UITextField::setSize(double v) {
    _format.size = v;
    applyFormat();
}

void UITextField::setLeading(double v) {
    _format.leading = v;
    applyFormat();
}

void UITextField::setAlign(std::string_view a) {
    _format.align = std::string(a);
    applyFormat();
}

void UITextField::setBold(bool on) {
    _format.font = on ? _fontNameBold : _fontName;
    _format.bold = on;
    applyFormat();
}

void UITextField::setFontName(std::string_view name) {
    _fontName = std::string(name);
    // Running setBold with the present weight picks the font again, so a new name shows at once if
    // that weight is in use.
    setBold(bold());
}

void UITextField::setFontNameBold(std::string_view name) {
    _fontNameBold = std::string(name);
    setBold(bold());
}

void UITextField::setShadow(bool on) {
    if (!on) {
        _field->setFilters({});
        return;
    }
    // A field that already has filters is left as it is, so switching the shadow on twice does not
    // stack it.
    if (!_field->filters().empty()) return;
    if (!_shadow) _shadow = rt::BitmapFilter::dropShadow(0, 45, 0x000000, 0.7);
    _field->setFilters({*_shadow});
}

void UITextField::setWidth(double v) {
    UIElement::setWidth(v);
    // The element keeps whatever value it is given, but a negative one or NaN fails this test and
    // leaves the field's width alone.
    if (v >= 0) _field->setWidth(v);
}

void UITextField::setHeight(double v) {
    UIElement::setHeight(v);
    // A field never given a height keeps its own box, so its text still shows.
    if (v > 0) _field->setHeight(v);
}

void UITextField::setAutoSize(bool on) {
    if (!on) {
        _field->setAutoSize(rt::TextField::AUTO_SIZE_NONE);
        return;
    }
    // The growing side is read from the alignment now; a later setAlign does not change it. An
    // alignment other than right or center counts as left.
    const std::string a = align();
    _field->setWordWrap(false);
    _field->setAutoSize(a == ALIGN_RIGHT    ? rt::TextField::AUTO_SIZE_RIGHT
                        : a == ALIGN_CENTER ? rt::TextField::AUTO_SIZE_CENTER
                                            : rt::TextField::AUTO_SIZE_LEFT);
}

void UITextField::setWordWrap(bool on) { _field->setWordWrap(on); }

void UITextField::applyData(UIDataReader& in) {
    UIElement::applyData(in);
    // These locals are shared between keys, and each is used only when its read succeeds, so a key
    // that is absent leaves that setting untouched.
    bool b = false;
    if (in.flag("embedFonts", b)) _field->setEmbedFonts(b);
    if (in.flag("selectable", b)) _field->setSelectable(b);
    std::string s;
    if (in.text("antiAliasType", s)) _field->setAntiAliasType(s);
    std::uint32_t rgb = 0;
    if (in.color("color", rgb)) setColor(rgb);
    if (in.flag("bold", b)) setBold(b);
    double v = 0;
    if (in.number("size", v)) setSize(v);
    if (in.text("align", s)) setAlign(s);
    if (in.flag("shadow", b)) setShadow(b);
    if (in.flag("wordWrap", b)) setWordWrap(b);
    if (in.number("leading", v)) setLeading(v);
    if (in.text("text", s)) setText(s);
}

}  // namespace fw
