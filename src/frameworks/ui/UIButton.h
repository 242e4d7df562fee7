#pragma once

#include <memory>
#include <string_view>

#include "frameworks/ui/UISprite.h"
#include "frameworks/ui/UITextFieldManager.h"
#include "runtime/display/MovieClip.h"

namespace fw {

// A two-frame clip (up, pressed) with an optional caption that calls onClick on a tap.
// A press that turns into a drag gives no tap, so no click.
class UIButton : public UISprite {
public:
    explicit UIButton(const rt::MovieClipPtr& clip = nullptr, const rt::TextFieldPtr& textfield = nullptr,
                      std::string_view caption = "", bool bold = false);

    std::unique_ptr<UITextFieldManager> _tfCaption;
    UIAction onClick;

    void release() override;
    void fingerDown(rt::Point p) override;
    void fingerUp(rt::Point p) override;
    void fingerTap(rt::Point p) override;

private:
    void showFrame(int frame);
};

}  // namespace fw
