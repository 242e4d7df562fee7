/*
 * Wraps one text field and holds its own copy of the text format. The weight, alignment, size and
 * font setters change that copy first, then applyFormat writes the whole of it to the field. Text,
 * position and visibility skip the copy and go straight to the field. Without a field, reads give
 * empty, zero or false and writes to it are skipped, though the format setters still record their
 * values.
 */
#include "frameworks/ui/UITextFieldManager.h"
#include "frameworks/utils/ClassUtil.h"

namespace fw {

TP_REGISTER_CLASS(fw::UITextFieldManager);

UITextFieldManager::UITextFieldManager(rt::TextFieldPtr tf, bool bold, std::string_view align,
                                       std::string_view fontName, std::string_view fontNameBold)
    : _tf(std::move(tf)), _fontName(fontName), _fontNameBold(fontNameBold) {
    if (_tf) {
        _tf->setEmbedFonts(true);
        // What the editor set: the field's default, with what its text shows on top.
        _format = _tf->defaultTextFormat();
        _format.merge(_tf->getTextFormat());
    }
    // Written directly, not through setAlign, so that the field gets its first format just once,
    // from the setBold call below.
    _format.align = std::string(align);
    UITextFieldManager::setBold(bold);
}

void UITextFieldManager::release() {
    _tf = nullptr;
    _format = {};
}

std::string UITextFieldManager::text() const { return _tf ? _tf->text() : std::string(); }

void UITextFieldManager::setText(std::string_view text) {
    if (_tf) _tf->setText(text);
}

void UITextFieldManager::setHtmlText(std::string_view html) {
    if (_tf) _tf->setHtmlText(html);
}

void UITextFieldManager::applyFormat() {
    if (!_tf) return;
    _tf->setDefaultTextFormat(_format);
    _tf->setTextFormat(_format);
}

// Font and weight flag change together: the bold face is a font name of its own, so the flag alone
// would leave the regular face in place.
void UITextFieldManager::setBold(bool bold) {
    _format.font = bold ? _fontNameBold : _fontName;
    _format.bold = bold;
    applyFormat();
}

void UITextFieldManager::setAlign(std::string_view align) {
    _format.align = std::string(align);
    applyFormat();
}

double UITextFieldManager::size() const { return _format.size.value_or(12); }

void UITextFieldManager::setSize(double size) {
    _format.size = size;
    applyFormat();
}

// Reapplies the current weight through the virtual setBold, so an override runs too. While bold is
// on, the new regular name is only stored and shows at the next setBold(false).
void UITextFieldManager::setFontName(std::string_view name) {
    _fontName = std::string(name);
    setBold(_format.bold.value_or(false));
}

void UITextFieldManager::setFontNameBold(std::string_view name) {
    _fontNameBold = std::string(name);
    setBold(_format.bold.value_or(false));
}

double UITextFieldManager::x() const { return _tf ? _tf->x() : 0; }
void UITextFieldManager::setX(double v) {
    if (_tf) _tf->setX(v);
}
double UITextFieldManager::y() const { return _tf ? _tf->y() : 0; }
void UITextFieldManager::setY(double v) {
    if (_tf) _tf->setY(v);
}
double UITextFieldManager::width() const { return _tf ? _tf->width() : 0; }
void UITextFieldManager::setWidth(double v) {
    if (_tf) _tf->setWidth(v);
}
double UITextFieldManager::height() const { return _tf ? _tf->height() : 0; }
void UITextFieldManager::setHeight(double v) {
    if (_tf) _tf->setHeight(v);
}
bool UITextFieldManager::visible() const { return _tf && _tf->visible(); }
void UITextFieldManager::setVisible(bool v) {
    if (_tf) _tf->setVisible(v);
}

bool UITextFieldManager::autoSize() const { return _tf && _tf->autoSize() != rt::TextField::AUTO_SIZE_NONE; }

void UITextFieldManager::setAutoSize(bool on) {
    if (!_tf) return;
    if (!on) {
        _tf->setAutoSize(rt::TextField::AUTO_SIZE_NONE);
        return;
    }
    // The edge is picked from the alignment held at this moment. setAlign does not come back here,
    // so set the alignment first or call setAutoSize(true) again afterwards. An alignment other
    // than right or centre grows from the left.
    const std::string align = _format.align.value_or(ALIGN_LEFT);
    _tf->setWordWrap(false);
    _tf->setAutoSize(align == ALIGN_RIGHT    ? rt::TextField::AUTO_SIZE_RIGHT
                     : align == ALIGN_CENTER ? rt::TextField::AUTO_SIZE_CENTER
                                             : rt::TextField::AUTO_SIZE_LEFT);
}

}  // namespace fw
