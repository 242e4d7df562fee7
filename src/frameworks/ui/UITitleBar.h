#pragma once

#include <memory>
#include <string_view>

#include "frameworks/ui/UIBoxModel.h"
#include "frameworks/ui/UITextField.h"

namespace fw {

// A bar over a manager's content with a centred title and subtitle and a soft shadow
// below it.
class UITitleBar : public UIBoxModel {
public:
    static constexpr std::uint32_t DEFAULT_COLOR = 0x000000;
    static constexpr std::uint32_t DEFAULT_TITLE_COLOR = 0xFFFFFF;
    static constexpr std::uint32_t DEFAULT_SUBTITLE_COLOR = 0x999999;

    explicit UITitleBar(std::string_view titleText = "", std::string_view subtitleText = "");

    std::shared_ptr<UITextField> title;
    std::shared_ptr<UITextField> subtitle;
    bool shadow = true;

    void update(std::string_view titleText = "", std::string_view subtitleText = "");
    void redraw() override;
};

}  // namespace fw
