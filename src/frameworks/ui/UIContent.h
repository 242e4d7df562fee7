#pragma once

#include "frameworks/ui/UIElement.h"

namespace fw {

// Holds a manager's elements in content units: it may be scaled, and its box is measured
// in the units its children see.
class UIContent : public UIElement {
public:
    void setScaleX(double v) override { scaleContainerX(v); }
    void setScaleY(double v) override { scaleContainerY(v); }
    void redrawSelf() override;
};

}  // namespace fw
