/*
 * Stores listeners in one slot per event type and delivers events to them, walking up the parents
 * for bubbling ones. Listeners may add, remove or dispatch while a delivery runs: removal only
 * marks an entry, and the slot's depth count postpones erasing until no delivery is using the
 * list. Slots are allocated separately and stay once made, so the pointer deliver holds survives
 * growth of the slot list.
 */
#include "runtime/events/EventDispatcher.h"

#include <algorithm>

#include "runtime/core/Trace.h"

namespace rt {

double PointerEvent::localX() const {
    // Before a dispatch has set a current target, the stage coordinate comes back as it is.
    const EventDispatcher* at = currentTarget();
    return at ? at->stageToLocal({stageX, stageY}).x : stageX;
}

double PointerEvent::localY() const {
    const EventDispatcher* at = currentTarget();
    return at ? at->stageToLocal({stageX, stageY}).y : stageY;
}

EventDispatcher::Slot* EventDispatcher::find(std::string_view type) {
    for (auto& s : _slots)
        if (s->type == type) return s.get();
    return nullptr;
}

const EventDispatcher::Slot* EventDispatcher::find(std::string_view type) const {
    for (auto& s : _slots)
        if (s->type == type) return s.get();
    return nullptr;
}

void EventDispatcher::addEventListener(std::string_view type, const Listener& listener) {
    if (!listener) return;
    Slot* slot = find(type);
    if (!slot) {
        _slots.push_back(std::make_unique<Slot>());
        slot = _slots.back().get();
        slot->type = std::string(type);
    }
    // Entries marked as removed do not count as duplicates, so a listener removed and added again
    // during a delivery gets a new entry at the end and waits for the next event.
    for (auto& e : slot->entries)
        if (!e->removed && e->listener == listener) return;
    slot->entries.push_back(std::make_shared<Entry>(Entry{listener, false}));
}

void EventDispatcher::removeEventListener(std::string_view type, const Listener& listener) {
    Slot* slot = find(type);
    if (!slot) return;
    for (auto& e : slot->entries) {
        if (!e->removed && e->listener == listener) {
            e->removed = true;
            slot->garbage = true;
        }
    }
    // Erasing during a delivery would shift the indexes its loop relies on, so the marked entry
    // then stays until the outermost delivery ends.
    if (slot->depth == 0) compact(*slot);
}

bool EventDispatcher::hasEventListener(std::string_view type) const {
    const Slot* slot = find(type);
    if (!slot) return false;
    return std::any_of(slot->entries.begin(), slot->entries.end(), [](auto& e) { return !e->removed; });
}

void EventDispatcher::removeAllEventListeners() {
    for (auto& s : _slots) {
        for (auto& e : s->entries) e->removed = true;
        s->garbage = true;
        if (s->depth == 0) compact(*s);
    }
}

void EventDispatcher::compact(Slot& slot) {
    if (!slot.garbage) return;
    std::erase_if(slot.entries, [](auto& e) { return e->removed; });
    slot.garbage = false;
}

void EventDispatcher::deliver(Event& event) {
    Slot* slot = find(event.type());
    if (!slot || slot->entries.empty()) return;
    event._currentTarget = this;
    // A listener that dispatches the same type on this object raises this to 2; only the return to
    // 0 lets compact erase.
    ++slot->depth;
    // Only the listeners present now; later additions land past `count`.
    std::size_t count = slot->entries.size();
    for (std::size_t i = 0; i < count && i < slot->entries.size(); ++i) {
        std::shared_ptr<Entry> entry = slot->entries[i];  // keeps it alive while it runs
        if (entry->removed) continue;
        if (entry->listener.expired()) {
            Trace::write("EventDispatcher: the object of a listener of " + event.type() + " is gone; it is removed");
            entry->removed = true;
            slot->garbage = true;
            continue;
        }
        entry->listener(event);
        if (event._stoppedNow) break;
    }
    if (--slot->depth == 0) compact(*slot);
}

bool EventDispatcher::dispatchEvent(Event& event) {
    event._target = this;
    // Cleared on each dispatch so that one Event object can be sent repeatedly without an earlier
    // stop or refusal carrying over.
    event._stopped = event._stoppedNow = event._prevented = false;
    if (!event.bubbles()) {
        // Held, so that a listener that drops the last reference does not pull the
        // object away from under the rest of its listeners.
        std::shared_ptr<const void> held = holdDuringDelivery();
        deliver(event);
        return !event._stopped;
    }
    // The bubbling path is fixed when the event starts, so listeners that move objects
    // around do not change who hears it; each one is held so none vanishes mid-way.
    std::vector<std::pair<EventDispatcher*, std::shared_ptr<const void>>> path;
    for (EventDispatcher* d = this; d; d = d->bubbleParent()) path.emplace_back(d, d->holdDuringDelivery());
    for (auto& step : path) {
        step.first->deliver(event);
        // A plain stop takes effect here, after all of this object's listeners have run; the
        // immediate form also ends the loop inside deliver.
        if (event._stopped) break;
    }
    return !event._stopped;
}

}  // namespace rt
