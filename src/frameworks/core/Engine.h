#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "frameworks/core/Context.h"
#include "frameworks/core/Dispatcher.h"
#include "runtime/display/Stage.h"
#include "runtime/events/Event.h"

namespace fw {

class DebugPanel;

// The frame loop's facade: the global dispatcher, stepped on every enter-frame event of
// the stage given to init(), the stage itself and the on-screen debug output. The
// forwarding operations act on the global dispatcher with the same arguments and
// callback signatures as Dispatcher's. One per context.
class Engine {
public:
    static Engine& instance();
    // Keeps the stage, takes its frame rate, and from now on steps the global dispatcher on
    // each of the stage's enter-frame events (a second init moves to the new stage).
    static void init(const rt::StagePtr& stage);

    static Dispatcher& dispatcher();
    static rt::Stage* stage();
    static int screenWidth();
    static int screenHeight();
    // 24 until init, then the stage's; writing sets the stage's frame rate too.
    static double targetFrameRate();
    static void setTargetFrameRate(double fps);
    static double timeScale();
    static void setTimeScale(double scale);
    static void setPause(bool paused);
    // One step of the global dispatcher, as a frame would.
    static void step();

    static void addEnterFrameCallback(const FrameCallback& callback);
    static void removeEnterFrameCallback(const FrameCallback& callback, bool removeFirstOnly = false);
    static void addNextFrameCallback(const ArgsCallback& callback);
    static void removeNextFrameCallback(const ArgsCallback& callback, bool removeFirstOnly = false);
    static void addTimerCallback(double seconds, std::int32_t loops, const ArgsCallback& callback,
                                 const rt::Value& callbackArgs = rt::Value());
    static void removeTimerCallback(const ArgsCallback& callback, bool removeFirstOnly = false);
    template <class Target, class... Rest>
    static void addTween(Target&& target, Rest&&... rest) {
        dispatcher().addTween(std::forward<Target>(target), std::forward<Rest>(rest)...);
    }
    template <class Target, class... Rest>
    static void to(Target&& target, Rest&&... rest) {
        dispatcher().addTween(std::forward<Target>(target), std::forward<Rest>(rest)...);
    }
    template <class Target>
    static void removeTween(const Target& target, const rt::Value& args = rt::Value()) {
        dispatcher().removeTween(target, args);
    }
    template <class Clip, class... Rest>
    static void addFrameTween(Clip&& clip, Rest&&... rest) {
        dispatcher().addFrameTween(std::forward<Clip>(clip), std::forward<Rest>(rest)...);
    }
    template <class Clip>
    static void removeFrameTween(const Clip& clip) {
        dispatcher().removeFrameTween(clip);
    }
    static void addMessageListener(std::int32_t type, const ArgsCallback& callback, std::string_view group = "");
    static void removeMessageListener(std::int32_t type, const ArgsCallback& callback = ArgsCallback(),
                                      std::string_view group = "");
    static void removeMessageListenerGroup(std::string_view group = "");
    static void dispatchMessage(std::int32_t type, const rt::Value& args = rt::Value());

    // Turning debug output off also takes the panel off the stage and destroys it.
    static void setDebug(bool allow);
    static bool debugAllowed() { return instance()._allowDebug; }
    // Appends the text to the debug panel (made on first use, the stage's size, on the
    // stage) and shows the panel; the panel also writes it to the debug trace. Without a
    // stage the text goes to the trace only. Nothing while debug output is off.
    static void trace(std::string_view text);
    static const std::shared_ptr<DebugPanel>& debugPanel();

    // Stops stepping on the stage's enter-frame events.
    void destroy();

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

private:
    Engine();
    ~Engine();
    void onEnterFrame(rt::Event& event);
    void stopListening();

    rt::StagePtr _stage;
    Dispatcher _dispatcher;
    double _targetFrameRate = 24;
    std::shared_ptr<DebugPanel> _debugPanel;
    bool _listening = false;
    bool _allowDebug = true;

    friend class Context;
};

}  // namespace fw
