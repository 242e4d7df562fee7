#pragma once

#include <string>
#include <string_view>

#include "runtime/core/Value.h"
#include "runtime/display/DisplayObjectContainer.h"
#include "runtime/display/Stage.h"
#include "runtime/text/TextField.h"

namespace fw {

class Dispatcher;

// Debug log lines and record dumps. Every line goes to the debug trace; once
// enableTextField has been called, lines are also shown in an on-screen field kept on top
// of the stage.
class Debug {
public:
    Debug() = delete;

    static void log(std::string_view text);
    // A text or number as "[name]:value"; a record or list as "[name]:" and one line per
    // field, nested ones indented two more spaces under their key.
    static void logObject(const rt::Value& object, std::string_view name = "Object");
    // Shows the log on `stage` in a field of the given size and place, brought back to the
    // top of the stage once a second by a timer on `dispatcher`.
    static void enableTextField(rt::Stage& stage, Dispatcher& dispatcher, double width, double height, double x = 0,
                                double y = 0);
    // The on-screen field, or null before enableTextField.
    static const rt::TextFieldPtr& textField();
    // "key: value" and a line feed per plain field, nested records' fields included.
    static std::string objectToString(const rt::Value& object);
    // A small black cross at `point` in `parent`.
    static void showPoint(rt::Point point, rt::DisplayObjectContainer& parent);

private:
    static void bringToTop(const rt::Value&);
};

}  // namespace fw
