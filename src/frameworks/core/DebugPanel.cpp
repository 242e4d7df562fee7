/*
 * Shows debug text in a field on the stage and copies it to the trace. The constructor subscribes
 * to the stage's key-up events and keeps only a weak link to the stage, which may therefore go
 * first; destroy() ends the subscription and can run again from the destructor.
 */
#include "frameworks/core/DebugPanel.h"

#include <string>

#include "frameworks/utils/ClassUtil.h"
#include "runtime/core/Trace.h"
#include "runtime/core/Utf8.h"

namespace fw {

TP_REGISTER_CLASS(fw::DebugPanel);

DebugPanel::DebugPanel(rt::Stage& stage) : _stage(stage.weak_from_this()) {
    stage.addEventListener(rt::KeyboardEvent::KEY_UP, Listener::bind(this, &DebugPanel::onKeyUp));
    setWordWrap(true);
    setText(INTRO);
}

DebugPanel::~DebugPanel() { destroy(); }

void DebugPanel::destroy() {
    if (auto stage = _stage.lock())
        stage->removeEventListener(rt::KeyboardEvent::KEY_UP, Listener::bind(this, &DebugPanel::onKeyUp));
    _stage.reset();
}

void DebugPanel::onKeyUp(rt::Event& e) {
    if (auto* key = e.as<rt::KeyboardEvent>(); key && key->charCode == TOGGLE_CHAR_CODE) setVisible(!visible());
}

void DebugPanel::debug(std::string_view text) {
    appendLine(*this, text);
    rt::Trace::write(text);
}

void DebugPanel::appendLine(rt::TextField& field, std::string_view text) {
    field.appendText(std::string(text) + "\n");
    const std::string all = field.text();
    std::size_t lines = 0;
    for (char c : all) lines += c == '\n';
    if (lines > MAX_LINES) {
        // With 502 line breaks, two are passed and cut lands just after the second. The byte
        // offset is then turned into a character count for replaceText().
        std::size_t cut = 0;
        for (std::size_t i = 0; i < lines - MAX_LINES; ++i) cut = all.find('\n', cut) + 1;
        field.replaceText(0, rt::Utf8::count(std::string_view(all).substr(0, cut)), "");
    }
    field.scrollToEnd();
}

}  // namespace fw
