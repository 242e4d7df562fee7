#include "runtime/app/HeadlessBackend.h"

#include "runtime/app/Application.h"

namespace rt {

bool HeadlessBackend::open(Application& app) {
    app.stage().setFullScreenSize(app.stage().stageWidth(), app.stage().stageHeight());
    return true;
}

bool HeadlessBackend::setFullScreen(Application& app, bool) {
    // Offscreen: the "screen" is the stage itself, so nothing changes size.
    (void)app;
    return true;
}

}  // namespace rt
