#pragma once

#include "runtime/app/Backend.h"

namespace rt {

// No window: frames run on the virtual clock as fast as they are asked for, input is
// injected by the caller, and frames are rendered only for snapshots (or when
// `renderEveryFrame` is set).
class HeadlessBackend : public Backend {
public:
    explicit HeadlessBackend(bool renderEveryFrame = false) : _renderEveryFrame(renderEveryFrame) {}

    bool open(Application& app) override;
    void pollEvents(Application&) override {}
    bool wantsFrames() const override { return _renderEveryFrame; }
    void present(Application&, cairo_surface_t*) override { ++_presented; }
    bool realTime() const override { return false; }
    bool setFullScreen(Application& app, bool on) override;

    int presentedFrames() const { return _presented; }

private:
    bool _renderEveryFrame;
    int _presented = 0;
};

}  // namespace rt
