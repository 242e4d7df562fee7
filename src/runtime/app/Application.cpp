/*
 * Runs the program frame by frame over a backend, which supplies input, shows the picture and says
 * whether time is real. Each `step` takes input, network and sound completions first, then runs
 * the frame-start hooks and the enter-frame event, and draws last, so a picture shows what that
 * frame's code changed. The frame ends by sleeping until the next deadline or by advancing the
 * virtual clock. Input from the backend comes back through the pointer, key and text methods,
 * which turn it into events on the stage's objects.
 */
#include "runtime/app/Application.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include "runtime/app/HeadlessBackend.h"
#include "runtime/app/SdlBackend.h"
#include "runtime/core/Clock.h"
#include "runtime/core/Trace.h"
#include "runtime/net/HttpClient.h"
#include "runtime/render/Renderer.h"
#include "runtime/sound/HeadlessAudio.h"
#include "runtime/sound/Mixer.h"
#include "runtime/sound/SdlAudioOutput.h"
#include "runtime/storage/SharedStorage.h"

extern char** environ;

namespace rt {

namespace {

// The application constructed last; its destructor clears this only if no later one has taken the
// place.
Application* g_current = nullptr;
std::vector<pid_t> g_children;  // browsers started, reaped between frames

// Game code runs inside each of these; what escapes it is traced, and the frame goes on.
template <class F>
void guarded(const char* what, F&& work) {
    // Without this a single throwing listener would unwind through `step` and end the main loop.
    try {
        work();
    } catch (const std::exception& e) {
        Trace::write(std::string("Application::step: ") + what + " failed: " + e.what());
    } catch (...) {
        Trace::write(std::string("Application::step: ") + what + " failed");
    }
}

}  // namespace

void Backend::waitUntil(long long ms) {
    long long now = Clock::millisSinceStart();
    if (ms > now) std::this_thread::sleep_for(std::chrono::milliseconds(ms - now));
}

Application::Application(Settings settings, std::unique_ptr<Backend> backend, int width, int height)
    : _settings(std::move(settings)),
      _backend(std::move(backend)),
      _stage(Stage::create(width, height)),
      _renderer(std::make_unique<Renderer>()) {
    if (!_backend) {
        if (_settings.headless)
            _backend = std::make_unique<HeadlessBackend>();
        else
            _backend = std::make_unique<SdlBackend>();
    }
    // The virtual clock starts from the present readings, so times taken before the switch stay
    // comparable.
    if (!_backend->realTime() && !Clock::isVirtual()) Clock::useVirtual(Clock::millisSinceStart(), Clock::now());
    g_current = this;
    _stage->fullScreenRequest = [this](bool on) {
        if (_backend->setFullScreen(*this, on)) return true;
        Trace::write("Application::setFullScreen: not available here");
        return false;
    };
    _stage->textInputRequest = [this](bool on) { _backend->setTextInput(on); };
    _opened = _backend->open(*this);
    // A backend without real time counts as open even when `open` reports failure; only a
    // real-time one is replaced below.
    if (!_opened && !_backend->realTime()) _opened = true;
    if (!_opened) {
        // No window could be made: run on without one rather than stop.
        Trace::write("Application: no window; running headless");
        _backend = std::make_unique<HeadlessBackend>();
        if (!Clock::isVirtual()) Clock::useVirtual(Clock::millisSinceStart(), Clock::now());
        _opened = _backend->open(*this);
    }
    if (_settings.fullScreen) _stage->setFullScreen(true);
    _rate = _stage->frameRate();
    _nextFrameMs = Clock::millisSinceStart();
}

Application::~Application() {
    // Nothing that was asked of the network is reported once the program ends.
    HttpClient::shared().cancelAll();
    SharedStorage::flushAll();
    if (_audioDevice) _audioDevice->close();
    _backend->close();
    // A child that keeps the stage (the preloader, the shell's screens) would otherwise keep it
    // and itself alive past the program's end.
    // Dropped, not removed: their listeners may belong to objects already gone.
    if (_stage) _stage->dropChildren();
    if (g_current == this) g_current = nullptr;
}

Application* Application::current() { return g_current; }

std::string Application::parameter(std::string_view name) const {
    auto it = _settings.parameters.find(std::string(name));
    return it == _settings.parameters.end() ? std::string() : it->second;
}

int Application::frameLength(std::int64_t n, double fps) {
    // Each length is the difference of two rounded-down end times, so rounding errors never add
    // up. At 30 fps the ends are 33, 66 and 100 ms, giving lengths of 33, 33 and 34. The tiny
    // addend keeps an end that is whole in theory from being floored to one less.
    auto end = [fps](std::int64_t k) { return static_cast<std::int64_t>(std::floor(k * 1000.0 / fps + 1e-9)); };
    return static_cast<int>(end(n + 1) - end(n));
}

void Application::addFrameStartHook(const Function<void()>& hook) {
    if (!hook) return;
    // A hook already present is not added again, so it runs once a frame and one removal is
    // enough.
    for (auto& h : _frameStartHooks)
        if (h == hook) return;
    _frameStartHooks.push_back(hook);
}

void Application::removeFrameStartHook(const Function<void()>& hook) {
    std::erase_if(_frameStartHooks, [&](auto& h) { return h == hook; });
}

void Application::step() {
    if (_stage->frameRate() != _rate) {
        _rate = _stage->frameRate();
        // Lengths are worked out from the frame's number at one rate, so a new rate counts from
        // zero.
        _framesAtRate = 0;
    }
    int length = frameLength(_framesAtRate, _rate);
    // Input left unread after a failing listener stays queued for the next frame.
    guarded("an input listener", [this] { _backend->pollEvents(*this); });
    reapChildren();
    guarded("an HTTP completion", [] { HttpClient::shared().poll(); });
    // Mixes up to the time passed since `openAudio`, so sound in memory keeps step with the clock.
    if (_audioMemory) _audioMemory->mixUntilMs(Clock::millisSinceStart() - _audioStartMs);
    guarded("a sound completion", [] { Mixer::current().pump(); });
    // A hook may add or remove hooks; those added run next frame.
    std::size_t count = _frameStartHooks.size();
    // The second bound guards against hooks removed during the loop, and the copy below keeps a
    // hook alive that removes itself.
    for (std::size_t i = 0; i < count && i < _frameStartHooks.size(); ++i) {
        Function<void()> hook = _frameStartHooks[i];
        guarded("a frame-start hook", hook);
    }
    guarded("an enter-frame listener", [this] { _stage->dispatchEvent(_stage->enterFrameEvent()); });
    // A frame like the last one is neither drawn nor shown again: an idle window costs
    // next to nothing; a changed one is drawn and shown where it changed.
    if (_backend->wantsFrames()) {
        // A frame drawn for a snapshot was not shown: it goes out whole, as after a lost window.
        const bool whole = _backend->wantsRepaint() || _drawnUnshown;
        if (whole || _renderer->stageChanged(*_stage)) {
            cairo_surface_t* frame = renderFrame();
            // Must follow `renderFrame`, which sets the flag whenever it drew something.
            _drawnUnshown = false;
            if (whole)
                _backend->present(*this, frame);
            else if (!_renderer->drawnBoxes().empty())
                _backend->presentChanged(*this, frame, _renderer->drawnBoxes());
        }
    }
    // The path is taken out first, so one request gives one picture.
    if (!_snapshotPath.empty()) {
        std::string path = std::move(_snapshotPath);
        _snapshotPath.clear();
        saveSnapshot(path);
    }
    ++_frames;
    ++_framesAtRate;
    // The deadline moves by the frame's length, not from the present time, so a slightly late
    // frame is made up for by a shorter wait afterwards.
    _nextFrameMs += length;
    if (_backend->realTime()) {
        long long now = Clock::millisSinceStart();
        // After a long stall start afresh instead of racing to catch up.
        if (now - _nextFrameMs > 250) _nextFrameMs = now;
        _backend->waitUntil(_nextFrameMs);
    } else if (Clock::isVirtual()) {
        Clock::advance(length);
    }
}

void Application::runFrames(int count) {
    for (int i = 0; i < count && !_quit; ++i) step();
}

int Application::run() {
    while (!_quit) step();
    return _exitCode;
}

void Application::quit(int exitCode) {
    _quit = true;
    _exitCode = exitCode;
}

DisplayObject* Application::pointerTarget(double x, double y) {
    DisplayObject* t = _stage->pointerTargetAt({x, y});
    return t ? t : _stage.get();
}

void Application::updateHover(DisplayObject* target) {
    std::vector<std::weak_ptr<DisplayObject>> now;
    for (DisplayObject* o = target; o; o = o->parent()) now.push_back(o->weak_from_this());
    // Strong references, so an object stays alive until its LEAVE has been delivered; the hover
    // list itself holds only weak ones and keeps nothing alive.
    std::vector<std::shared_ptr<DisplayObject>> left;
    for (auto& w : _hover) {
        auto o = w.lock();
        if (!o) continue;
        bool still = std::any_of(now.begin(), now.end(), [&](auto& n) { return n.lock() == o; });
        if (!still) left.push_back(o);
    }
    // Replaced before any LEAVE goes out, so a listener that causes another hover update starts
    // from the new chain.
    _hover = std::move(now);
    for (auto& o : left) {
        PointerEvent e(PointerEvent::LEAVE, 0, 0, false);
        o->dispatchEvent(e);
    }
}

void Application::dispatchPointer(std::string_view type, double x, double y) {
    DisplayObject* target = pointerTarget(x, y);
    // Keeps the target alive while LEAVE listeners run, since they may drop it before its own
    // event is sent.
    std::shared_ptr<DisplayObject> held = target->weak_from_this().lock();
    updateHover(target);
    PointerEvent e(type, x, y, true);
    target->dispatchEvent(e);
}

void Application::pointerDown(double x, double y) {
    DisplayObject* target = pointerTarget(x, y);
    // A press anywhere but on the focused field takes the focus away from it.
    if (DisplayObject* f = _stage->focus()) {
        bool inside = false;
        // Walks up the parents, so a press on a child of the focused object counts as inside it.
        for (DisplayObject* o = target; o; o = o->parent()) inside = inside || o == f;
        if (!inside) _stage->setFocus(nullptr);
    }
    dispatchPointer(PointerEvent::PRESS, x, y);
}

void Application::pointerMove(double x, double y) { dispatchPointer(PointerEvent::MOVE, x, y); }

void Application::pointerUp(double x, double y) { dispatchPointer(PointerEvent::RELEASE, x, y); }

// With no target the new chain is empty, so every object still hovered gets its LEAVE.
void Application::pointerGone() { updateHover(nullptr); }

void Application::keyDown(std::uint32_t charCode, std::uint32_t keyCode) {
    DisplayObject* t = _stage->focus();
    KeyboardEvent e(KeyboardEvent::KEY_DOWN, charCode, keyCode);
    (t ? t : _stage.get())->dispatchEvent(e);
}

void Application::keyUp(std::uint32_t charCode, std::uint32_t keyCode) {
    DisplayObject* t = _stage->focus();
    KeyboardEvent e(KeyboardEvent::KEY_UP, charCode, keyCode);
    (t ? t : _stage.get())->dispatchEvent(e);
}

void Application::textInput(const std::string& utf8) {
    DisplayObject* t = _stage->focus();
    TextInputEvent e(utf8);
    (t ? t : _stage.get())->dispatchEvent(e);
}

void Application::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    Event e(active ? Event::ACTIVATE : Event::DEACTIVATE);
    // Sound is resumed before the listeners hear of activation, while on the way out it is paused
    // after them.
    if (active) Mixer::current().resume();
    dispatchEvent(e);
    if (!active) {
        // Listeners store what they hold first; then it all reaches the disk, since a
        // program in the background may be ended without another word.
        SharedStorage::flushAll();
        Mixer::current().pause();
    }
}

bool Application::openAudio() {
    // Later calls keep the output already chosen, be it a device or memory.
    if (_audioDevice || _audioMemory) return true;
    if (_backend->realTime()) {
        _audioDevice = std::make_unique<SdlAudioOutput>(Mixer::current());
        if (_audioDevice->open()) return true;
        _audioDevice.reset();
        _noSoundDevice = true;
        Trace::write("Application::openAudio: no audio device; sounds are mixed into memory");
    }
    _audioMemory = std::make_unique<HeadlessAudio>(Mixer::current());
    _audioStartMs = Clock::millisSinceStart();
    return true;
}

void Application::requestClose() {
    Event e(Event::CLOSE);
    dispatchEvent(e);
    // Comes after the listeners, so its exit code 0 replaces one they may have set through `quit`.
    quit(0);
}

std::size_t Application::memoryInUse() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    // The second number is the resident size in pages: 2560 pages of 4096 bytes give 10485760. An
    // unreadable file gives 0.
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void Application::collectMemory() { malloc_trim(0); }

bool Application::openUrl(std::string_view url) {
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    std::string head = lower(url.substr(0, 8));
    bool web = head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
    bool clean =
        std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
    // Without "://" the sum wraps round to 2, but it is used only when `web` holds.
    std::size_t hostAt = url.find("://") + 3;
    // A host must be named: "http:///etc/passwd" would reach the browser as a local file.
    std::string_view authority = web ? url.substr(hostAt) : std::string_view();
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Drops user information, so "user:pw@host:8080" becomes "host:8080" and the cut at the colon
    // below finds the host, not the user.
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    // A bracketed IPv6 host keeps its colons: "[::1]:80" gives "[::1]". With no closing bracket
    // the length wraps to 0 and the URL is refused as having no host.
    if (!authority.empty())
        host = authority.substr(0, authority.front() == '[' ? authority.find(']') + 1 : authority.find(':'));
    if (!web || !clean || url.size() <= hostAt || host.empty() || host == "[]") {
        Trace::write("Application::openUrl: refused a URL that is not plain http(s)");
        return false;
    }
    // The URL is passed as one argument with no shell between, and `argv` needs a writable copy.
    std::string arg(url);
    char prog[] = "xdg-open";
    char* argv[] = {prog, arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Trace::write("Application::openUrl: could not start the browser");
        return false;
    }
    g_children.push_back(pid);
    return true;
}

void Application::reapChildren() {
    std::erase_if(g_children, [](pid_t pid) {
        int status = 0;
        // Zero means still running, so the entry stays. A finished child is collected here, and
        // one that cannot be waited for is dropped as well.
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

Renderer& Application::renderer() { return *_renderer; }

cairo_surface_t* Application::renderFrame() {
    cairo_surface_t* frame = _renderer->renderStage(*_stage);
    // Only ever set here; `step` clears it once the frame is about to be shown. A snapshot's
    // drawing leaves it set, so the next shown frame goes out whole.
    if (!_renderer->drawnBoxes().empty()) _drawnUnshown = true;
    return frame;
}

bool Application::saveSnapshot(const std::string& path) {
    cairo_surface_t* frame = renderFrame();
    if (!frame) return false;
    cairo_status_t st = cairo_surface_write_to_png(frame, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        Trace::write("Application::saveSnapshot: cannot write " + path + ": " + cairo_status_to_string(st));
        return false;
    }
    return true;
}

}  // namespace rt
