/*
 * Keeps an ordered list of shared child pointers in step with the raw parent pointer each child
 * holds. Single adds and removals end in addChildAt and removeChildAt, which settle the list and
 * the parent link before they send stage events, so listeners meet a consistent tree. Bounds, hit
 * tests and pointer picking recurse down the same list, multiplying matrices on the way and
 * passing over children that serve as masks.
 */
#include "runtime/display/DisplayObjectContainer.h"

#include <algorithm>

#include "runtime/core/Trace.h"
#include "runtime/display/Stage.h"

namespace rt {

DisplayObjectContainer::~DisplayObjectContainer() {
    // Children are shared and may outlive the container, so their raw parent pointer must not be
    // left dangling.
    for (auto& c : _children) c->_parent = nullptr;
}

void DisplayObjectContainer::notifyStage(DisplayObject* obj, bool added) {
    // Only those who listen pay for the walk's events.
    Event e(added ? Event::ADDED_TO_STAGE : Event::REMOVED_FROM_STAGE);
    if (obj->hasEventListener(e.type())) obj->dispatchEvent(e);
    if (auto* c = obj->asContainer()) {
        auto kids = c->_children;  // listeners may change the list
        for (auto& k : kids) notifyStage(k.get(), added);
    }
}

DisplayObjectPtr DisplayObjectContainer::addChild(DisplayObjectPtr child) {
    // A child already here ends up in setChildIndex, which takes only indexes below numChildren():
    // with three children a new one goes to 3, a re-added one to 2.
    int top = numChildren() - (child && child->_parent == this ? 1 : 0);
    return addChildAt(std::move(child), top);
}

DisplayObjectPtr DisplayObjectContainer::addChildAt(DisplayObjectPtr child, int index) {
    if (!child) return nullptr;
    // contains() climbs the parents of this container, so it is true when the child is an
    // ancestor. Accepting one would close a cycle, and walks up or down the tree would not end.
    if (child.get() == this || (child->asContainer() && child->asContainer()->contains(this))) {
        Trace::write("DisplayObjectContainer::addChildAt: a container cannot hold itself");
        return nullptr;
    }
    if (child->_parent == this) {
        setChildIndex(child.get(), index);
        return child;
    }
    if (index < 0 || index > numChildren()) {
        Trace::write("DisplayObjectContainer::addChildAt: index " + std::to_string(index) + " out of range");
        return nullptr;
    }
    bool wasOnStage = child->stage() != nullptr;
    // The by-value shared pointer keeps the child alive while its old parent lets go of it.
    if (child->_parent) child->_parent->removeChild(child.get());
    // That removal can run listeners that shrink this list, so the index checked above is capped
    // again before the insertion.
    index = std::min(index, numChildren());
    _children.insert(_children.begin() + index, child);
    child->_parent = this;
    markDirty(child.get());
    if (!wasOnStage && stage()) notifyStage(child.get(), true);
    return child;
}

DisplayObjectPtr DisplayObjectContainer::removeChild(const DisplayObjectPtr& child) { return removeChild(child.get()); }

DisplayObjectPtr DisplayObjectContainer::removeChild(DisplayObject* child) {
    int i = getChildIndex(child);
    if (i < 0) return nullptr;
    return removeChildAt(i);
}

DisplayObjectPtr DisplayObjectContainer::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) {
        Trace::write("DisplayObjectContainer::removeChildAt: index " + std::to_string(index) + " out of range");
        return nullptr;
    }
    // This copy keeps the child alive after the erase, for the events below and for the caller.
    DisplayObjectPtr child = _children[index];
    bool onStage = stage() != nullptr;
    _children.erase(_children.begin() + index);
    child->_parent = nullptr;
    rearranged();
    for (DisplayObject* owner : child->_maskedBy) {  // a mask now stands elsewhere
        touch(owner);
        markDirty(owner);
    }
    if (onStage) notifyStage(child.get(), false);
    return child;
}

void DisplayObjectContainer::removeChildren(int begin, int end) {
    // With five children, begin 1 and end -1 become 1 to 4, which leaves only the first. An empty
    // list gives end -1 and the loop does not run.
    if (end < 0 || end >= numChildren()) end = numChildren() - 1;
    begin = std::max(begin, 0);
    // Going down keeps the indexes still to be visited valid; the second test stops the loop from
    // using an index that removal listeners have put out of range.
    for (int i = end; i >= begin && i < numChildren(); --i) removeChildAt(i);
}

void DisplayObjectContainer::dropChildren() {
    for (const auto& child : _children) child->_parent = nullptr;
    _children.clear();
}

DisplayObjectPtr DisplayObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return _children[index];
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
    for (std::size_t i = 0; i < _children.size(); ++i)
        if (_children[i].get() == child) return static_cast<int>(i);
    return -1;
}

void DisplayObjectContainer::setChildIndex(const DisplayObject* child, int index) {
    int from = getChildIndex(child);
    if (from < 0 || index < 0 || index >= numChildren()) {
        Trace::write("DisplayObjectContainer::setChildIndex: no such child or index");
        return;
    }
    if (from == index) return;
    DisplayObjectPtr c = _children[from];
    _children.erase(_children.begin() + from);
    // The index is the final position, counted after the erase: moving A to 2 in A B C D gives B C
    // A D.
    _children.insert(_children.begin() + index, c);
    rearranged();
}

void DisplayObjectContainer::swapChildren(const DisplayObject* a, const DisplayObject* b) {
    // A child that is not here becomes -1, which swapChildrenAt refuses.
    swapChildrenAt(getChildIndex(a), getChildIndex(b));
}

void DisplayObjectContainer::swapChildrenAt(int a, int b) {
    if (a < 0 || b < 0 || a >= numChildren() || b >= numChildren()) {
        Trace::write("DisplayObjectContainer::swapChildren: no such child");
        return;
    }
    std::swap(_children[a], _children[b]);
    rearranged();
}

bool DisplayObjectContainer::contains(const DisplayObject* child) const {
    // Climbing from the child costs its depth, not the size of this subtree; null gives false.
    for (const DisplayObject* p = child; p; p = p->parent())
        if (p == this) return true;
    return false;
}

DisplayObjectPtr DisplayObjectContainer::getChildByName(std::string_view name) const {
    for (auto& c : _children)
        if (c->name() == name) return c;
    return nullptr;
}

DisplayObjectPtr DisplayObjectContainer::findDescendant(std::string_view name) const {
    for (auto& c : _children)
        if (c->name() == name) return c;
    // Direct children have all been tried by now, so one of them wins over a deeper match under an
    // earlier sibling.
    for (auto& c : _children)
        if (auto* k = c->asContainer())
            if (auto found = k->findDescendant(name)) return found;
    return nullptr;
}

Rectangle DisplayObjectContainer::boundsThrough(const Matrix& m, bool painted) const {
    Rectangle r = DisplayObject::boundsThrough(m, painted);
    for (auto& c : _children) {
        if (c->isMask()) continue;
        // The child's own matrix applies first, then m, so the child's box comes back in the same
        // space as r.
        Rectangle cb = c->boundsThrough(Matrix::product(c->transformMatrix(), m), painted);
        if (c->mask()) {
            // A mask inside this subtree is measured from its own parent.
            const DisplayObject* space = c->mask()->parent() ? c->mask()->parent() : this;
            Matrix mm = c->mask()->transformMatrix();
            // Collects the matrices from the mask up to this container, so that mask and child are
            // measured in one space before they are intersected.
            for (const DisplayObject* p = space; p && p != this; p = p->parent()) mm.concat(p->transformMatrix());
            // A mask outside this subtree has no path to this container, and the child's box stays
            // unclipped.
            if (space == this || contains(space))
                cb = cb.intersection(c->mask()->boundsThrough(Matrix::product(mm, m)));
        }
        r = r.unite(cb);
    }
    return r;
}

bool DisplayObjectContainer::hitTestLocal(Point local, const Matrix& concat) const {
    if (hitTestContent(local.x, local.y)) return true;
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
        const DisplayObject* c = it->get();
        if (!c->visible() || c->isMask()) continue;
        Matrix cc = Matrix::product(c->transformMatrix(), concat);
        // Masks are tested with the point in global space, which concat gives; the child itself
        // wants it in its own space, hence the inverse below.
        if (!c->maskCovers(concat.transformPoint(local))) continue;
        if (c->hitTestLocal(c->transformMatrix().inverted().transformPoint(local), cc)) return true;
    }
    return false;
}

// Returns the target of a hit, or null. `owned` reports a hit on a painted part that is
// not a target of its own (a shape, a bitmap): the nearest container claims it. Objects
// with mouseEnabled off let the pointer through to what lies below.
DisplayObject* DisplayObjectContainer::pick(DisplayObject* obj, Point global, const Matrix& parentConcat, bool& owned) {
    owned = false;
    if (!obj->visible() || obj->isMask()) return nullptr;
    if (!obj->maskCovers(global)) return nullptr;
    Matrix concat = Matrix::product(obj->transformMatrix(), parentConcat);
    if (DisplayObjectContainer* box = obj->asContainer()) {
        // Later children are drawn on top, so they are asked first.
        for (int i = box->numChildren() - 1; i >= 0; --i) {
            bool childOwned = false;
            DisplayObject* t = pick(box->_children[i].get(), global, concat, childOwned);
            if (t && box->_mouseChildren) return t;
            // Reached with a target when mouseChildren is off, or with a hit on a plain shape:
            // this container takes the hit. With its mouseEnabled off too, the search goes on to
            // the children behind.
            if ((t || childOwned) && box->mouseEnabled()) return box;
        }
    }
    Point local = concat.inverted().transformPoint(global);
    if (!obj->hitTestContent(local.x, local.y)) return nullptr;
    if (!obj->isInteractive()) {
        owned = true;
        return nullptr;
    }
    return obj->mouseEnabled() ? obj : nullptr;
}

DisplayObject* DisplayObjectContainer::pointerTargetAt(Point global) {
    // pick() multiplies in each object's own matrix, so it has to start from the parent's.
    Matrix parentConcat = parent() ? parent()->concatenatedMatrix() : Matrix{};
    bool owned = false;
    return pick(this, global, parentConcat, owned);
}

}  // namespace rt
