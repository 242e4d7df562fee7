#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace service {

// What the service counts for whoever watches it, written out in the Prometheus text format.
// Safe from any thread.
class ServiceMetrics {
public:
    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 12> BUCKETS{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                    0.1,   0.25,   0.5,   1.0,  2.5,   5.0};

    void request(std::string_view route, int status, std::chrono::nanoseconds took);
    void eventsStored(std::size_t count) { _events += count; }

    std::string text(long connectionsOpen, long queued) const;

private:
    mutable std::mutex _mutex;
    std::map<std::pair<std::string, int>, std::uint64_t> _requests;
    std::array<std::uint64_t, BUCKETS.size()> _buckets{};
    std::uint64_t _count = 0;
    double _seconds = 0;
    std::atomic<std::uint64_t> _events{0};
};

}  // namespace service
