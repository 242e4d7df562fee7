/*
 * Wraps a clip as a button: a press shows frame 2, a release goes back to frame 1, and a tap does
 * nothing but call onClick. The optional caption is owned here and is released before the sprite
 * itself.
 */
#include "frameworks/ui/UIButton.h"

namespace fw {

UIButton::UIButton(const rt::MovieClipPtr& clip, const rt::TextFieldPtr& textfield, std::string_view caption,
                   bool bold) {
    anchor.updateAll(UIStyleRect::UNSET);
    if (clip) {
        _clip = clip;
        replaceContainer(clip);
        // Frame 1 is shown before the box is read below, so the size is that of the up state.
        clip->gotoAndStop(1);
        _manageDisplayList = true;
        _x = clip->x();
        _y = clip->y();
        _width = clip->width();
        _height = clip->height();
    }
    if (textfield) {
        _tfCaption = std::make_unique<UITextFieldManager>(textfield, bold, UITextFieldManager::ALIGN_CENTER);
        _tfCaption->setText(caption);
    }
}

void UIButton::release() {
    if (_tfCaption) _tfCaption->release();
    _tfCaption = nullptr;
    UISprite::release();
}

void UIButton::showFrame(int frame) {
    if (auto mc = std::dynamic_pointer_cast<rt::MovieClip>(_clip)) mc->gotoAndStop(frame);
}

void UIButton::fingerDown(rt::Point p) {
    showFrame(2);
    UISprite::fingerDown(p);
}

void UIButton::fingerUp(rt::Point p) {
    showFrame(1);
    UISprite::fingerUp(p);
}

void UIButton::fingerTap(rt::Point) {
    if (onClick) onClick();
}

}  // namespace fw
