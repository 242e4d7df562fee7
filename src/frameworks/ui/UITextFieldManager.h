#pragma once

#include <string>
#include <string_view>

#include "runtime/text/TextField.h"

namespace fw {

// Takes over a text field placed in an editor-made clip: shows it in the application's
// fonts with a chosen weight and alignment, keeping the size, colour and other settings
// made in the editor. Every change of weight, alignment, size or font applies the kept
// format both as the field's default and to its current text.
//
// The constructor applies `bold` through this class's own setBold: a derived wrapper that
// overrides setBold applies it again in its own constructor.
class UITextFieldManager {
public:
    static constexpr const char* ALIGN_LEFT = rt::TextFormat::ALIGN_LEFT;
    static constexpr const char* ALIGN_CENTER = rt::TextFormat::ALIGN_CENTER;
    static constexpr const char* ALIGN_RIGHT = rt::TextFormat::ALIGN_RIGHT;

    explicit UITextFieldManager(rt::TextFieldPtr tf, bool bold = false, std::string_view align = ALIGN_LEFT,
                                std::string_view fontName = "_Calibri", std::string_view fontNameBold = "_CalibriBold");
    virtual ~UITextFieldManager() = default;

    // Forgets the field; later writes of text are ignored.
    virtual void release();

    const rt::TextFieldPtr& textField() const { return _tf; }

    std::string text() const;
    void setText(std::string_view text);
    void setHtmlText(std::string_view html);

    virtual void setBold(bool bold);
    void setAlign(std::string_view align);
    double size() const;
    void setSize(double size);
    void setFontName(std::string_view name);
    void setFontNameBold(std::string_view name);

    double x() const;
    void setX(double v);
    double y() const;
    void setY(double v);
    double width() const;
    void setWidth(double v);
    double height() const;
    void setHeight(double v);
    bool visible() const;
    void setVisible(bool v);

    // On: the field follows its text, growing from the edge or centre its alignment names;
    // word wrap goes off.
    bool autoSize() const;
    void setAutoSize(bool on);

protected:
    void applyFormat();

    rt::TextFieldPtr _tf;
    rt::TextFormat _format;
    std::string _fontName;
    std::string _fontNameBold;
};

}  // namespace fw
