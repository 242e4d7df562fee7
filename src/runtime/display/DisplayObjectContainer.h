#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "runtime/display/DisplayObject.h"

namespace rt {

// A display object with children, drawn back (index 0) to front. Indexes out of range
// and absent children leave the tree as it was (a trace line says so) and give null/-1.
class DisplayObjectContainer : public DisplayObject {
public:
    ~DisplayObjectContainer() override;

    // Adds on top; a child already elsewhere is taken out of its old parent first.
    DisplayObjectPtr addChild(DisplayObjectPtr child);
    DisplayObjectPtr addChildAt(DisplayObjectPtr child, int index);
    DisplayObjectPtr removeChild(const DisplayObjectPtr& child);
    DisplayObjectPtr removeChild(DisplayObject* child);
    DisplayObjectPtr removeChildAt(int index);
    // Removes the children from beginIndex to endIndex, both included (-1: the last).
    void removeChildren(int beginIndex = 0, int endIndex = -1);
    // Lets go of every child without telling anyone: for a program's end, when listeners may
    // belong to objects already gone.
    void dropChildren();
    DisplayObjectPtr getChildAt(int index) const;
    int getChildIndex(const DisplayObject* child) const;
    void setChildIndex(const DisplayObject* child, int index);
    void swapChildren(const DisplayObject* a, const DisplayObject* b);
    void swapChildrenAt(int a, int b);
    // This object itself or one of its descendants.
    bool contains(const DisplayObject* child) const;
    int numChildren() const { return static_cast<int>(_children.size()); }
    // The first direct child of that name, or null.
    DisplayObjectPtr getChildByName(std::string_view name) const;
    // The first descendant of that name (depth first), or null.
    DisplayObjectPtr findDescendant(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> getChild(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(getChildByName(name));
    }
    const std::vector<DisplayObjectPtr>& children() const { return _children; }

    // Whether pointer input may reach the children (off: hits on them target this object).
    bool mouseChildren() const { return _mouseChildren; }
    void setMouseChildren(bool v) { _mouseChildren = v; }

    bool isInteractive() const override { return true; }
    DisplayObjectContainer* asContainer() override { return this; }
    const DisplayObjectContainer* asContainer() const override { return this; }

    // The pointer target under a root-space point: the front-most hit interactive object,
    // honouring visibility, masks, mouseEnabled and mouseChildren. Null when none.
    DisplayObject* pointerTargetAt(Point global);

protected:
    Rectangle boundsThrough(const Matrix& m, bool painted = false) const override;
    bool hitTestLocal(Point local, const Matrix& concat) const override;

private:
    static void notifyStage(DisplayObject* obj, bool added);
    DisplayObject* pick(DisplayObject* obj, Point global, const Matrix& parentConcat, bool& owned);

    std::vector<DisplayObjectPtr> _children;
    bool _mouseChildren = true;
};

using DisplayObjectContainerPtr = std::shared_ptr<DisplayObjectContainer>;

}  // namespace rt
