#include "platform/ShellContext.h"

#include "platform/Platform.h"
#include "platform/popup/PopupManager.h"
#include "platform/scenes/SceneManager.h"

namespace platform {

ShellContext::~ShellContext() {
    // The screen goes first, while the popups, the facade and the frame loop it may still
    // call are there; the rest goes newest first.
    fw::Context::Scope scope(_states);
    _states.release<SceneManager::State>();
    _states.release<PopupManager::State>();
    _states.release<Platform::State>();
}

}  // namespace platform
