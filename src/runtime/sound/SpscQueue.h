#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace rt {

// A bounded queue between exactly one producer thread and one consumer thread, without
// locks; its storage is allocated once, at construction. Capacity is rounded up to a power
// of two.
template <class T>
class SpscQueue {
public:
    explicit SpscQueue(std::size_t capacity) {
        std::size_t n = 2;
        while (n < capacity) n <<= 1;
        _mask = n - 1;
        _items = std::make_unique<T[]>(n);
    }
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    std::size_t capacity() const { return _mask + 1; }

    // Producer side. False when full.
    bool push(const T& item) {
        const std::size_t tail = _tail.load(std::memory_order_relaxed);
        if (tail - _head.load(std::memory_order_acquire) > _mask) return false;
        _items[tail & _mask] = item;
        _tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Producer side: as many of `n` items as fit; how many went in.
    std::size_t push(const T* items, std::size_t n) {
        const std::size_t tail = _tail.load(std::memory_order_relaxed);
        const std::size_t room = capacity() - (tail - _head.load(std::memory_order_acquire));
        if (n > room) n = room;
        for (std::size_t i = 0; i < n; ++i) _items[(tail + i) & _mask] = items[i];
        _tail.store(tail + n, std::memory_order_release);
        return n;
    }

    // Consumer side. False when empty.
    bool pop(T& item) {
        const std::size_t head = _head.load(std::memory_order_relaxed);
        if (head == _tail.load(std::memory_order_acquire)) return false;
        item = _items[head & _mask];
        _head.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer side: up to `n` items; how many came out.
    std::size_t pop(T* items, std::size_t n) {
        const std::size_t head = _head.load(std::memory_order_relaxed);
        const std::size_t ready = _tail.load(std::memory_order_acquire) - head;
        if (n > ready) n = ready;
        for (std::size_t i = 0; i < n; ++i) items[i] = _items[(head + i) & _mask];
        _head.store(head + n, std::memory_order_release);
        return n;
    }

private:
    std::unique_ptr<T[]> _items;
    std::size_t _mask = 0;
    alignas(64) std::atomic<std::size_t> _head{0};
    alignas(64) std::atomic<std::size_t> _tail{0};
};

}  // namespace rt
