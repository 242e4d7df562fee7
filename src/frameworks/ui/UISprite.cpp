#include "frameworks/ui/UISprite.h"

#include <algorithm>

#include "frameworks/ui/UIPool.h"

namespace fw {

UISprite::UISprite(bool manageDisplayList) {
    _manageDisplayList = manageDisplayList;
    anchor.updateAll(UIStyleRect::UNSET);
}

std::shared_ptr<UISprite> UISprite::create() { return UIPool<UISprite>::take(); }

void UISprite::recycle() {
    // The parent may hold the last other reference.
    auto self = std::static_pointer_cast<UISprite>(shared_from_this());
    if (_container) _container->removeFromParent();
    if (parentElem) parentElem->remove(this);
    UIPool<UISprite>::give(self);
    reset();
}

void UISprite::release() {
    // The wrapped display belongs elsewhere: forget it, leave it where it stands.
    if (_clip && _container == _clip) _container = nullptr;
    _clip = nullptr;
    UIElement::release();
}

void UISprite::setClip(const rt::SpritePtr& c) {
    _clip = c;
    replaceContainer(c);
    if (c) {
        c->setMouseEnabled(false);
        c->setMouseChildren(false);
    }
    resetBounds();
}

void UISprite::resetBounds() {
    if (!parentElem || !_clip) return;
    anchor.updateAll(UIStyleRect::UNSET);
    const rt::Rectangle b = _clip->getBounds(nullptr);
    const rt::Point a = parentElem->globalToLocal({b.left(), b.top()});
    const rt::Point z = parentElem->globalToLocal({b.right(), b.bottom()});
    // Opposite corners can change sides in the parent's units, for instance under a mirrored
    // parent. Corners at x 300 and 100 still give _x 100 and _width 200.
    _x = std::min(a.x, z.x);
    _y = std::min(a.y, z.y);
    _width = std::abs(z.x - a.x);
    _height = std::abs(z.y - a.y);
}

void UISprite::redraw() {
    resetBounds();
    UIElement::redraw();
}

}  // namespace fw
