/*
 * Mixes sound channels into interleaved stereo float output, split between a control side and an
 * audio side that talk through queues. playAt, stop, fadeOut and pause send Commands; render
 * applies them at the start of a block, mixes in chunks and answers with a Notice when a voice
 * ends. pump must be called regularly on the control side: it sends requests that found the queue
 * full, runs the end callbacks and writes dumped output to disk. Main sounds go through a bus of
 * their own, which is ducked and limited under the presentation sounds.
 */
#include "runtime/sound/Mixer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/sound/WavWriter.h"

namespace rt {

namespace {

// Not owned: makeCurrent sets it, and the destructor of that mixer clears it, after which
// current() goes back to its fallback.
Mixer* g_current = nullptr;

// What the dump ring holds: enough for the main thread to miss a few frames.
constexpr std::size_t DUMP_SECONDS = 4;

}  // namespace

Mixer::Mixer() = default;

// render must no longer be running on another thread by now. The remaining channels are marked
// finished without their onComplete or onEnd being called.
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

// Written as a negated comparison so that NaN gives 0 as well as zero and negative times. For
// example, 500 ms give RATE / 2 frames.
std::uint64_t Mixer::framesForMs(double ms) {
    if (!(ms > 0)) return 0;
    return static_cast<std::uint64_t>(std::llround(ms * RATE / 1000.0));
}

// Commands take effect at the start of a render and the clock moves only at its end, so a start
// asked for nearer than this may find its frame already mixed. Such a late voice is not cut: it
// begins whole at the next block.
std::uint64_t Mixer::earliestExactFrame() const { return clock() + 2 * _outputBlock.load(std::memory_order_relaxed); }

SoundChannel Mixer::play(const Sound& sound, double startMs, int loops, double pan) {
    return playAt(0, sound, startMs, loops, pan);
}

// A `frame` of 0, or one already past, starts the sound at the next render. `loops` counts the
// plays in total, so 0 and 1 both play once, and a `startMs` past the end leaves nothing to play,
// so the channel completes without sounding.
SoundChannel Mixer::playAt(std::uint64_t frame, const Sound& sound, double startMs, int loops, double pan,
                           SoundBus bus) {
    auto state = std::make_shared<detail::ChannelState>();
    state->mixer = this;
    state->sound = sound;
    state->offset = std::min(framesForMs(startMs), sound.frames());
    state->loops = std::max(loops, 1);
    state->pan = std::isnan(pan) ? 0.0 : std::clamp(pan, -1.0, 1.0);
    state->bus = bus;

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
    // With a pan of 0.25 the left gain is 0.75 and the right stays 1; a pan of 1 gives a left gain
    // of exactly 0, which mixVoice skips.
    c.gainRight = state->pan < 0 ? static_cast<float>(1.0 + state->pan) : 1.0f;
    c.bus = bus;
    // The command carries a raw pointer, so this entry is what keeps the state alive for the audio
    // side, even if the caller drops its channel. It stays until pump reads the voice's end
    // notice.
    _live.emplace(state.get(), state);
    send(c);
    return SoundChannel(state);
}

// Freezes the played count at the moment of the request, though the audio side may mix a little
// more before it sees the command. `finished` follows later, when pump gets the notice.
void Mixer::stop(const std::shared_ptr<detail::ChannelState>& state) {
    if (state->stopped || state->finished) return;
    state->stopped = true;
    state->playedAtEnd = state->played.load(std::memory_order_relaxed);
    Command c;
    c.kind = Command::Stop;
    c.state = state.get();
    send(c);
}

void Mixer::fadeOut(const std::shared_ptr<detail::ChannelState>& state, std::uint64_t endFrame) {
    if (state->stopped || state->finished || state->fading) return;
    // Also keeps pump from calling onComplete, even if the sound reaches its natural end before
    // the fade does.
    state->fading = true;
    Command c;
    c.kind = Command::FadeOut;
    c.state = state.get();
    // For a fade, `startAt` carries the frame where silence is reached and `frames` the length of
    // the ramp before it.
    c.startAt = endFrame;
    c.frames = FADE_FRAMES;
    send(c);
}

// Stops what was requested before this call; a sound played afterwards is queued behind the
// command and is not touched.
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

// Never blocks and never drops a request: what does not fit in the queue waits for pump.
void Mixer::send(const Command& c) {
    // Requests keep their order: once one waits, the rest wait behind it.
    if (!_backlog.empty() || !_commands.push(c)) _backlog.push_back(c);
}

// Callbacks run from here and may call back into the mixer. The flag turns a nested pump into a
// no-op, so notices are handled one after another, and the guard object clears it even if a
// callback throws.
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
        // Taken out of the map before the callbacks run, so that they may start or stop sounds
        // freely; this local pointer keeps the state alive meanwhile.
        std::shared_ptr<detail::ChannelState> state = std::move(it->second);
        _live.erase(it);
        // A stopped channel keeps the count taken when stop was called.
        if (!state->stopped) state->playedAtEnd = state->played.load(std::memory_order_relaxed);
        state->finished = true;
        // A sound may complete on the audio side just before a stop or fade request reaches it;
        // the flags set on this side win, and only onEnd is called.
        if (n.kind == Notice::Completed && !state->stopped && !state->fading) {
            Function<void()> callback = std::move(state->onComplete);
            state->onComplete = {};
            callback();
        }
        Function<void()> ended = std::move(state->onEnd);
        state->onEnd = {};
        ended();
    }
    drainDump();
}

// Closes a running dump first, so a path that cannot be opened leaves no dump at all.
bool Mixer::startDump(const std::string& path) {
    stopDump();
    auto writer = std::make_unique<WavWriter>();
    if (!writer->open(path, 2, RATE)) return false;
    _dump = std::move(writer);
    // Counted in samples, two per frame. The ring is kept after a dump ends, because a render that
    // has already seen `_dumping` set may still push into it.
    if (!_dumpRing) _dumpRing = std::make_unique<SpscQueue<float>>(DUMP_SECONDS * RATE * 2);
    // Set last, with release order, so that a render which sees the flag also sees the ring.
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
    // Room for 2048 stereo frames, written one chunk at a time until the ring is empty.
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
        // The notice queue is full. The voice keeps its slot but is no longer mixed or reached by
        // commands, and each render tries the notice again.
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
            v.bus = c.bus;
            return;
        }
        case Command::Stop:
            for (auto& v : _voices)
                if (v.active && !v.ended && v.state == c.state) {
                    // A voice that never sounded gets no end frame. `_renderClock` is the first
                    // frame not yet mixed.
                    if (v.played > 0) v.state->endedAt.store(_renderClock, std::memory_order_relaxed);
                    endVoice(v, Notice::Stopped);
                }
            return;
        case Command::FadeOut:
            for (auto& v : _voices) {
                if (!v.active || v.ended || v.state != c.state) continue;
                v.fadeEnd = c.startAt;
                // At least 1, since mixVoice divides by it.
                v.fadeFrames = std::max<std::uint64_t>(c.frames, 1);
                // Ends before it began: it never sounds.
                if (v.played == 0 && v.fadeEnd <= std::max(v.startAt, _renderClock)) endVoice(v, Notice::Stopped);
            }
            return;
        case Command::StopAll:
            for (auto& v : _voices)
                if (v.active && !v.ended) {
                    if (v.played > 0) v.state->endedAt.store(_renderClock, std::memory_order_relaxed);
                    endVoice(v, Notice::Stopped);
                }
            return;
        case Command::Pause: _renderPaused = true; return;
        case Command::Resume: _renderPaused = false; return;
    }
}

// Adds one voice to the chunk that starts at `blockStart`. It copies runs of consecutive samples,
// each ending at the chunk's end, the fade's end or the sound's end, whichever comes first, then
// publishes the progress and ends the voice if it is through.
void Mixer::mixVoice(Voice& v, float* out, std::size_t frames, std::uint64_t blockStart) {
    detail::ChannelState& state = *v.state;
    const bool presentation = v.bus == SoundBus::Presentation;
    if (v.startAt >= blockStart + frames) {
        state.leftPeak.store(0, std::memory_order_relaxed);
        state.rightPeak.store(0, std::memory_order_relaxed);
        // A presentation about to start ducks the main sounds ahead of its first sample.
        if (presentation && v.startAt < blockStart + frames + DUCK_FRAMES) {
            // If DUCK_FRAMES were 100, a start at frame 1000 would mark frames 900 to 999; the
            // test keeps the unsigned subtraction from wrapping near frame 0.
            const std::uint64_t from = v.startAt > DUCK_FRAMES ? v.startAt - DUCK_FRAMES : 0;
            for (std::uint64_t f = std::max(from, blockStart); f < blockStart + frames; ++f)
                _duckOn[f - blockStart] = 1;
        }
        return;
    }
    std::size_t i = v.startAt > blockStart ? static_cast<std::size_t>(v.startAt - blockStart) : 0;
    if (presentation) {
        const std::uint64_t from = v.startAt > DUCK_FRAMES ? v.startAt - DUCK_FRAMES : 0;
        for (std::uint64_t f = std::max(from, blockStart); f < blockStart + i; ++f) _duckOn[f - blockStart] = 1;
    }
    if (state.startedAt.load(std::memory_order_relaxed) == detail::ChannelState::NOT_STARTED)
        state.startedAt.store(blockStart + i, std::memory_order_relaxed);

    // A fade ends the voice at its end frame.
    std::size_t limit = frames;
    // A fade end that has already passed clamps to `blockStart`, which gives a limit of 0: nothing
    // is mixed and the voice ends below.
    if (v.fadeEnd > 0)
        limit = static_cast<std::size_t>(std::clamp<std::uint64_t>(v.fadeEnd, blockStart, blockStart + frames) -
                                         blockStart);
    const float gl = v.gainLeft, gr = v.gainRight;
    float peakL = 0, peakR = 0;
    bool done = false;
    std::uint64_t overlapped = 0;
    while (i < limit) {
        if (v.pos >= v.frames) {
            // With 3 loops the count goes to 2 and 1, replaying from the start offset both times,
            // and the third pass is the last. A sound with nothing after its offset ends at once.
            if (--v.loopsLeft > 0 && v.offset < v.frames) {
                v.pos = v.offset;
            } else {
                done = true;
                break;
            }
        }
        // With 100 frames left in a looping sound and 256 to fill, this takes 100, then goes round
        // for the other 156, or fewer if the sound is shorter.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(limit - i, v.frames - v.pos));
        // Main sounds are gathered apart so that renderChunk can duck and limit them;
        // presentations go straight to the output.
        float* dst = (presentation ? out : _main) + 2 * i;
        const std::uint64_t at = blockStart + i;
        // The fade's gain at the k-th frame from here: straight down to 0 at its end.
        auto fade = [&](std::size_t k) -> float {
            if (v.fadeEnd == 0) return 1.0f;
            const std::uint64_t f = at + k;
            // With an end at 1000 and a ramp of 100 frames, frame 900 still has gain 1, frame 950
            // has 0.5 and frame 999 has 0.01.
            const std::uint64_t left = v.fadeEnd > f ? v.fadeEnd - f : 0;
            return left >= v.fadeFrames ? 1.0f : static_cast<float>(left) / static_cast<float>(v.fadeFrames);
        };
        // left(k), right(k): the sides of the k-th frame from here.
        auto mix = [&](auto left, auto right) {
            for (std::size_t k = 0; k < take; ++k) {
                const float g = fade(k);
                // A silent side is left untouched, so that it stays exactly zero.
                if (gl != 0.0f) {
                    const float l = left(k) * gl * g;
                    dst[2 * k] += l;
                    peakL = std::max(peakL, std::fabs(l));
                }
                if (gr != 0.0f) {
                    const float r = right(k) * gr * g;
                    dst[2 * k + 1] += r;
                    peakR = std::max(peakR, std::fabs(r));
                }
            }
        };
        if (v.mono16) {
            const std::int16_t* src = v.mono16 + v.pos;
            auto sampleAt = [src](std::size_t k) { return static_cast<float>(src[k]) * Sound::FROM_16; };
            mix(sampleAt, sampleAt);
        } else if (v.mono) {
            const float* src = v.mono + v.pos;
            auto sampleAt = [src](std::size_t k) { return src[k]; };
            mix(sampleAt, sampleAt);
        } else {
            const float* src = v.samples + 2 * v.pos;
            mix([src](std::size_t k) { return src[2 * k]; }, [src](std::size_t k) { return src[2 * k + 1]; });
        }
        for (std::size_t k = 0; k < take; ++k) {
            if (presentation) {
                _duckOn[i + k] = 1;
                // Adds 1 for a frame where some main sound played, however many of them did.
                overlapped += _mainOn[i + k];
            } else {
                _mainOn[i + k] = 1;
            }
        }
        v.pos += take;
        v.played += take;
        i += take;
    }
    // The last sample mixed ends it in this very block.
    if (v.pos >= v.frames && v.loopsLeft <= 1) done = true;
    // Stays false when the sound runs out before the fade's end, as `i` then stops short of it.
    const bool faded = v.fadeEnd > 0 && blockStart + i >= v.fadeEnd;
    if (presentation && !faded) {
        // The main sounds come back up only after a gap.
        const std::uint64_t endsAt = blockStart + i;
        if (done)
            for (std::uint64_t f = endsAt; f < std::min<std::uint64_t>(endsAt + DUCK_FRAMES, blockStart + frames); ++f)
                _duckOn[f - blockStart] = 1;
    }

    state.played.store(v.played, std::memory_order_relaxed);
    if (overlapped > 0) state.overlapped.fetch_add(overlapped, std::memory_order_relaxed);
    state.leftPeak.store(peakL, std::memory_order_relaxed);
    state.rightPeak.store(peakR, std::memory_order_relaxed);
    if (done || faded) {
        if (v.played > 0) state.endedAt.store(blockStart + i, std::memory_order_relaxed);
        // A sound that runs out exactly at its fade's end counts as completed here.
        endVoice(v, faded && !done ? Notice::Stopped : Notice::Completed);
    }
}

void Mixer::renderChunk(float* out, std::size_t frames) {
    const std::uint64_t blockStart = _renderClock;
    std::fill(_main, _main + 2 * frames, 0.0f);
    std::fill(_mainOn, _mainOn + frames, std::uint8_t{0});
    std::fill(_duckOn, _duckOn + frames, std::uint8_t{0});
    // The main sounds first, so that each presentation knows where they played.
    for (auto& v : _voices)
        if (v.active && !v.ended && v.bus == SoundBus::Main) mixVoice(v, out, frames, blockStart);
    for (auto& v : _voices)
        if (v.active && !v.ended && v.bus == SoundBus::Presentation) mixVoice(v, out, frames, blockStart);

    // Decibels to gain: a cut of 20 dB, for instance, would give 0.1.
    static const float duckGain = static_cast<float>(std::pow(10.0, -DUCK_DB / 20));
    // Sized so that going from full level to `duckGain` takes DUCK_FRAMES frames, the same lead
    // that mixVoice marks ahead of a presentation.
    const float duckStep = (1.0f - duckGain) / static_cast<float>(DUCK_FRAMES);
    const float releaseStep = 1.0f / static_cast<float>(RELEASE_FRAMES);
    const float level = _mainLevel.load(std::memory_order_relaxed);
    const float ceiling = _limitAt.load(std::memory_order_relaxed);
    std::uint64_t limited = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        // Down by DUCK_FRAMES steps, so that it is all the way down at a presentation's start.
        _duck = _duckOn[k] ? std::max(duckGain, _duck - duckStep) : std::min(1.0f, _duck + duckStep);
        const float ml = _main[2 * k] * level * _duck, mr = _main[2 * k + 1] * level * _duck;
        float& pl = out[2 * k];
        float& pr = out[2 * k + 1];
        // The most of the main sounds that keeps both sides within the limit.
        float allowed = 1.0f;
        if (ml != 0.0f) allowed = std::min(allowed, std::max(0.0f, ceiling - std::fabs(pl)) / std::fabs(ml));
        if (mr != 0.0f) allowed = std::min(allowed, std::max(0.0f, ceiling - std::fabs(pr)) / std::fabs(mr));
        // Drops at once when the limit demands it but climbs back over RELEASE_FRAMES. With a
        // ceiling of 0.9, a presentation at 0.6 and main sounds at 0.6, `allowed` is 0.3 / 0.6 =
        // 0.5 and the sum is 0.9. One gain serves both sides, so the balance holds; a presentation
        // above the ceiling by itself silences the main sounds.
        _limit = std::min(allowed, std::min(1.0f, _limit + releaseStep));
        if (_limit < 1.0f) ++limited;
        pl += ml * _limit;
        pr += mr * _limit;
    }
    if (limited > 0) _limited.fetch_add(limited, std::memory_order_relaxed);
    // Moves on after the mixing, since a voice's start, fade and end are all placed against the
    // chunk's first frame.
    _renderClock += frames;
}

// Commands are applied even while paused, so a stop takes effect then too. The clock stands still
// during a pause, so scheduled starts and fade ends are put off by its length.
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
        for (std::size_t done = 0; done < frames; done += CHUNK)
            renderChunk(out + 2 * done, std::min(CHUNK, frames - done));
        // Published once per call, after all its chunks, so readers see the clock move in whole
        // blocks.
        _clock.store(_renderClock, std::memory_order_release);
        // The limiter holds back main sounds alone, so loud presentations can still go past full
        // scale until here.
        for (std::size_t k = 0; k < 2 * frames; ++k) out[k] = std::clamp(out[k], -1.0f, 1.0f);
    }
    if (_dumping.load(std::memory_order_acquire)) _dumpRing->push(out, 2 * frames);
}

}  // namespace rt
