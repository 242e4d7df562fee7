#include "game/ui/TextFieldManager.h"

#include "runtime/text/FontSystem.h"

namespace game {

TextFieldManager::TextFieldManager(rt::TextFieldPtr textField, bool bold, std::string_view align)
    : fw::UITextFieldManager(std::move(textField), bold, align) {
    // The toolkit's constructor applied its own weight; this class's choice of font wins.
    setBold(bold);
    if (_tf) _tf->setMouseEnabled(false);
}

void TextFieldManager::init() { rt::FontSystem::instance(); }

void TextFieldManager::setBold(bool bold) {
    if (_fontType != FONT_HEADINGS) {
        fw::UITextFieldManager::setBold(bold);
        return;
    }
    _format.font = HEADINGS_FONT;
    _format.bold = false;
    applyFormat();
}

void TextFieldManager::setFontType(std::int32_t type) {
    _fontType = type;
    setBold(false);
}

}  // namespace game
