/*
 * Places a panel within its parent by two alignment words and passes close and background events
 * to handlers.
 */
#include "frameworks/ui/UIAlert.h"

namespace fw {

UIAlert::UIAlert() { anchor.updateAll(UIStyleRect::UNSET); }

void UIAlert::close() {
    // The manager's handler may drop the last other reference to this alert.
    auto keep = weak_from_this().lock();
    if (_onClose) _onClose();
    if (onClose) onClose();
}

void UIAlert::backgroundClick() {
    if (onBackgroundClick) onBackgroundClick();
}

void UIAlert::redraw() {
    // The base redraw runs first because the offsets below need the alert's final width and
    // height.
    UIElement::redraw();
    if (!parentElem) return;
    const double pw = parentElem->width(), ph = parentElem->height();
    // In a parent 300 high, an alert 100 high gets y 100 centred and 200 at the bottom; any other
    // word, such as the empty default, leaves y alone.
    if (alignV == ALIGN_TOP)
        setY(0);
    else if (alignV == ALIGN_BOTTOM)
        setY(ph - height());
    else if (alignV == ALIGN_CENTER)
        setY((ph - height()) / 2);
    if (alignH == ALIGN_LEFT)
        setX(0);
    else if (alignH == ALIGN_RIGHT)
        setX(pw - width());
    else if (alignH == ALIGN_CENTER)
        setX((pw - width()) / 2);
}

}  // namespace fw
