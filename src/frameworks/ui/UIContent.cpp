/*
 * Turns the size laid out against the parent into content units: at an invContentScale of 0.5, a
 * width of 800 becomes 400.
 */
#include "frameworks/ui/UIContent.h"

#include "frameworks/ui/UIManager.h"

namespace fw {

void UIContent::redrawSelf() {
    if (!layoutAgainstParent() || !manager) return;
    setWidth(width() * manager->invContentScale);
    setHeight(height() * manager->invContentScale);
}

}  // namespace fw
