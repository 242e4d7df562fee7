#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "runtime/display/DisplayObject.h"

namespace fw {

// Display objects that are no longer shown, handed out again instead of being made anew.
// The most recently recycled object comes out first. A pool serves one kind of object.
class DisplayObjectPool {
public:
    DisplayObjectPool() = default;

    // Back to a plain state: position (0, 0), rotation 0, scale 1, alpha 1, visible.
    static void clear(rt::DisplayObject& object);

    // The most recently recycled object, whatever its kind; otherwise what `make` gives.
    rt::DisplayObjectPtr create(const std::function<rt::DisplayObjectPtr()>& make);
    // The same for a kind made by its default constructor. An object of another kind on
    // top of the pool stays there and a new T is made.
    template <class T>
    requires std::is_base_of_v<rt::DisplayObject, T> std::shared_ptr<T> create() {
        if (!_pool.empty()) {
            if (auto top = std::dynamic_pointer_cast<T>(_pool.back())) {
                _pool.pop_back();
                return top;
            }
        }
        return std::make_shared<T>();
    }

    // Null does nothing. The object is cleared and, when asked, taken off the display list;
    // one already in the pool stays where it is.
    void recycle(const rt::DisplayObjectPtr& object, bool removeFromDisplayList = true);

    std::size_t length() const { return _pool.size(); }
    // Null when out of range.
    rt::DisplayObjectPtr getObject(std::size_t index) const;
    // Takes out the most recently recycled object; null when the pool is empty.
    rt::DisplayObjectPtr pop();

    // Drops every pooled object.
    void release();

private:
    std::vector<rt::DisplayObjectPtr> _pool;
};

}  // namespace fw
