/*
 * Gives static access to the Engine of the current context and drives its dispatcher from a
 * stage's enter-frame events. init() attaches onEnterFrame() to the stage, and each event then
 * runs one dispatcher step; stopListening() detaches it on a change of stage, on destroy() and on
 * destruction. Timer, callback and message operations pass straight through to that dispatcher.
 * The debug panel has a life of its own: trace() makes it once there is a stage, and
 * setDebug(false) drops it.
 */
#include "frameworks/core/Engine.h"

#include <string>

#include "frameworks/core/DebugPanel.h"
#include "frameworks/utils/ClassUtil.h"
#include "runtime/core/Trace.h"

namespace fw {

TP_REGISTER_CLASS(fw::Engine);

namespace {

// Adding and removing each build their own listener here, so removal depends on both binding the
// same engine and method.
rt::EventDispatcher::Listener frameListener(Engine* engine, void (Engine::*method)(rt::Event&)) {
    return rt::EventDispatcher::Listener::bind(engine, method);
}

}  // namespace

Engine::Engine() = default;

Engine::~Engine() { stopListening(); }

Engine& Engine::instance() { return Context::current().get<Engine>(); }

void Engine::init(const rt::StagePtr& stage) {
    Engine& e = instance();
    // Has to come before _stage is replaced, since stopListening() detaches from the stage still
    // held there. A repeated init with the same stage keeps its listener, and _listening stops a
    // second one from being added.
    if (e._stage != stage) e.stopListening();
    e._stage = stage;
    if (!stage) return;
    e._targetFrameRate = stage->frameRate();
    if (!e._listening) {
        stage->addEventListener(rt::Event::ENTER_FRAME, frameListener(&e, &Engine::onEnterFrame));
        e._listening = true;
    }
}

void Engine::stopListening() {
    if (_listening && _stage)
        _stage->removeEventListener(rt::Event::ENTER_FRAME, frameListener(this, &Engine::onEnterFrame));
    // _stage is kept, so a later init() with the same stage finds the flag clear and attaches
    // again.
    _listening = false;
}

void Engine::destroy() { stopListening(); }

void Engine::onEnterFrame(rt::Event&) { _dispatcher.step(); }

Dispatcher& Engine::dispatcher() { return instance()._dispatcher; }
rt::Stage* Engine::stage() { return instance()._stage.get(); }
int Engine::screenWidth() { return stage() ? stage()->stageWidth() : 0; }
int Engine::screenHeight() { return stage() ? stage()->stageHeight() : 0; }
double Engine::targetFrameRate() { return instance()._targetFrameRate; }

void Engine::setTargetFrameRate(double fps) {
    // Stored first, so that the rate can be read back without a stage; a later init() replaces it
    // with the stage's own.
    instance()._targetFrameRate = fps;
    if (!stage()) return;
    stage()->setFrameRate(fps);
    instance()._targetFrameRate = stage()->frameRate();  // the stage keeps it within its limits
}

double Engine::timeScale() { return dispatcher().timeScale(); }
void Engine::setTimeScale(double scale) { dispatcher().setTimeScale(scale); }
void Engine::setPause(bool paused) { dispatcher().setPause(paused); }
void Engine::step() { dispatcher().step(); }

void Engine::addEnterFrameCallback(const FrameCallback& callback) { dispatcher().addEnterFrameCallback(callback); }
void Engine::removeEnterFrameCallback(const FrameCallback& callback, bool removeFirstOnly) {
    dispatcher().removeEnterFrameCallback(callback, removeFirstOnly);
}
void Engine::addNextFrameCallback(const ArgsCallback& callback) { dispatcher().addNextFrameCallback(callback); }
void Engine::removeNextFrameCallback(const ArgsCallback& callback, bool removeFirstOnly) {
    dispatcher().removeNextFrameCallback(callback, removeFirstOnly);
}
void Engine::addTimerCallback(double seconds, std::int32_t loops, const ArgsCallback& callback,
                              const rt::Value& callbackArgs) {
    dispatcher().addTimerCallback(seconds, loops, callback, callbackArgs);
}
void Engine::removeTimerCallback(const ArgsCallback& callback, bool removeFirstOnly) {
    dispatcher().removeTimerCallback(callback, removeFirstOnly);
}
void Engine::addMessageListener(std::int32_t type, const ArgsCallback& callback, std::string_view group) {
    dispatcher().addMessageListener(type, callback, group);
}
void Engine::removeMessageListener(std::int32_t type, const ArgsCallback& callback, std::string_view group) {
    dispatcher().removeMessageListener(type, callback, group);
}
void Engine::removeMessageListenerGroup(std::string_view group) { dispatcher().removeMessageListenerGroup(group); }
void Engine::dispatchMessage(std::int32_t type, const rt::Value& args) { dispatcher().dispatchMessage(type, args); }

void Engine::setDebug(bool allow) {
    Engine& e = instance();
    e._allowDebug = allow;
    if (allow) return;
    if (!e._debugPanel) return;
    // _debugPanel still holds the panel during this call and the removal from its parent, and lets
    // go only afterwards.
    e._debugPanel->destroy();
    if (auto* parent = e._debugPanel->parent()) parent->removeChild(e._debugPanel.get());
    e._debugPanel.reset();
}

void Engine::trace(std::string_view text) {
    Engine& e = instance();
    if (!e._allowDebug) return;
    if (!e._debugPanel) {
        if (!e._stage) {
            rt::Trace::write(text);
            return;
        }
        // The panel takes its size here once; later traces reuse it as it is.
        e._debugPanel = DebugPanel::create(*e._stage);
        e._debugPanel->setWidth(e._stage->stageWidth());
        e._debugPanel->setHeight(e._stage->stageHeight());
        e._stage->addChild(e._debugPanel);
    }
    e._debugPanel->debug(text);
    e._debugPanel->setVisible(true);
}

const std::shared_ptr<DebugPanel>& Engine::debugPanel() { return instance()._debugPanel; }

}  // namespace fw
