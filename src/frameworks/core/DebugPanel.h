#pragma once

#include <memory>
#include <string_view>

#include "runtime/display/Stage.h"
#include "runtime/events/Event.h"
#include "runtime/text/TextField.h"

namespace fw {

// The on-screen panel of the engine's debug output: a word-wrapped field that the
// backquote key (the one with the tilde) shows and hides.
class DebugPanel : public rt::TextField {
public:
    static constexpr std::uint32_t TOGGLE_CHAR_CODE = 96;
    static constexpr const char* INTRO = "Debug panel. Press tilde button to toggle on and off.\n\n";
    // Lines kept on the panel; the oldest go first, so that a long run does not slow
    // every new line down.
    static constexpr int MAX_LINES = 500;

    static std::shared_ptr<DebugPanel> create(rt::Stage& stage) { return std::make_shared<DebugPanel>(stage); }
    explicit DebugPanel(rt::Stage& stage);
    ~DebugPanel() override;

    // Appends the text and a line break, scrolls to the end and writes the text to the trace.
    void debug(std::string_view text);
    // Stops listening to the stage's keys.
    void destroy();

    // Appends a line to a log field, drops the oldest lines past MAX_LINES and scrolls to the end.
    static void appendLine(rt::TextField& field, std::string_view text);

private:
    void onKeyUp(rt::Event& e);

    std::weak_ptr<rt::DisplayObject> _stage;
};

}  // namespace fw
