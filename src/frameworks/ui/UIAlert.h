#pragma once

#include <cstdint>
#include <string>

#include "frameworks/ui/UIElement.h"

namespace fw {

// A panel that a manager shows over its content, one at a time, above a mask that may
// fade in before and out after it.
class UIAlert : public UIElement {
public:
    static constexpr const char* ALIGN_CENTER = "center";
    static constexpr const char* ALIGN_LEFT = "left";
    static constexpr const char* ALIGN_RIGHT = "right";
    static constexpr const char* ALIGN_TOP = "top";
    static constexpr const char* ALIGN_BOTTOM = "bottom";

    UIAlert();

    std::uint32_t backgroundColor = 0;
    double backgroundAlpha = 0.75;
    bool backgroundFade = false;
    std::string alignV;
    std::string alignH;
    // Set by the manager that shows the alert.
    UIAction _onClose;
    UIAction onClose;
    UIAction onBackgroundClick;

    void close();
    void backgroundClick();
    // The alert is on screen; for derived alerts.
    virtual void fadeInComplete() {}
    void redraw() override;
};

}  // namespace fw
