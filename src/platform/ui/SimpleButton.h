#pragma once

#include <string_view>

#include "runtime/core/Function.h"
#include "runtime/display/MovieClip.h"
#include "runtime/events/Event.h"

namespace platform {

// Makes a two-frame clip a button: frame 1 up, frame 2 held down. A click is a press and a
// release on the clip without the pointer leaving it in between. An optional child
// `txt_caption` shows the caption.
class SimpleButton {
public:
    explicit SimpleButton(rt::MovieClipPtr clip, std::string_view caption = "");
    ~SimpleButton();
    SimpleButton(const SimpleButton&) = delete;
    SimpleButton& operator=(const SimpleButton&) = delete;

    rt::Function<void()> onClick;

    bool visible() const;
    void setVisible(bool v);
    const rt::MovieClipPtr& clip() const { return _clip; }

    // Drops onClick and stops listening to the clip, which stays where it is.
    void release();

private:
    void onPress(rt::Event& e);
    void onRelease(rt::Event& e);
    void onLeave(rt::Event& e);
    void listen(bool on);

    rt::MovieClipPtr _clip;
    bool _down = false;
    bool _listening = false;
};

}  // namespace platform
