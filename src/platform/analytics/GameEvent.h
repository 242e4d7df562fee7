#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "runtime/core/Value.h"

namespace platform {

// What one ear heard of a presentation, as the mixer played it; a field not known (a
// record of an earlier build) is none.
struct Heard {
    // That ear's first sample, ms since the Unix epoch.
    std::optional<double> onsetTime;
    // How much of its sound (all its presentations together) played before it ended or
    // was stopped, ms.
    std::optional<double> playedMs;
    // Its sound began first, or both ears' at once.
    std::optional<bool> led;
    // How long a centred sound played while it did, ms.
    std::optional<double> centredOverlapMs;
    // The whole length of the sound(s) that ear was given, ms: what playedMs would be had
    // nothing stopped it.
    std::optional<double> soundMs;
    // Its sound stopped before its end because the child picked: an early answer, not a
    // sound lost to a pause or the game's end. Written only when true; absent reads false.
    bool cutByPick = false;

    bool operator==(const Heard&) const = default;
};

// One presentation of the training log with the child's response to it.
class GameEvent {
public:
    std::string present;
    rt::DateTime presentTime;
    std::string response;
    rt::DateTime responseTime;
    bool result = false;
    double metric = 0;
    bool sentToServer = false;
    // Written after the fields above in the stored form and in the JSON form, each only
    // when known; never in the XML form, whose element order an older service checks.
    Heard heard;

    // Reads the stored-object form; missing or mistyped fields keep their initial values.
    static GameEvent createFromObject(const rt::Value& stored);
    rt::Value exportToObject() const;
    std::string exportToXML() const;
    nlohmann::json exportToJson() const;
    void markDataAsSent() { sentToServer = true; }
};

}  // namespace platform
