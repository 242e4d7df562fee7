#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frameworks/ui/UIElement.h"
#include "runtime/text/TextField.h"

namespace fw {

// One line or block of text in the toolkit's fonts. Every format write is applied both as
// the field's default and to the text already shown; bold switches the font, not only the
// weight flag.
class UITextField : public UIElement {
public:
    static constexpr const char* ALIGN_LEFT = rt::TextFormat::ALIGN_LEFT;
    static constexpr const char* ALIGN_RIGHT = rt::TextFormat::ALIGN_RIGHT;
    static constexpr const char* ALIGN_CENTER = rt::TextFormat::ALIGN_CENTER;
    static constexpr const char* ALIGN_JUSTIFY = rt::TextFormat::ALIGN_JUSTIFY;
    static constexpr std::uint32_t DEFAULT_COLOR = 0xFFFFFF;
    static constexpr double DEFAULT_SIZE = 12;
    static constexpr const char* DEFAULT_ALIGN = ALIGN_LEFT;

    UITextField();

    rt::TextFieldPtr _field;

    void reset() override;

    std::string text() const { return _field->text(); }
    void setText(std::string_view t) { _field->setText(t); }

    std::uint32_t color() const { return _format.color.value_or(DEFAULT_COLOR); }
    void setColor(std::uint32_t rgb);
    double size() const { return _format.size.value_or(DEFAULT_SIZE); }
    void setSize(double v);
    double leading() const { return _format.leading.value_or(0); }
    void setLeading(double v);
    std::string align() const { return _format.align.value_or(DEFAULT_ALIGN); }
    void setAlign(std::string_view a);
    bool bold() const { return _format.bold.value_or(false); }
    void setBold(bool on);
    void setFontName(std::string_view name);
    void setFontNameBold(std::string_view name);

    // On: one drop shadow (made once, reused); off: no filters at all.
    bool shadow() const { return !_field->filters().empty(); }
    void setShadow(bool on);

    void setWidth(double v) override;
    void setHeight(double v) override;

    // On: the field follows its text from the edge or centre its alignment names; word
    // wrap goes off.
    bool autoSize() const { return _field->autoSize() != rt::TextField::AUTO_SIZE_NONE; }
    void setAutoSize(bool on);
    bool wordWrap() const { return _field->wordWrap(); }
    void setWordWrap(bool on);

protected:
    void applyData(UIDataReader& in) override;
    const char* dataWhere() const override { return "UITextField::data"; }
    void applyFormat();

    rt::TextFormat _format;
    std::optional<rt::BitmapFilter> _shadow;
    std::string _fontName = "_Calibri";
    std::string _fontNameBold = "_CalibriBold";
};

}  // namespace fw
