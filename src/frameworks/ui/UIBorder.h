#pragma once

#include "frameworks/ui/UIStyleRect.h"

namespace fw {

// A box's border line; a width that is not a number draws none.
struct UIBorder {
    double width = UIStyleRect::UNSET;
    unsigned color = 0;
    double alpha = 1;

    UIBorder() = default;
    explicit UIBorder(double aWidth, unsigned aColor = 0, double aAlpha = 1) { update(aWidth, aColor, aAlpha); }
    void update(double aWidth = UIStyleRect::UNSET, unsigned aColor = 0, double aAlpha = 1) {
        width = aWidth;
        color = aColor;
        alpha = aAlpha;
    }
};

}  // namespace fw
