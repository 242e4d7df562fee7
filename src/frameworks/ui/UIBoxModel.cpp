/*
 * Reads box styling from data and paints it into the element's own graphics. A redraw lays the
 * element out, clears and repaints the box, then redraws the children, so repeated calls don't
 * pile up shapes.
 */
#include "frameworks/ui/UIBoxModel.h"

#include <cmath>
#include <numbers>

#include "frameworks/ui/UIDataReader.h"

namespace fw {

void UIBoxModel::applyData(UIDataReader& in) {
    UIElement::applyData(in);
    std::uint32_t rgb = 0;
    // The field is a double, so the colour passes through an integer local and is stored only when
    // the reader reports one.
    if (in.color("color", rgb)) color = rgb;
    double v = 0;
    if (in.number("transparency", v)) transparency = v;
    in.color("gradientColor1", gradientColor1);
    in.color("gradientColor2", gradientColor2);
    in.flag("useGradient", useGradient);
    if (in.number("radius", v)) setRadius(v);
    in.number("borderWidth", border.width);
    in.color("borderColor", border.color);
    in.number("borderAlpha", border.alpha);
}

void UIBoxModel::paintBox() {
    redrawSelf();
    rt::Graphics& g = graphics();
    g.clear();
    // The negated test also stops on NaN; the old box is already cleared by then, and the border
    // is skipped too.
    if (!(transparency > 0)) return;
    if (!std::isnan(border.width)) g.lineStyle(border.width, border.color, border.alpha);
    const double w = std::isfinite(width()) ? width() : 0;
    const double h = std::isfinite(height()) ? height() : 0;
    if (useGradient) {
        g.beginGradientFill(rt::GradientType::Linear, {gradientColor1, gradientColor2}, {transparency, transparency},
                            {0, 255}, rt::Matrix::gradientBox(w, h, std::numbers::pi / 2));
    } else {
        // NaN, infinite or negative colours fall back to the default; the mask keeps 24 bits, so
        // 0x1FF0000 paints as 0xFF0000.
        const double c = std::isfinite(color) && color >= 0 ? color : DEFAULT_COLOR;
        g.beginFill(static_cast<std::uint32_t>(c) & 0xFFFFFF, transparency);
    }
    // The call takes the corner's diameter, so a radius of 8 is passed as 16.
    if (_radius > 0)
        g.drawRoundRect(0, 0, w, h, _radius * 2);
    else
        g.drawRect(0, 0, w, h);
    g.endFill();
}

void UIBoxModel::redraw() {
    if (!visible()) return;
    paintBox();
    redrawChildren();
}

}  // namespace fw
