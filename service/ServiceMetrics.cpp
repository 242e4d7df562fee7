/*
 * Counts answered requests and renders the counts as Prometheus text. Each request updates its
 * route and status counter, the latency buckets and the running sum under one mutex, and the
 * renderer holds the same mutex, so a scrape sees those figures as of one moment. The event total
 * is an atomic read without relying on that lock, and the two gauges are passed in by the caller.
 */
#include "service/ServiceMetrics.h"

#include <cstdio>

namespace service {

namespace {

// Nine significant digits without trailing zeros: 0.0025 prints as 0.0025 and 5.0 as 5.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace

void ServiceMetrics::request(std::string_view route, int status, std::chrono::nanoseconds took) {
    const double seconds = std::chrono::duration<double>(took).count();
    std::lock_guard lock(_mutex);
    ++_requests[{std::string(route), status}];
    // Buckets are cumulative, as the format wants: 0.03 s misses the bounds up to 0.025 and adds
    // one to each from 0.05 up. A request slower than the last bound enters no bucket and shows
    // only in _count, which text() writes as the +Inf bucket.
    for (std::size_t i = 0; i < BUCKETS.size(); ++i)
        if (seconds <= BUCKETS[i]) ++_buckets[i];
    ++_count;
    _seconds += seconds;
}

std::string ServiceMetrics::text(long connectionsOpen, long queued) const {
    std::string out;
    out += "# HELP towerpals_requests_total Requests answered, by route and status.\n";
    out += "# TYPE towerpals_requests_total counter\n";
    std::lock_guard lock(_mutex);
    // Route labels are the service's own fixed names, never what a client wrote.
    for (const auto& [key, count] : _requests)
        out += "towerpals_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"} " +
               std::to_string(count) + "\n";
    out += "# HELP towerpals_request_duration_seconds Time from a request read whole to its answer ready.\n";
    out += "# TYPE towerpals_request_duration_seconds histogram\n";
    for (std::size_t i = 0; i < BUCKETS.size(); ++i)
        out += "towerpals_request_duration_seconds_bucket{le=\"" + number(BUCKETS[i]) + "\"} " +
               std::to_string(_buckets[i]) + "\n";
    out += "towerpals_request_duration_seconds_bucket{le=\"+Inf\"} " + std::to_string(_count) + "\n";
    out += "towerpals_request_duration_seconds_sum " + number(_seconds) + "\n";
    out += "towerpals_request_duration_seconds_count " + std::to_string(_count) + "\n";
    out += "# HELP towerpals_events_stored_total Log events stored.\n";
    out += "# TYPE towerpals_events_stored_total counter\n";
    out += "towerpals_events_stored_total " + std::to_string(_events.load()) + "\n";
    out += "# HELP towerpals_connections_open Client connections open now.\n";
    out += "# TYPE towerpals_connections_open gauge\n";
    out += "towerpals_connections_open " + std::to_string(connectionsOpen) + "\n";
    out += "# HELP towerpals_queue_depth Requests read whole and waiting for a worker.\n";
    out += "# TYPE towerpals_queue_depth gauge\n";
    out += "towerpals_queue_depth " + std::to_string(queued) + "\n";
    return out;
}

}  // namespace service
