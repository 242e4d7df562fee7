/*
 * Puts one message panel on the stage, waits on a timer, then tweens its alpha to zero and removes
 * it. The path is `show`, `onTimer`, `onFaded`, `hide`, and all of them work on the single current
 * notice of the context. `hide` may come at any stage of this and cancels whatever is still
 * pending.
 */
#include "platform/ui/Notice.h"

#include "frameworks/core/Engine.h"

namespace platform {

// One callback object serves both adding and removing, so `hide` names the very timer that `show`
// started.
const fw::ArgsCallback& Notice::showTimer() {
    static const fw::ArgsCallback c(&Notice::onTimer);
    return c;
}

const fw::ArgsCallback& Notice::fadeDone() {
    static const fw::ArgsCallback c(&Notice::onFaded);
    return c;
}

Notice::Notice(const std::string& text) : _field(std::make_shared<rt::TextField>()) {
    setMouseEnabled(false);
    setMouseChildren(false);
    auto& g = graphics();
    // The shadow goes first, 4 right and 6 down, so that the panel covers all but its edge.
    g.beginFill(0x000000, 0.2);
    g.drawRoundRect(4, 6, WIDTH, HEIGHT, 28, 28);
    g.endFill();
    g.lineStyle(3, 0x5A3A22);
    g.beginFill(0xFFF6E0);
    g.drawRoundRect(0, 0, WIDTH, HEIGHT, 28, 28);
    g.endFill();
    rt::TextFormat format;
    format.font = "_CalibriBold";
    format.size = 22;
    format.color = 0x4A2E1A;
    format.align = rt::TextFormat::ALIGN_CENTER;
    _field->setDefaultTextFormat(format);
    _field->setWordWrap(true);
    _field->setMultiline(true);
    _field->setSelectable(false);
    _field->setMouseEnabled(false);
    _field->setSize(WIDTH - 32, HEIGHT - 16);
    _field->setPosition(16, 8);
    _field->setText(text);
    addChild(_field);
}

std::shared_ptr<Notice> Notice::show(const rt::StagePtr& stage, const std::string& text) {
    // Also stops the old timer, which would otherwise fade the new notice too early.
    hide();
    if (!stage) return nullptr;
    _current = std::shared_ptr<Notice>(new Notice(text));
    _current->setPosition((stage->stageWidth() - WIDTH) / 2, 16);
    stage->addChild(_current.ref());
    fw::Engine::addTimerCallback(SHOW_SECONDS, 1, showTimer());
    return _current.ref();
}

void Notice::onTimer(const rt::Value&) {
    if (_current)
        fw::Engine::addTween(_current.ref(), 0, 0.6, rt::Value::record({{"alpha", 0.0}}), nullptr, fadeDone());
}

void Notice::onFaded(const rt::Value&) { hide(); }

void Notice::hide() {
    fw::Engine::removeTimerCallback(showTimer());
    if (!_current) return;
    fw::Engine::removeTween(_current.ref());
    _current->removeFromParent();
    _current.reset();
}

}  // namespace platform
