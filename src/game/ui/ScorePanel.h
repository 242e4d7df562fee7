#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "game/ui/TextFieldManager.h"
#include "runtime/display/MovieClip.h"

namespace game {

// The level's score in the top right-hand corner, with commas between thousands.
class ScorePanel : public rt::Sprite {
public:
    static constexpr double X = 900;
    static constexpr double Y = 95;

    explicit ScorePanel(std::int32_t score = 0);

    void update(std::int32_t delta);
    std::int32_t score() const { return _score; }
    std::string text() const;
    void release();

private:
    void show();

    rt::MovieClipPtr _clip;
    std::optional<TextFieldManager> _tf;
    std::int32_t _score;
};

using ScorePanelPtr = std::shared_ptr<ScorePanel>;

}  // namespace game
