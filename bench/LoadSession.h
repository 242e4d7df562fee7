#pragma once

#include <cstdint>
#include <string>

#include "service/LogSession.h"

// One upload of the load benchmarks: a session starting at `start` with `rounds` rounds per
// ear, a third of them answered wrong.
inline service::LogSession loadSession(const std::string& code, std::int64_t start, int rounds) {
    service::LogSession s;
    s.code = code;
    s.time = start;
    for (const char* ear : {"L", "R"}) {
        service::LogGame g;
        g.gameCode = "towerPals";
        g.ear = ear;
        g.scoreTime = s.time;
        for (int i = 0; i < rounds; ++i) {
            service::LogEvent e;
            e.metric = 0.5;
            e.present = "L3_1200ms_noise_cat*";
            e.presentTime = s.time + i * 4000;
            e.response = i % 3 ? "cat*" : "dog*";
            e.responseTime = e.presentTime + 2500;
            e.result = i % 3 != 0;
            g.events.push_back(e);
        }
        s.games.push_back(std::move(g));
    }
    return s;
}
