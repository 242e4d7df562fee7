/*
 * Keeps used display objects on a last-in, first-out stack: recycle resets and pushes them, create
 * pops one before turning to the factory. The stack holds shared pointers, so pooled objects stay
 * alive until taken out or released.
 */
#include "frameworks/utils/DisplayObjectPool.h"

#include <algorithm>

#include "frameworks/utils/ClassUtil.h"
#include "runtime/display/DisplayObjectContainer.h"

namespace fw {

TP_REGISTER_CLASS(fw::DisplayObjectPool);

// Only these properties are reset; anything else a user changed, such as filters, stays with the
// object.
void DisplayObjectPool::clear(rt::DisplayObject& object) {
    object.setPosition(0, 0);
    object.setRotation(0);
    object.setScaleX(1);
    object.setScaleY(1);
    object.setAlpha(1);
    object.setVisible(true);
}

rt::DisplayObjectPtr DisplayObjectPool::create(const std::function<rt::DisplayObjectPtr()>& make) {
    if (!_pool.empty()) return pop();
    // An empty std::function would throw when called, so it yields null here.
    return make ? make() : nullptr;
}

void DisplayObjectPool::recycle(const rt::DisplayObjectPtr& object, bool removeFromDisplayList) {
    if (!object) return;
    clear(*object);
    if (removeFromDisplayList && object->parent()) object->removeFromParent();
    // Held once only, or two users would be handed the same object.
    if (std::find(_pool.begin(), _pool.end(), object) == _pool.end()) _pool.push_back(object);
}

rt::DisplayObjectPtr DisplayObjectPool::getObject(std::size_t index) const {
    return index < _pool.size() ? _pool[index] : nullptr;
}

rt::DisplayObjectPtr DisplayObjectPool::pop() {
    if (_pool.empty()) return nullptr;
    rt::DisplayObjectPtr top = std::move(_pool.back());
    _pool.pop_back();
    return top;
}

void DisplayObjectPool::release() {
    _pool.clear();
    _pool.shrink_to_fit();
}

}  // namespace fw
