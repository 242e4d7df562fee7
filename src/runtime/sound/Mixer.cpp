#include "runtime/sound/Mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/sound/WavWriter.h"

namespace rt {

namespace {

Mixer* g_current = nullptr;

// What the dump ring holds: enough for the main thread to miss a few frames.
constexpr std::size_t DUMP_SECONDS = 4;

}  // namespace

Mixer::Mixer() = default;

Mixer::~Mixer() {
    if (g_current == this) g_current = nullptr;
    stopDump();
    // Channels still held elsewhere end here, so that they never reach a mixer that is gone.
    for (auto& [raw, state] : _live) {
        state->playedAtEnd = state->played.load(std::memory_order_relaxed);
        state->finished = true;
        state->mixer = nullptr;
    }
}

Mixer& Mixer::current() {
    if (g_current) return *g_current;
    static Mixer fallback;
    return fallback;
}

void Mixer::makeCurrent() { g_current = this; }

std::uint64_t Mixer::framesForMs(double ms) {
    if (!(ms > 0)) return 0;
    return static_cast<std::uint64_t>(std::llround(ms * RATE / 1000.0));
}

std::uint64_t Mixer::earliestExactFrame() const { return clock() + 2 * _outputBlock.load(std::memory_order_relaxed); }

SoundChannel Mixer::play(const Sound& sound, double startMs, int loops, double pan) {
    return playAt(0, sound, startMs, loops, pan);
}

SoundChannel Mixer::playAt(std::uint64_t frame, const Sound& sound, double startMs, int loops, double pan) {
    auto state = std::make_shared<detail::ChannelState>();
    state->mixer = this;
    state->sound = sound;
    state->offset = std::min(framesForMs(startMs), sound.frames());
    state->loops = std::max(loops, 1);
    state->pan = std::isnan(pan) ? 0.0 : std::clamp(pan, -1.0, 1.0);

    Command c;
    c.kind = Command::Start;
    c.state = state.get();
    c.samples = sound.stereo();
    c.mono = sound.monoFloat();
    c.mono16 = sound.mono16();
    c.frames = sound.frames();
    c.offset = state->offset;
    c.startAt = frame;
    c.loops = state->loops;
    // Balance: the far side fades linearly and is exactly silent at the end of the range.
    c.gainLeft = state->pan > 0 ? static_cast<float>(1.0 - state->pan) : 1.0f;
    c.gainRight = state->pan < 0 ? static_cast<float>(1.0 + state->pan) : 1.0f;
    _live.emplace(state.get(), state);
    send(c);
    return SoundChannel(state);
}

void Mixer::stop(const std::shared_ptr<detail::ChannelState>& state) {
    if (state->stopped || state->finished) return;
    state->stopped = true;
    state->playedAtEnd = state->played.load(std::memory_order_relaxed);
    Command c;
    c.kind = Command::Stop;
    c.state = state.get();
    send(c);
}

void Mixer::stopAll() {
    for (auto& [raw, state] : _live) {
        if (state->stopped) continue;
        state->stopped = true;
        state->playedAtEnd = state->played.load(std::memory_order_relaxed);
    }
    Command c;
    c.kind = Command::StopAll;
    send(c);
}

void Mixer::pause() {
    if (_paused) return;
    _paused = true;
    Command c;
    c.kind = Command::Pause;
    send(c);
}

void Mixer::resume() {
    if (!_paused) return;
    _paused = false;
    Command c;
    c.kind = Command::Resume;
    send(c);
}

void Mixer::send(const Command& c) {
    // Requests keep their order: once one waits, the rest wait behind it.
    if (!_backlog.empty() || !_commands.push(c)) _backlog.push_back(c);
}

void Mixer::pump() {
    if (_pumping) return;
    _pumping = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_pumping};

    while (!_backlog.empty() && _commands.push(_backlog.front())) _backlog.pop_front();
    Notice n;
    while (_notices.pop(n)) {
        auto it = _live.find(n.state);
        if (it == _live.end()) continue;
        std::shared_ptr<detail::ChannelState> state = std::move(it->second);
        _live.erase(it);
        if (!state->stopped) state->playedAtEnd = state->played.load(std::memory_order_relaxed);
        state->finished = true;
        if (n.kind == Notice::Completed && !state->stopped) {
            Function<void()> callback = std::move(state->onComplete);
            state->onComplete = {};
            callback();
        }
    }
    drainDump();
}

bool Mixer::startDump(const std::string& path) {
    stopDump();
    auto writer = std::make_unique<WavWriter>();
    if (!writer->open(path, 2, RATE)) return false;
    _dump = std::move(writer);
    if (!_dumpRing) _dumpRing = std::make_unique<SpscQueue<float>>(DUMP_SECONDS * RATE * 2);
    _dumping.store(true, std::memory_order_release);
    return true;
}

void Mixer::stopDump() {
    if (!_dump) return;
    _dumping.store(false, std::memory_order_release);
    drainDump();
    _dump.reset();
}

void Mixer::drainDump() {
    if (!_dump || !_dumpRing) return;
    float chunk[4096];
    std::size_t n = 0;
    while ((n = _dumpRing->pop(chunk, std::size(chunk))) > 0) _dump->write(chunk, n / 2);
}

// ---- audio side: no locks, no allocation ----

void Mixer::endVoice(Voice& v, Notice::Kind kind) {
    v.state->leftPeak.store(0, std::memory_order_relaxed);
    v.state->rightPeak.store(0, std::memory_order_relaxed);
    if (_notices.push(Notice{kind, v.state})) {
        v = Voice{};
    } else {
        v.ended = true;
        v.endKind = kind;
    }
}

void Mixer::apply(const Command& c) {
    switch (c.kind) {
        case Command::Start: {
            Voice* slot = nullptr;
            for (auto& v : _voices)
                if (!v.active) {
                    slot = &v;
                    break;
                }
            if (!slot) {
                // Every voice is busy: the sound is skipped but still completes, so that
                // whoever waits for it goes on.
                _notices.push(Notice{Notice::Completed, c.state});
                return;
            }
            Voice& v = *slot;
            v = Voice{};
            v.active = true;
            v.state = c.state;
            v.samples = c.samples;
            v.mono = c.mono;
            v.mono16 = c.mono16;
            v.frames = c.frames;
            v.offset = c.offset;
            v.pos = c.offset;
            v.startAt = c.startAt;
            v.loopsLeft = c.loops;
            v.gainLeft = c.gainLeft;
            v.gainRight = c.gainRight;
            return;
        }
        case Command::Stop:
            for (auto& v : _voices)
                if (v.active && !v.ended && v.state == c.state) endVoice(v, Notice::Stopped);
            return;
        case Command::StopAll:
            for (auto& v : _voices)
                if (v.active && !v.ended) endVoice(v, Notice::Stopped);
            return;
        case Command::Pause: _renderPaused = true; return;
        case Command::Resume: _renderPaused = false; return;
    }
}

void Mixer::mixVoice(Voice& v, float* out, std::size_t frames, std::uint64_t blockStart) {
    detail::ChannelState& state = *v.state;
    if (v.startAt >= blockStart + frames) {
        state.leftPeak.store(0, std::memory_order_relaxed);
        state.rightPeak.store(0, std::memory_order_relaxed);
        return;
    }
    std::size_t i = v.startAt > blockStart ? static_cast<std::size_t>(v.startAt - blockStart) : 0;
    if (state.startedAt.load(std::memory_order_relaxed) == detail::ChannelState::NOT_STARTED)
        state.startedAt.store(blockStart + i, std::memory_order_relaxed);

    const float gl = v.gainLeft, gr = v.gainRight;
    float peakL = 0, peakR = 0;
    bool done = false;
    while (i < frames) {
        if (v.pos >= v.frames) {
            if (--v.loopsLeft > 0 && v.offset < v.frames) {
                v.pos = v.offset;
            } else {
                done = true;
                break;
            }
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(frames - i, v.frames - v.pos));
        float* dst = out + 2 * i;
        // left(k), right(k): the sides of the k-th frame from here.
        auto mix = [&](auto left, auto right) {
            for (std::size_t k = 0; k < take; ++k) {
                // A silent side is left untouched, so that it stays exactly zero.
                if (gl != 0.0f) {
                    const float l = left(k) * gl;
                    dst[2 * k] += l;
                    peakL = std::max(peakL, std::fabs(l));
                }
                if (gr != 0.0f) {
                    const float r = right(k) * gr;
                    dst[2 * k + 1] += r;
                    peakR = std::max(peakR, std::fabs(r));
                }
            }
        };
        if (v.mono16) {
            const std::int16_t* src = v.mono16 + v.pos;
            auto at = [src](std::size_t k) { return static_cast<float>(src[k]) * Sound::FROM_16; };
            mix(at, at);
        } else if (v.mono) {
            const float* src = v.mono + v.pos;
            auto at = [src](std::size_t k) { return src[k]; };
            mix(at, at);
        } else {
            const float* src = v.samples + 2 * v.pos;
            mix([src](std::size_t k) { return src[2 * k]; }, [src](std::size_t k) { return src[2 * k + 1]; });
        }
        v.pos += take;
        v.played += take;
        i += take;
    }
    // The last sample mixed ends it in this very block.
    if (v.pos >= v.frames && v.loopsLeft <= 1) done = true;

    state.played.store(v.played, std::memory_order_relaxed);
    state.leftPeak.store(peakL, std::memory_order_relaxed);
    state.rightPeak.store(peakR, std::memory_order_relaxed);
    if (done) endVoice(v, Notice::Completed);
}

void Mixer::render(float* out, std::size_t frames) {
    Command c;
    while (_commands.pop(c)) apply(c);
    for (auto& v : _voices)
        if (v.active && v.ended) endVoice(v, v.endKind);

    std::fill(out, out + 2 * frames, 0.0f);
    if (_renderPaused) {
        for (auto& v : _voices)
            if (v.active && !v.ended) {
                v.state->leftPeak.store(0, std::memory_order_relaxed);
                v.state->rightPeak.store(0, std::memory_order_relaxed);
            }
    } else {
        const std::uint64_t blockStart = _renderClock;
        for (auto& v : _voices)
            if (v.active && !v.ended) mixVoice(v, out, frames, blockStart);
        _renderClock += frames;
        _clock.store(_renderClock, std::memory_order_release);
        for (std::size_t k = 0; k < 2 * frames; ++k) out[k] = std::clamp(out[k], -1.0f, 1.0f);
    }
    if (_dumping.load(std::memory_order_acquire)) _dumpRing->push(out, 2 * frames);
}

}  // namespace rt
