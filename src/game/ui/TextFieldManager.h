#pragma once

#include <cstdint>
#include <string_view>

#include "frameworks/core/ContextField.h"
#include "frameworks/ui/UITextFieldManager.h"

namespace game {

// The game's text fields: the toolkit's manager with the headings font added. The font
// type is shared by every field: once one field has chosen the headings font, every field
// made after it shows it too. Text fields of the game never take taps.
class TextFieldManager : public fw::UITextFieldManager {
public:
    static constexpr std::int32_t FONT_DEFAULT = 0;
    static constexpr std::int32_t FONT_HEADINGS = 1;
    static constexpr const char* HEADINGS_FONT = "_GoodDog";

    explicit TextFieldManager(rt::TextFieldPtr textField, bool bold = false, std::string_view align = ALIGN_LEFT);

    // Makes sure the headings font is loaded; the game's root calls it once.
    static void init();

    void setBold(bool bold) override;
    // Sets the class-wide font type, then shows this field in it (not bold).
    void setFontType(std::int32_t type);
    static std::int32_t fontType() { return _fontType; }

private:
    struct State {
        std::int32_t _fontType = FONT_DEFAULT;
    };
    static constexpr fw::ContextField<State, &State::_fontType> _fontType{};
};

}  // namespace game
