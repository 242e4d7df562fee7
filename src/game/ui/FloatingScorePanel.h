#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "frameworks/utils/DisplayObjectPool.h"
#include "game/ui/TextFieldManager.h"
#include "runtime/display/MovieClip.h"

namespace game {

// A score that drifts up and to the right from where it was earned and fades out over a
// second; the panels come from one pool and go back to it when done.
class FloatingScorePanel : public rt::Sprite {
public:
    static constexpr double DURATION = 1;
    static constexpr double DRIFT = 100;

    FloatingScorePanel();

    // A panel from the pool (or a new one) on `parent`, showing `text` at (x, y), moving.
    static std::shared_ptr<FloatingScorePanel> create(rt::DisplayObjectContainer& parent, std::string_view text,
                                                      double x, double y);
    static fw::DisplayObjectPool& pool();

    std::string text() const;

private:
    void start(std::string_view text, double x, double y);

    rt::MovieClipPtr _clip;
    std::optional<TextFieldManager> _tf;
};

using FloatingScorePanelPtr = std::shared_ptr<FloatingScorePanel>;

}  // namespace game
