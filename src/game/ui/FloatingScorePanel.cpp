/*
 * Shows a short text that flies off diagonally while fading, on panels that are reused through a
 * pool held by the current context. create() takes a panel, puts it on the parent and starts one
 * tween; the end of that tween hands the panel back, so a caller has nothing to clean up.
 */
#include "game/ui/FloatingScorePanel.h"

#include "frameworks/core/Context.h"
#include "frameworks/core/Easing.h"
#include "frameworks/core/Engine.h"
#include "runtime/assets/Assets.h"
#include "runtime/text/TextField.h"

namespace game {

FloatingScorePanel::FloatingScorePanel() : _clip(rt::Assets::clip("ScoreClip")) {
    addChild(_clip);
    _tf.emplace(_clip->getChild<rt::TextField>("txt_score"), false, TextFieldManager::ALIGN_CENTER);
    _tf->setFontType(TextFieldManager::FONT_HEADINGS);
    // Neither the panel nor its children take the mouse, so a flying score doesn't catch taps
    // meant for what it passes over.
    setMouseEnabled(false);
    setMouseChildren(false);
}

fw::DisplayObjectPool& FloatingScorePanel::pool() {
    // The panels of the current context.
    struct Panels {
        fw::DisplayObjectPool pool;
    };
    return fw::Context::current().get<Panels>().pool;
}

std::shared_ptr<FloatingScorePanel> FloatingScorePanel::create(rt::DisplayObjectContainer& parent,
                                                               std::string_view text, double x, double y) {
    auto panel = pool().create<FloatingScorePanel>();
    parent.addChild(panel);
    panel->start(text, x, y);
    return panel;
}

std::string FloatingScorePanel::text() const { return _tf ? _tf->text() : std::string(); }

void FloatingScorePanel::start(std::string_view text, double x, double y) {
    if (_tf) _tf->setText(text);
    // It only moves and fades while it flies: one bitmap instead of a text layout a frame.
    setCacheAsBitmap(true);
    setPosition(x, y);
    // A flight ends at alpha 0, so a reused panel has to be made opaque again here.
    setAlpha(1);
    // The callback's own pointer keeps the panel alive until the tween is done.
    auto self = std::static_pointer_cast<FloatingScorePanel>(shared_from_this());
    // Started at (200, 300), it ends at (300, 200): y grows downwards, so taking DRIFT off moves
    // it up.
    fw::Engine::addTween(self, 0, DURATION, rt::Value::record({{"alpha", 0}, {"x", x + DRIFT}, {"y", y - DRIFT}}),
                         &fw::Easing::linear, fw::ArgsCallback([self](const rt::Value&) {
                             self->setCacheAsBitmap(false);
                             pool().recycle(self);
                         }));
}

}  // namespace game
