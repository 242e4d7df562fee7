/*
 * Registers a sink that copies trace lines into a vector a test can inspect, and sets the trace
 * quiet for the object's lifetime.
 */
#pragma once

#include <string>
#include <vector>

#include "runtime/core/Trace.h"

namespace tp::testing {

// Collects trace lines while alive.
class TraceLines {
public:
    TraceLines() : _sink([this](const std::string& line) { lines.push_back(line); }) {
        rt::Trace::setQuiet(true);
        rt::Trace::addSink(_sink);
    }
    ~TraceLines() {
        rt::Trace::removeSink(_sink);
        rt::Trace::setQuiet(false);
    }
    std::vector<std::string> lines;

private:
    rt::Trace::Sink _sink;
};

}  // namespace tp::testing
