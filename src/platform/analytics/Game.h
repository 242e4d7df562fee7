#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/analytics/GameEvent.h"
#include "runtime/core/Value.h"

namespace platform {

// One ear's record of one level in the training log: its presentation-response pairs and
// its score.
class Game {
public:
    Game();

    std::string code;
    std::string ear;
    std::vector<GameEvent> events;
    double score = -1;
    rt::DateTime scoreTime;

    // Throws fw::DataError while a presentation still waits for its response.
    void present(const std::string& value, double metric);
    // Throws fw::DataError when nothing waits for a response.
    void respond(const std::string& value, bool result);
    // What the ear heard of the presentation waiting for its response; throws
    // fw::DataError when none waits.
    void hear(const Heard& heard);
    void cancel() { _pending.reset(); }
    // Truncated toward zero to a 32-bit integer; not-a-number gives 0.
    void setScore(double newScore);
    void markDataAsSent();
    bool hasPending() const { return _pending.has_value(); }

    static Game createFromObject(const rt::Value& stored);
    rt::Value exportToObject() const;
    std::string exportToXML() const;
    nlohmann::json exportToJson() const;

private:
    std::optional<GameEvent> _pending;
};

}  // namespace platform
