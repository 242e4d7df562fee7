#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "runtime/sound/SoundChannel.h"
#include "runtime/sound/SpscQueue.h"

namespace rt {

class WavWriter;

// Mixes every playing sound into interleaved stereo float at 44100 Hz. The main thread
// starts and stops playbacks through a lock-free queue; an output backend (SdlAudioOutput
// on the device's thread, HeadlessAudio on the main thread) calls render(), which takes no
// lock and allocates nothing, and hands completions back through a second queue that
// pump() delivers on the main thread at the start of each frame.
//
// The mixer's sample clock counts frames mixed while not paused. playAt() starts a sound
// at an exact frame of that clock, so that sounds scheduled together keep their offsets to
// the sample whatever the device's block size.
//
// Two buses. Presentations (SoundBus::Presentation) are mixed as they are. Main sounds are
// mixed at the main level, ducked by DUCK_DB from DUCK_FRAMES before a presentation's first
// sample until DUCK_FRAMES after its last, and limited, with no delay and a slow release, so
// that the sum never passes the limit: headroom comes from the main sounds, never from a
// presentation.
class Mixer {
public:
    static constexpr int RATE = Sound::RATE;
    static constexpr std::size_t MAX_VOICES = 128;
    // A faded stop: 30 ms.
    static constexpr std::uint64_t FADE_FRAMES = 1323;
    static constexpr double DUCK_DB = 18;
    static constexpr std::uint64_t DUCK_FRAMES = 441;
    // How fast the limiter lets go: from none to full gain in this many frames.
    static constexpr std::uint64_t RELEASE_FRAMES = 4410;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The mixer Sound::play uses: the one made current last, else one of the process.
    static Mixer& current();
    void makeCurrent();

    // --- main thread ---
    // Starts with the next mixed block.
    SoundChannel play(const Sound& sound, double startMs = 0, int loops = 1, double pan = 0);
    // Starts with its first sample at clock frame `frame`; a frame already mixed when the
    // request reaches the mixer starts it at the first frame that is not (startedAtFrame()
    // tells). Frames from earliestExactFrame() on are always met.
    SoundChannel playAt(std::uint64_t frame, const Sound& sound, double startMs = 0, int loops = 1, double pan = 0,
                        SoundBus bus = SoundBus::Main);
    // Delivers the completions that have arrived, and hands on requests the queue could not
    // take. Call at the start of each frame.
    void pump();
    // Stops every sound, delivering no completions.
    void stopAll();
    // The level of every main sound (1 unless set), and the peak the limiter holds the sum
    // under (1 unless set: full scale).
    void setMix(float mainLevel, float limit) {
        _mainLevel.store(mainLevel, std::memory_order_relaxed);
        _limitAt.store(limit, std::memory_order_relaxed);
    }
    float mainLevel() const { return _mainLevel.load(std::memory_order_relaxed); }
    // Frames in which the limiter held the main sounds down, since the start.
    std::uint64_t limitedFrames() const { return _limited.load(std::memory_order_relaxed); }
    // Pausing silences the output and stops the clock; playbacks and waiting starts resume
    // where they were.
    void pause();
    void resume();
    bool paused() const { return _paused; }

    // Frames mixed so far (paused blocks not counted), as last reported by the output.
    std::uint64_t clock() const { return _clock.load(std::memory_order_acquire); }
    // The first frame a playAt() made now is sure to meet: past the block being mixed and
    // the one after it.
    std::uint64_t earliestExactFrame() const;
    static std::uint64_t framesForMs(double ms);
    // Playbacks started and not yet ended or stopped (their notices not yet pumped).
    std::size_t activeCount() const { return _live.size(); }

    // Writes everything mixed from now on to a WAV file (written out by pump()); for
    // debugging by ear.
    bool startDump(const std::string& path);
    void stopDump();

    // --- output backend ---
    // Mixes `frames` frames into `out` (interleaved left, right). One thread at a time.
    void render(float* out, std::size_t frames);
    // The size of the blocks the output asks for, which sets earliestExactFrame().
    void setOutputBlock(std::size_t frames) { _outputBlock.store(frames, std::memory_order_relaxed); }

    // Called by SoundChannel::stop and fadeOutBy.
    void stop(const std::shared_ptr<detail::ChannelState>& state);
    void fadeOut(const std::shared_ptr<detail::ChannelState>& state, std::uint64_t endFrame);

private:
    struct Command {
        enum Kind : std::uint8_t { Start, Stop, FadeOut, StopAll, Pause, Resume } kind = Start;
        detail::ChannelState* state = nullptr;
        const float* samples = nullptr;        // interleaved stereo, or
        const float* mono = nullptr;           // one float channel, or
        const std::int16_t* mono16 = nullptr;  // one 16-bit channel
        std::uint64_t frames = 0;
        std::uint64_t offset = 0;
        std::uint64_t startAt = 0;  // for a fade: the frame it ends at
        int loops = 1;
        float gainLeft = 1, gainRight = 1;
        SoundBus bus = SoundBus::Main;
    };
    struct Notice {
        enum Kind : std::uint8_t { Completed, Stopped } kind = Completed;
        detail::ChannelState* state = nullptr;
    };
    struct Voice {
        bool active = false;
        bool ended = false;  // waiting for room in the notice queue
        Notice::Kind endKind = Notice::Completed;
        detail::ChannelState* state = nullptr;
        const float* samples = nullptr;  // as in Command
        const float* mono = nullptr;
        const std::int16_t* mono16 = nullptr;
        std::uint64_t frames = 0, offset = 0, pos = 0, startAt = 0, played = 0;
        int loopsLeft = 1;
        float gainLeft = 1, gainRight = 1;
        SoundBus bus = SoundBus::Main;
        // A fade to a stop: the frame it ends at (0: none) and the frames it lasts.
        std::uint64_t fadeEnd = 0, fadeFrames = 0;
    };
    // The most frames mixed in one go; render() takes longer blocks in pieces.
    static constexpr std::size_t CHUNK = 1024;

    void send(const Command& c);
    void apply(const Command& c);
    void endVoice(Voice& v, Notice::Kind kind);
    void mixVoice(Voice& v, float* out, std::size_t frames, std::uint64_t blockStart);
    void renderChunk(float* out, std::size_t frames);
    void drainDump();

    // Audio side.
    Voice _voices[MAX_VOICES];
    // Per chunk: the main sounds' mix, where one played, and where the main sounds are to
    // be ducked.
    float _main[2 * CHUNK] = {};
    std::uint8_t _mainOn[CHUNK] = {};
    std::uint8_t _duckOn[CHUNK] = {};
    float _duck = 1, _limit = 1;
    bool _renderPaused = false;
    std::uint64_t _renderClock = 0;
    std::unique_ptr<SpscQueue<float>> _dumpRing;
    std::atomic<bool> _dumping{false};

    // Shared.
    SpscQueue<Command> _commands{1024};
    SpscQueue<Notice> _notices{4096};
    std::atomic<std::uint64_t> _clock{0};
    std::atomic<std::size_t> _outputBlock{0};
    std::atomic<float> _mainLevel{1};
    std::atomic<float> _limitAt{1};
    std::atomic<std::uint64_t> _limited{0};

    // Main side.
    std::deque<Command> _backlog;
    std::unordered_map<detail::ChannelState*, std::shared_ptr<detail::ChannelState>> _live;
    bool _paused = false;
    bool _pumping = false;
    std::unique_ptr<WavWriter> _dump;
};

}  // namespace rt
