/*
 * Checks a wrapper that takes over an existing text field and restyles it: size, colour and
 * leading stay as the field had them, while font, weight and alignment come from the wrapper. Each
 * test makes a fresh field with editorField, hands it to a manager and reads formats back from the
 * field itself. The face helper goes one step further and asks the font system which face the font
 * name and weight resolve to.
 */
#include <gtest/gtest.h>

#include "frameworks/ui/UITextFieldManager.h"
#include "runtime/text/FontSystem.h"

namespace {

// A field as an editor leaves it: its own size, colour and font.
rt::TextFieldPtr editorField(double size = 30) {
    auto tf = rt::TextField::create();
    rt::TextFormat f;
    f.font = "Arial";
    f.size = size;
    f.color = 0x336699;
    f.leading = 2;
    tf->setDefaultTextFormat(f);
    tf->setText("Caption");
    tf->setPosition(100, 10);
    tf->setSize(120, 40);
    return tf;
}

// A format without a font or weight counts as an empty name in regular weight, so the lookup never
// dereferences an empty optional.
std::string face(const rt::TextField& tf) {
    const auto f = tf.getTextFormat();
    return rt::FontSystem::instance().matchedFace(f.font.value_or(""), f.bold.value_or(false));
}

}  // namespace

TEST(UITextFieldManager, KeepsTheEditorsSettingsAndAppliesFontWeightAndAlignment) {
    auto tf = editorField(30);
    fw::UITextFieldManager regular(tf, false, "center");
    // Both formats matter: one describes the text already there, the other is what later text
    // starts from.
    for (const auto& f : {tf->getTextFormat(), tf->defaultTextFormat()}) {
        EXPECT_EQ(*f.size, 30);
        EXPECT_EQ(*f.color, 0x336699u);
        EXPECT_EQ(*f.leading, 2);
        EXPECT_EQ(*f.font, "_Calibri");
        EXPECT_EQ(*f.align, "center");
        EXPECT_FALSE(*f.bold);
    }
    EXPECT_TRUE(tf->embedFonts());
    EXPECT_EQ(face(*tf), "Carlito");

    auto boldField = editorField(30);
    fw::UITextFieldManager bold(boldField, true);
    EXPECT_EQ(*boldField->getTextFormat().font, "_CalibriBold");
    EXPECT_EQ(face(*boldField), "Carlito Bold");
    EXPECT_EQ(*boldField->getTextFormat().size, 30);
    // Text written later keeps the applied format.
    bold.setText("New caption");
    EXPECT_EQ(face(*boldField), "Carlito Bold");
    EXPECT_EQ(*boldField->getTextFormat().size, 30);
}

TEST(UITextFieldManager, WritesInAnyOrderGiveTheSameResult) {
    // Both fields start at size 30 in regular weight, so 24 and bold are real changes in either
    // order.
    auto a = editorField(), b = editorField();
    fw::UITextFieldManager first(a), second(b);
    first.setBold(true);
    first.setSize(24);
    second.setSize(24);
    second.setBold(true);
    EXPECT_EQ(a->getTextFormat(), b->getTextFormat());
    EXPECT_EQ(*a->getTextFormat().font, "_CalibriBold");
    EXPECT_EQ(*a->getTextFormat().size, 24);
    EXPECT_EQ(first.size(), 24);
}

TEST(UITextFieldManager, FontNamesSwitchTheShownFontAtOnceInTheirWeight) {
    auto tf = editorField();
    fw::UITextFieldManager m(tf, true);
    m.setFontNameBold("_GoodDog");
    EXPECT_EQ(face(*tf), "Comic Neue Bold");
    // The regular name waits until the field is regular.
    m.setFontName("_sans");
    // The regular name was only stored; writing it straight to the field would already show _sans
    // here.
    EXPECT_EQ(*tf->getTextFormat().font, "_GoodDog");
    m.setBold(false);
    EXPECT_EQ(*tf->getTextFormat().font, "_sans");
    EXPECT_EQ(face(*tf), "Carlito");
}

TEST(UITextFieldManager, AutoSizeKeepsTheEdgeOfTheAlignment) {
    struct Case {
        const char* align;
        double edge;
    };
    for (const Case c : {Case{"left", 0}, Case{"center", 0.5}, Case{"right", 1}}) {
        auto tf = editorField(20);
        tf->setWordWrap(true);
        fw::UITextFieldManager m(tf, false, c.align);
        // The edge is the fraction of the width that must stay put. For a box at x 100 that is 120
        // wide, 0 gives 100, 0.5 gives 160 and 1 gives 220.
        const double kept = m.x() + m.width() * c.edge;
        m.setAutoSize(true);
        EXPECT_TRUE(m.autoSize());
        EXPECT_FALSE(tf->wordWrap());
        m.setText("a caption that is much wider than the box");
        // The box must really grow, or the edge check below would pass without any resizing.
        EXPECT_GT(m.width(), 120);
        EXPECT_NEAR(m.x() + m.width() * c.edge, kept, 1e-6) << c.align;
        m.setAutoSize(false);
        EXPECT_FALSE(m.autoSize());
    }
}

TEST(UITextFieldManager, ReleasedWrapperIgnoresWrites) {
    auto tf = editorField();
    fw::UITextFieldManager m(tf);
    m.release();
    EXPECT_EQ(m.textField(), nullptr);
    m.setText("ignored");
    m.setHtmlText("<b>ignored</b>");
    m.setBold(true);
    EXPECT_EQ(m.text(), "");
    EXPECT_EQ(tf->text(), "Caption");
    // The constructor had applied the regular font before the release; _CalibriBold here would
    // mean that setBold still reached the field.
    EXPECT_EQ(*tf->getTextFormat().font, "_Calibri");
}

TEST(UITextFieldManager, HtmlTextUsesTheFieldsStyleSheet) {
    auto tf = editorField();
    auto sheet = std::make_shared<rt::StyleSheet>();
    sheet->setStyle("strong", rt::Value::record({{"fontFamily", "_GoodDog"}}));
    tf->setStyleSheet(sheet);
    fw::UITextFieldManager m(tf);
    m.setHtmlText("plain <strong>loud</strong>");
    EXPECT_EQ(m.text(), "plain loud");
    // "plain " is six characters long, so "loud" occupies 6 up to 10, and 0 up to 5 is the word
    // before it.
    EXPECT_EQ(*tf->getTextFormat(6, 10).font, "_GoodDog");
    EXPECT_EQ(*tf->getTextFormat(0, 5).font, "_Calibri");
}
