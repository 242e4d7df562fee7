#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frameworks/core/Engine.h"
#include "game/sounds/ImportSounds.h"
#include "game/sounds/SoundScheduler.h"
#include "runtime/core/Trace.h"
#include "runtime/sound/HeadlessAudio.h"
#include "runtime/sound/Mixer.h"
#include "testing/GameFixture.h"

namespace tp::testing {

using game::ImportSounds;

inline std::int64_t F(double ms) { return std::llround(ms * 44.1); }

// A recording of `ms` whose every sample is 0.5, so that its start and end show exactly.
inline rt::Sound toneOf(double ms) {
    return rt::Sound::fromMono(std::vector<float>(static_cast<std::size_t>(F(ms)), 0.5f));
}

// Noises as long as their band, long names 1200 ms, short names 700 ms.
inline rt::Sound catalogueSound(const std::string& symbol) {
    if (symbol.ends_with("_long")) return toneOf(1200);
    if (symbol.ends_with("_short")) return toneOf(700);
    const std::string tag = symbol.substr(symbol.find('_') + 1);
    if (tag == "05s") return toneOf(500);
    return toneOf(1000 * std::stod(tag));
}

struct Span {
    std::int64_t start, length;
    bool operator==(const Span&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Span& r) {
    return os << "[" << r.start << " +" << r.length << "]";
}

// The stretches of samples that are not exactly 0.
inline std::vector<Span> runsOf(const std::vector<float>& samples) {
    std::vector<Span> runs;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0.0f) continue;
        if (runs.empty() || runs.back().start + runs.back().length != static_cast<std::int64_t>(i))
            runs.push_back({static_cast<std::int64_t>(i), 0});
        ++runs.back().length;
    }
    return runs;
}

// The frame loop with audio mixed into memory, as a headless run has it.
class PlaybackTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        mixer = std::make_unique<rt::Mixer>();
        mixer->makeCurrent();
        audio = std::make_unique<rt::HeadlessAudio>(*mixer, 512);
        audio->startCapture();
        ImportSounds::init(catalogueSound);
        rt::Trace::addSink(sink);
    }
    void TearDown() override {
        rt::Trace::removeSink(sink);
        EXPECT_EQ(game::SoundScheduler::instance().liveCount(), 0u) << "a test left sounds behind";
        game::SoundScheduler::instance().stopAll();
        audio.reset();
        mixer.reset();
        ImportSounds::init();
        GameFixture::TearDown();
    }
    // One frame: the audio up to now, the sound completions, then the frame loop.
    void step(std::int64_t ms) {
        rt::Clock::advance(ms);
        elapsed += ms;
        audio->mixUntilMs(elapsed);
        mixer->pump();
        fw::Engine::step();
    }
    void run(std::int64_t ms, std::int64_t frameMs = 10) {
        for (std::int64_t t = 0; t < ms; t += frameMs) step(frameMs);
    }
    bool traced(const std::string& part) const {
        for (auto& t : traces)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<rt::Mixer> mixer;
    std::unique_ptr<rt::HeadlessAudio> audio;
    std::int64_t elapsed = 0;
    std::vector<std::string> traces;
    rt::Trace::Sink sink = [this](const std::string& line) { traces.push_back(line); };
};

}  // namespace tp::testing
