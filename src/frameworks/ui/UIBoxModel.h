#pragma once

#include <cstdint>

#include "frameworks/ui/UIBorder.h"
#include "frameworks/ui/UIElement.h"

namespace fw {

// An element that paints its box: a solid or top-to-bottom graded fill, optionally
// rounded, optionally bordered.
class UIBoxModel : public UIElement {
public:
    static constexpr std::uint32_t DEFAULT_COLOR = 0x575757;
    static constexpr double DEFAULT_TRANSPARENCY = 1;
    static constexpr std::uint32_t DEFAULT_GRAD_COLOR_1 = 0x5F5F5F;
    static constexpr std::uint32_t DEFAULT_GRAD_COLOR_2 = 0x4B4B4B;

    double color = DEFAULT_COLOR;
    double transparency = DEFAULT_TRANSPARENCY;
    std::uint32_t gradientColor1 = DEFAULT_GRAD_COLOR_1;
    std::uint32_t gradientColor2 = DEFAULT_GRAD_COLOR_2;
    bool useGradient = false;
    UIBorder border;

    double radius() const { return _radius; }
    // Below 0 counts as 0.
    void setRadius(double v) { _radius = v > 0 ? v : 0; }

    void redraw() override;

protected:
    void applyData(UIDataReader& in) override;
    const char* dataWhere() const override { return "UIBoxModel::data"; }
    // Lays out and paints the box, without the children.
    void paintBox();

private:
    double _radius = 0;
};

}  // namespace fw
