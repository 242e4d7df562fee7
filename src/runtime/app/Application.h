#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/app/Backend.h"
#include "runtime/core/Function.h"
#include "runtime/core/Settings.h"
#include "runtime/display/Stage.h"
#include "runtime/events/EventDispatcher.h"

namespace rt {

class Renderer;
class HeadlessAudio;
class SdlAudioOutput;

// The running program: its stage, its frame loop and its input. Frames last whole
// milliseconds that add up exactly to the frame rate (33, 33, 34 ms at 30 fps). Each frame:
// queued input, HTTP completions (HttpClient::shared()), frame-start hooks (completions
// handed over from other threads),
// Event::ENTER_FRAME on the stage, then drawing. Event::ACTIVATE / DEACTIVATE and
// Event::CLOSE are dispatched on the application itself.
class Application : public EventDispatcher {
public:
    // A null backend picks the headless one when settings.headless, else the window.
    explicit Application(Settings settings = Settings::current(), std::unique_ptr<Backend> backend = nullptr,
                         int width = 1024, int height = 768);
    ~Application() override;

    // The application being run, or null.
    static Application* current();

    const Settings& settings() const { return _settings; }
    // A start parameter (--code=ABCD1234 gives "code"), empty when absent.
    std::string parameter(std::string_view name) const;
    const std::map<std::string, std::string>& parameters() const { return _settings.parameters; }

    Stage& stage() { return *_stage; }
    const StagePtr& stagePtr() const { return _stage; }
    Backend& backend() { return *_backend; }
    bool headless() const { return !_backend->realTime(); }

    // --- frames ---
    // Runs one frame; under a virtual clock it then moves the clock on by the frame's length.
    void step();
    void runFrames(int count);
    // Runs frames until quit(); gives the exit code.
    int run();
    void quit(int exitCode = 0);
    bool quitting() const { return _quit; }
    std::int64_t frameCount() const { return _frames; }
    // The length in ms of the frame after `framesSinceRateChange` frames at `fps`.
    static int frameLength(std::int64_t framesSinceRateChange, double fps);

    // Work handed over from other threads runs here, at the start of each frame.
    void addFrameStartHook(const Function<void()>& hook);
    void removeFrameStartHook(const Function<void()>& hook);

    // --- input, in stage pixels ---
    void pointerDown(double x, double y);
    void pointerMove(double x, double y);
    void pointerUp(double x, double y);
    // The pointer went away (finger lifted, mouse left the window): everything is left.
    void pointerGone();
    void keyDown(std::uint32_t charCode, std::uint32_t keyCode);
    void keyUp(std::uint32_t charCode, std::uint32_t keyCode);
    void textInput(const std::string& utf8);
    // Foreground (true) or background (false); dispatches ACTIVATE or DEACTIVATE once per change.
    void setActive(bool active);
    bool active() const { return _active; }
    // The window was closed: Event::CLOSE, then the loop ends.
    void requestClose();

    // --- the system ---
    // Resident memory in bytes.
    static std::size_t memoryInUse();
    // Gives freed memory back to the system.
    static void collectMemory();
    // Opens an http(s) URL in the system browser; other schemes are refused (false).
    static bool openUrl(std::string_view url);

    // --- sound ---
    // Starts the sound output: the audio device with a window, else mixing into memory in
    // step with the virtual clock. Without it sounds play silently but still complete.
    bool openAudio();
    // A window was asked to play to the sound device and none could be opened.
    bool noSoundDevice() const { return _noSoundDevice; }
    // The in-memory output of a headless run, or null.
    HeadlessAudio* headlessAudio() { return _audioMemory.get(); }

    // --- drawing ---
    // Draws the stage now into the frame surface (the stage's size) and returns it.
    cairo_surface_t* renderFrame();
    // Draws the current state and writes it as PNG; false (with a trace line) on failure.
    bool saveSnapshot(const std::string& path);
    // Writes the next frame, once drawn, as PNG.
    void requestSnapshot(std::string path) { _snapshotPath = std::move(path); }
    Renderer& renderer();

private:
    void updateHover(DisplayObject* target);
    DisplayObject* pointerTarget(double x, double y);
    void dispatchPointer(std::string_view type, double x, double y);
    void reapChildren();

    Settings _settings;
    std::unique_ptr<Backend> _backend;
    StagePtr _stage;
    std::unique_ptr<Renderer> _renderer;
    std::unique_ptr<SdlAudioOutput> _audioDevice;
    std::unique_ptr<HeadlessAudio> _audioMemory;
    std::int64_t _audioStartMs = 0;
    bool _noSoundDevice = false;
    std::vector<Function<void()>> _frameStartHooks;
    std::vector<std::weak_ptr<DisplayObject>> _hover;  // under the pointer, innermost first
    std::int64_t _frames = 0;
    std::int64_t _framesAtRate = 0;
    double _rate = 0;
    std::int64_t _nextFrameMs = 0;
    bool _quit = false;
    int _exitCode = 0;
    bool _active = true;
    bool _opened = false;
    std::string _snapshotPath;
    bool _drawnUnshown = false;  // the frame surface holds more than was shown
};

}  // namespace rt
