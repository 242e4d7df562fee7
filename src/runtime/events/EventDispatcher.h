#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/Function.h"
#include "runtime/events/Event.h"
#include "runtime/geom/Rectangle.h"

namespace rt {

// Listeners by event type. A listener removed while an event is being delivered is not
// called again; one added during delivery first hears the next event. Adding the same
// function twice for a type keeps one entry. Delivery to existing listeners allocates
// nothing.
class EventDispatcher {
public:
    using Listener = Function<void(Event&)>;

    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    virtual ~EventDispatcher() = default;

    void addEventListener(std::string_view type, const Listener& listener);
    void removeEventListener(std::string_view type, const Listener& listener);
    bool hasEventListener(std::string_view type) const;
    void removeAllEventListeners();

    // Delivers to this object's listeners, then, for a bubbling event, to each ancestor's.
    // Returns false when a listener stopped propagation.
    bool dispatchEvent(Event& event);

    // A stage point in this object's own space (PointerEvent::localX/Y); unmoved by default.
    virtual Point stageToLocal(Point stage) const { return stage; }

protected:
    // The next object up for bubbling (the display parent); none by default.
    virtual EventDispatcher* bubbleParent() const { return nullptr; }
    // An owner that keeps this object alive while its listeners run, so that a listener
    // dropping the last reference does not pull it away from under the others; none by
    // default.
    virtual std::shared_ptr<const void> holdDuringDelivery() { return nullptr; }
    // Delivers to this object's own listeners only.
    void deliver(Event& event);

private:
    struct Entry {
        Listener listener;
        bool removed = false;
    };
    struct Slot {
        std::string type;
        std::vector<std::shared_ptr<Entry>> entries;
        int depth = 0;         // deliveries in progress
        bool garbage = false;  // removed entries left for compaction
    };
    Slot* find(std::string_view type);
    const Slot* find(std::string_view type) const;
    static void compact(Slot& slot);

    std::vector<std::unique_ptr<Slot>> _slots;
};

}  // namespace rt
