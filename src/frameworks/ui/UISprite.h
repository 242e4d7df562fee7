#pragma once

#include <memory>

#include "frameworks/ui/UIElement.h"

namespace fw {

// Wraps a display container that lives elsewhere (an editor-made clip, say) and takes its
// box from where the container shows on screen. Pooled; by default its parent neither
// adds nor removes the wrapped display.
class UISprite : public UIElement {
public:
    explicit UISprite(bool manageDisplayList = false);

    static std::shared_ptr<UISprite> create();
    void recycle() override;
    void release() override;

    const rt::SpritePtr& clip() const { return _clip; }
    void setClip(const rt::SpritePtr& c);
    // With a parent element and a clip: the box from the clip's bounds on screen, in the
    // parent's units; the clip itself does not move.
    void resetBounds();
    void redraw() override;

protected:
    rt::SpritePtr _clip;
};

}  // namespace fw
