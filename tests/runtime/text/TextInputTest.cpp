/*
 * Tests text entry on the character filter alone, on a field typed into directly, and on a
 * headless application that routes presses, keys and text to the focused field. The restriction
 * and the length limit apply to typed and pasted text, not to text the program sets. In the
 * application a press moves the focus, whose listeners may change the text before typing arrives,
 * and the recording backend notes when the keyboard is asked for and given back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/Utf8.h"
#include "runtime/text/TextField.h"
#include "runtime/text/TextRestriction.h"
#include "testing/HeadlessAppFixture.h"

namespace {

// The headless backend, remembering what the application asked of the text input.
class RecordingBackend : public rt::HeadlessBackend {
public:
    // The list belongs to the test because the application takes ownership of the backend; declare
    // it before the application so that it outlives it.
    explicit RecordingBackend(std::vector<bool>& calls) : _calls(calls) {}
    void setTextInput(bool on) override { _calls.push_back(on); }

private:
    std::vector<bool>& _calls;
};

rt::TextFieldPtr codeField() {
    auto tf = rt::TextField::create();
    tf->setType(rt::TextField::TYPE_INPUT);
    tf->setMaxChars(8);
    tf->setRestrict("a-zA-Z0-9 ");
    return tf;
}

}  // namespace

TEST(TextRestriction, PatternsAllowTheirCharacters) {
    struct Case {
        const char* pattern;
        const char* allowed;
        const char* refused;
    };
    // A leading caret starts from every character and takes some away, while a later one switches
    // to refusing: "a-z^q" allows a to z without q. A backslash makes the next sign literal, a
    // hyphen at the end stands for itself, and the backward range "z-a" allows nothing.
    const Case cases[] = {
        {"a-zA-Z0-9 ", "azAZ09 q", "-!_.\xC3\xA9"},
        {"^0-9", "a-!", "059"},
        {"a-z^q", "apz", "qA"},
        {"\\-\\^\\\\", "-^\\", "a"},
        {"0-9-", "5-", "a"},
        {"", "", "a 0"},
        {"z-a", "", "amz"},
        {"\xC3\xA9", "\xC3\xA9", "e"},
    };
    for (const auto& c : cases) {
        const rt::TextRestriction r(c.pattern);
        for (const auto& [chars, expect] : {std::pair<std::string, bool>{c.allowed, true}, {c.refused, false}}) {
            for (std::size_t i = 0; i < chars.size();) {
                std::size_t len;
                const auto cp = rt::Utf8::decode(chars, i, &len);
                i += len;
                EXPECT_EQ(r.allows(cp), expect) << "pattern \"" << c.pattern << "\" char " << cp;
            }
        }
    }
}

TEST(TextInput, TypingHonoursMaximumLengthAndAllowedCharacters) {
    auto tf = codeField();
    int changes = 0;
    tf->addEventListener(rt::Event::CHANGE, [&](rt::Event&) { ++changes; });
    EXPECT_TRUE(tf->typeText("ab-c!d"));
    EXPECT_EQ(tf->text(), "abcd");
    EXPECT_TRUE(tf->typeText("EF 1234"));
    // Four of the eight places were left, so "EF 1" went in and "234" was dropped.
    EXPECT_EQ(tf->text(), "abcdEF 1");
    EXPECT_FALSE(tf->typeText("Z"));
    EXPECT_EQ(changes, 2);

    // Editing keys work at the caret.
    tf->typeKey(rt::TextField::KEY_BACKSPACE);
    tf->typeKey(rt::TextField::KEY_HOME);
    tf->typeKey(rt::TextField::KEY_DELETE);
    // Backspace took the "1" at the end, Delete the "a" at the start.
    EXPECT_EQ(tf->text(), "bcdEF ");
    tf->typeText("X");
    EXPECT_EQ(tf->text(), "XbcdEF ");
    EXPECT_EQ(tf->caretIndex(), 1u);
    tf->typeKey(rt::TextField::KEY_END);
    tf->typeKey(rt::TextField::KEY_ENTER);  // not multiline
    EXPECT_EQ(tf->text(), "XbcdEF ");
    // Backspace, Delete and "X" added one change each; moving the caret and the refused Enter
    // added none.
    EXPECT_EQ(changes, 5);

    // Text set by the program is not limited.
    tf->setText("longer than eight!");
    EXPECT_EQ(tf->text(), "longer than eight!");
    EXPECT_FALSE(tf->typeText("a"));
}

TEST(TextInput, PastedTextCountsCharactersAndLineEnds) {
    struct Case {
        bool multiline;
        int maxChars;
        const char* pasted;
        const char* text;
    };
    // The limit counts characters, not bytes: the first three take 2, 3 and 4 bytes and fill a
    // limit of 3, so "z" is dropped. CR LF or a lone CR becomes one line feed and counts once; a
    // single-line field drops line ends.
    const Case cases[] = {
        {false, 3, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xAEz", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xAE"},
        {true, 0, "a\r\nb\rc\nd\r\n\r\ne", "a\nb\nc\nd\n\ne"},
        {true, 3, "a\r\nbc", "a\nb"},
        {false, 0, "one\r\ntwo", "onetwo"},
    };
    for (const auto& c : cases) {
        rt::TextField tf;
        tf.setType(rt::TextField::TYPE_INPUT);
        tf.setMultiline(c.multiline);
        tf.setMaxChars(c.maxChars);
        EXPECT_TRUE(tf.typeText(c.pasted));
        EXPECT_EQ(tf.text(), c.text) << c.pasted;
        EXPECT_EQ(tf.caretIndex(), tf.length()) << c.pasted;
    }
}

TEST(TextInput, PressFocusesTheFieldWhichTakesTypingAndAsksForTheKeyboard) {
    std::vector<bool> textInput;
    rt::Application app(tp::testing::headlessSettings(), std::make_unique<RecordingBackend>(textInput), 400, 300);
    auto tf = codeField();
    tf->setNeedsSoftKeyboard(true);
    tf->setPosition(50, 50);
    tf->setSize(200, 30);
    tf->setText("Enter code");
    app.stage().addChild(tf);

    std::vector<std::string> notices;
    tf->addEventListener(rt::FocusEvent::FOCUS_IN, [&](rt::Event&) {
        notices.push_back("in");
        // The owner's reaction to the focus notice: clear the hint.
        if (tf->text() == "Enter code") tf->setText("");
    });
    tf->addEventListener(rt::FocusEvent::FOCUS_OUT, [&](rt::Event&) { notices.push_back("out"); });

    // Typing before the field has the focus goes nowhere.
    app.textInput("zz");
    EXPECT_EQ(tf->text(), "Enter code");

    app.pointerDown(100, 60);
    app.pointerUp(100, 60);
    EXPECT_EQ(app.stage().focus(), tf.get());
    EXPECT_EQ(notices, std::vector<std::string>{"in"});
    EXPECT_EQ(textInput, std::vector<bool>{true});

    app.textInput("ab12");
    app.textInput("?");
    app.keyDown(0, rt::TextField::KEY_BACKSPACE);
    app.textInput("CD EFGHIJ");
    // The focus listener had cleared the hint. "ab12" went in, "?" was refused, Backspace left
    // "ab1", and five places remained for "CD EF".
    EXPECT_EQ(tf->text(), "ab1CD EF");

    // A press on the text puts the caret there: in front of the fourth character.
    const double charWidth = tf->textWidth() / 8;
    // The field starts at x = 50. A point 3.2 mean character widths into the text is nearer to the
    // boundary after the third character than to the one after the fourth.
    app.pointerDown(50 + 2 + charWidth * 3.2, 60);
    app.pointerUp(50 + 2 + charWidth * 3.2, 60);
    EXPECT_EQ(tf->caretIndex(), 3u);
    tf->typeKey(rt::TextField::KEY_BACKSPACE);
    EXPECT_EQ(tf->text(), "abCD EF");
    EXPECT_EQ(textInput, std::vector<bool>{true}) << "pressing the focused field keeps the keyboard";

    // A press elsewhere takes the focus away and gives the keyboard back.
    app.pointerDown(10, 250);
    // The point lies outside the field's area, x 50 to 250 and y 50 to 80; the press alone moves
    // the focus, before any release.
    EXPECT_EQ(app.stage().focus(), nullptr);
    EXPECT_EQ(notices, (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(textInput, (std::vector<bool>{true, false}));
}

using TextInputApp = tp::testing::HeadlessAppTest;

TEST_F(TextInputApp, DynamicFieldsTakeNoTypingOrFocus) {
    auto tf = rt::TextField::create();
    tf->setText("label");
    app.stage().addChild(tf);
    app.pointerDown(20, 20);
    EXPECT_EQ(app.stage().focus(), nullptr);
    // Even when the program asks for the focus, a field that was not made an input field takes no
    // text.
    app.stage().setFocus(tf.get());
    app.textInput("x");
    EXPECT_EQ(tf->text(), "label");
    EXPECT_FALSE(tf->requestSoftKeyboard());
}
