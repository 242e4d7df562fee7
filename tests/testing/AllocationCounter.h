#pragma once

#include <cstddef>

namespace tp::testing {

// Counts operator new calls on this thread while a counter is alive.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;
    // False in sanitizer builds, where the allocator is theirs.
    static bool available();
};

}  // namespace tp::testing
