#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace fw {

// The storage behind each of a dispatcher's lists. Entries live in fixed blocks, so an
// entry never moves while callbacks add entries during a walk (the function being run
// stays where it is). Removal marks an entry; the list is compacted once no walk is
// running over it. Blocks are kept for reuse, so a list that has reached its size
// allocates nothing more.
template <class T>
class EntryList {
public:
    struct Slot {
        T entry{};
        bool removed = false;
    };

    // One walk in progress, innermost first. `limit` ends the walk early: entries at or
    // after it were added while the then-last entry was running.
    struct Walk {
        std::size_t current = 0;
        std::size_t limit = static_cast<std::size_t>(-1);
        bool deferAddsAtTail = false;
        Walk* outer = nullptr;
    };

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    Slot& operator[](std::size_t i) { return _blocks[i / kBlock][i % kBlock]; }
    const Slot& operator[](std::size_t i) const { return _blocks[i / kBlock][i % kBlock]; }

    void reserve(std::size_t n) {
        while (_blocks.size() * kBlock < n) _blocks.push_back(std::make_unique<Slot[]>(kBlock));
    }

    void append(T entry) {
        for (Walk* w = _walk; w; w = w->outer) {
            if (w->deferAddsAtTail && w->limit == static_cast<std::size_t>(-1) && !liveAfter(w->current))
                w->limit = _size;
        }
        reserve(_size + 1);
        Slot& s = (*this)[_size];
        s.entry = std::move(entry);
        s.removed = false;
        ++_size;
    }

    void markRemoved(std::size_t i) {
        Slot& s = (*this)[i];
        if (s.removed) return;
        s.removed = true;
        ++_removedCount;
    }

    // Compacts at once when no walk is running.
    void settle() {
        if (_walk == nullptr && _removedCount > 0) compact();
    }

    // Empties the list (every slot is reset so that what the entries hold is let go).
    void clear() {
        for (std::size_t i = 0; i < _size; ++i) (*this)[i] = Slot{};
        _size = 0;
        _removedCount = 0;
    }

    bool walking() const { return _walk != nullptr; }

    // Calls visit(slot, index) for every live entry in order, including entries added
    // meanwhile (subject to the tail rule when deferAddsAtTail is set). visit returns
    // false to stop at once; walk then returns false without touching the list again
    // (the list may be gone).
    template <class Visit>
    bool walk(bool deferAddsAtTail, Visit&& visit) {
        Walk w;
        w.deferAddsAtTail = deferAddsAtTail;
        w.outer = _walk;
        _walk = &w;
        for (; w.current < _size && w.current < w.limit; ++w.current) {
            Slot& s = (*this)[w.current];
            if (s.removed) continue;
            if (!visit(s, w.current)) return false;
        }
        _walk = w.outer;
        settle();
        return true;
    }

private:
    static constexpr std::size_t kBlock = 64;

    bool liveAfter(std::size_t i) const {
        for (std::size_t j = i + 1; j < _size; ++j)
            if (!(*this)[j].removed) return true;
        return false;
    }

    void compact() {
        std::size_t out = 0;
        for (std::size_t i = 0; i < _size; ++i) {
            Slot& s = (*this)[i];
            if (s.removed) continue;
            if (out != i) (*this)[out] = std::move(s);
            ++out;
        }
        for (std::size_t i = out; i < _size; ++i) (*this)[i] = Slot{};
        _size = out;
        _removedCount = 0;
    }

    std::vector<std::unique_ptr<Slot[]>> _blocks;
    std::size_t _size = 0;
    std::size_t _removedCount = 0;
    Walk* _walk = nullptr;
};

}  // namespace fw
