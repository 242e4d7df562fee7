/*
 * One seed fills four words of state, and each next() steps them; below() scales that result. The
 * state has no lock, so threads that share a generator, global() included, must take turns.
 */
#include "runtime/core/Random.h"

#include <chrono>

namespace rt {

namespace {

std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random(std::uint64_t s) { seed(s); }

void Random::seed(std::uint64_t s) {
    // Each turn also advances s, so the four words differ even for seed 0; all four zero would be
    // a state next() never leaves.
    for (auto& word : _s) word = splitmix(s);
}

double Random::next() {
    const std::uint64_t result = rotl(_s[1] * 5, 7) * 9;
    const std::uint64_t t = _s[1] << 17;
    _s[2] ^= _s[0];
    _s[3] ^= _s[1];
    _s[1] ^= _s[2];
    _s[0] ^= _s[3];
    _s[2] ^= t;
    _s[3] = rotl(_s[3], 45);
    // 53 random bits make every double in [0, 1) on the 2^-53 grid equally likely.
    return static_cast<double>(result >> 11) * 0x1.0p-53;
}

Random& Random::global() {
    static Random r(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return r;
}

std::int32_t Random::below(std::int32_t n) {
    if (n <= 0) return 0;
    const auto k = static_cast<std::int32_t>(next() * n);
    return k < n ? k : n - 1;
}

}  // namespace rt
