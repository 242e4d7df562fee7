/*
 * Builds a bar 40 units high from a box fill and two centred text fields, then paints it in
 * layers: fill, shadow strip, children.
 */
#include "frameworks/ui/UITitleBar.h"

#include <numbers>

namespace fw {

UITitleBar::UITitleBar(std::string_view titleText, std::string_view subtitleText) {
    anchor.update(0, 0, UIStyleRect::UNSET, 0);
    setHeight(40);
    color = DEFAULT_COLOR;

    title = std::make_shared<UITextField>();
    title->setSize(16);
    title->setColor(DEFAULT_TITLE_COLOR);
    title->setAlign(UITextField::ALIGN_CENTER);
    title->setBold(true);
    title->anchor.update(3, 40, UIStyleRect::UNSET, 40);

    subtitle = std::make_shared<UITextField>();
    subtitle->setSize(12);
    subtitle->setColor(DEFAULT_SUBTITLE_COLOR);
    subtitle->setAlign(UITextField::ALIGN_CENTER);
    subtitle->anchor.update(22, 40, UIStyleRect::UNSET, 40);

    // Writes through both pointers, so the two fields must exist by now.
    update(titleText, subtitleText);
    push(title);
    push(subtitle);
}

void UITitleBar::update(std::string_view titleText, std::string_view subtitleText) {
    title->setText(titleText);
    subtitle->setText(subtitleText);
}

void UITitleBar::redraw() {
    // A hidden bar paints nothing, children included.
    if (!visible()) return;
    paintBox();
    // The bar keeps its own fill; the shadow strip goes below it.
    if (shadow) {
        rt::Graphics& g = graphics();
        g.lineStyle();
        // The quarter turn makes the gradient run downwards, from half-opaque black to clear. At
        // the initial height of 40 the strip covers 40 to 56, outside the bar's own height.
        g.beginGradientFill(rt::GradientType::Linear, {0x000000, 0x000000}, {0.5, 0}, {0, 200},
                            rt::Matrix::gradientBox(width(), 16, std::numbers::pi / 2, 0, height()));
        g.drawRect(0, height(), width(), 16);
        g.endFill();
    }
    redrawChildren();
}

}  // namespace fw
