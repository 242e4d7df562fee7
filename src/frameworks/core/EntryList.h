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
// allocates nothing more. An entry type with recycle() (let go of what it holds, keep
// its buffers) has its removed entries recycled instead of destroyed, and appendWith()
// fills a recycled entry in place, reusing those buffers.
template <class T>
class EntryList {
public:
    // An entry larger than a cache line starts on one, so that what a walk reads first of
    // it (the flag, then the entry's leading fields) takes as few lines as it can.
    struct alignas(sizeof(T) >= 64 ? 64 : alignof(T) > alignof(bool) ? alignof(T) : alignof(bool)) Slot {
        bool removed = false;  // first: a walk reads it before the entry, in the same cache line
        T entry{};
    };

    // One walk in progress, innermost first. `limit` ends the walk early: entries at or
    // after it were added while the then-last entry was running. Whether the running entry
    // is the last is decided as the entries stood when the walk reached it, so a removal
    // made by it changes nothing about which entries run.
    struct Walk {
        std::size_t current = 0;
        std::size_t limit = static_cast<std::size_t>(-1);
        std::size_t liveUpToCurrent = 0;  // live entries at or before `current`
        bool runningWasLast = false;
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
        noteAppend();
        reserve(_size + 1);
        Slot& s = (*this)[_size];
        T leftover = std::move(s.entry);  // a removed entry that compact() has not let go yet
        s.entry = std::move(entry);
        s.removed = false;
        ++_size;
        if (_used < _size) _used = _size;
    }

    // Appends an entry made by init(entry) on a recycled one (see recycle()).
    template <class Init>
    void appendWith(Init&& init) {
        noteAppend();
        reserve(_size + 1);
        Slot& s = (*this)[_size];
        T leftover;
        // A removed entry that compact() has not let go yet: taken out whole, as append does.
        if (_size < _used) leftover = std::move(s.entry);
        init(s.entry);
        s.removed = false;
        ++_size;
        if (_used < _size) _used = _size;
    }

    void markRemoved(std::size_t i) {
        Slot& s = (*this)[i];
        if (s.removed) return;
        s.removed = true;
        ++_removedCount;
        for (Walk* w = _walk; w; w = w->outer)
            if (i <= w->current && w->liveUpToCurrent > 0) --w->liveUpToCurrent;
    }

    // Compacts at once when no walk is running.
    void settle() {
        if (_walk == nullptr && _removedCount > 0) compact();
    }

    // Empties the list; what the entries hold is let go as by compact().
    void clear() {
        for (std::size_t i = 0; i < _size; ++i) markRemoved(i);
        settle();
    }

    bool walking() const { return _walk != nullptr; }

    // Empties the list for good, also under a walk (whose caller must not come back to it).
    void release() {
        _walk = nullptr;
        clear();
    }

    // Calls visit(slot, index) for every live entry in order, including entries added
    // meanwhile (subject to the tail rule when deferAddsAtTail is set). visit returns
    // false to stop at once; walk then returns false without touching the list again
    // (the list may be gone).
    // Inlined, so that the walk's flag is a constant to the compiler.
    template <class Visit>
    [[gnu::always_inline]] inline bool walk(bool deferAddsAtTail, Visit&& visit) {
        Walk w;
        w.deferAddsAtTail = deferAddsAtTail;
        w.outer = _walk;
        _walk = &w;
        Slot* block = nullptr;
        // The index lives here; the walk's record learns it before each visit, the only
        // time others read it.
        for (std::size_t i = 0; i < _size && i < w.limit; ++i) {
            // Blocks never move, so the block in hand holds until the walk leaves it.
            if (i % kBlock == 0) block = _blocks[i / kBlock].get();
            Slot& s = block[i % kBlock];
            if (s.removed) continue;
            w.current = i;
            if (deferAddsAtTail) {  // only the tail rule needs the count
                ++w.liveUpToCurrent;
                w.runningWasLast = w.liveUpToCurrent == _size - _removedCount;
            }
            if (!visit(s, i)) return false;
        }
        _walk = w.outer;
        settle();
        return true;
    }

private:
    static constexpr std::size_t kBlock = 64;

    void noteAppend() {
        for (Walk* w = _walk; w; w = w->outer) {
            if (w->deferAddsAtTail && w->limit == static_cast<std::size_t>(-1) && w->runningWasLast) w->limit = _size;
        }
    }

    // Letting an entry go may run code of the program (the destructor of a target or of a
    // callback's captures) that adds to or removes from this very list. So the live
    // entries are first swapped to the front, which runs none of it, and the removed ones
    // behind them are let go one by one with the list already whole.
    void compact() {
        std::size_t out = 0;
        for (std::size_t i = 0; i < _size; ++i) {
            if ((*this)[i].removed) continue;
            if (out != i) {
                Slot& a = (*this)[out];
                Slot& b = (*this)[i];
                using std::swap;  // an entry's own swap, where it has one, is far cheaper than three moves
                swap(a.entry, b.entry);
                swap(a.removed, b.removed);
            }
            ++out;
        }
        if (_used < _size) _used = _size;
        _size = out;
        _removedCount = 0;
        while (_used > _size) {
            Slot& s = (*this)[--_used];
            s.removed = false;
            if constexpr (requires(T & t) { t.recycle(); })
                s.entry.recycle();
            else
                T dead = std::move(s.entry);
        }
    }

    std::vector<std::unique_ptr<Slot[]>> _blocks;
    std::size_t _size = 0;
    std::size_t _used = 0;  // slots from _size up to here may still hold removed entries
    std::size_t _removedCount = 0;
    Walk* _walk = nullptr;
};

}  // namespace fw
