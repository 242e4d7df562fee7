#pragma once

#include <cstdint>

namespace rt {

// Uniform numbers in [0, 1) from a seedable generator (xoshiro256**), the same sequence for
// the same seed on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed = 0x9E3779B97F4A7C15ull);

    void seed(std::uint64_t seed);
    double next();
    // A whole number in [0, n) from one next(); 0, drawing nothing, when n <= 0.
    std::int32_t below(std::int32_t n);

    // The application-wide generator; seeded from the settings, or from the time at start.
    static Random& global();

private:
    std::uint64_t _s[4];
};

}  // namespace rt
