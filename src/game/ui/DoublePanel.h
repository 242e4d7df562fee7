#pragma once

#include <array>
#include <memory>

#include "frameworks/core/Callbacks.h"
#include "runtime/display/MovieClip.h"
#include "runtime/geom/Rectangle.h"

namespace game {

// The double-mode word: its six letters light up one by one as the child gets animals
// right in a row, and jiggle while all six are lit.
class DoublePanel : public rt::Sprite {
public:
    static constexpr int LETTER_COUNT = 6;
    static constexpr double X = 900;
    static constexpr double Y = 55;
    static constexpr double JIGGLE = 2;

    DoublePanel();
    ~DoublePanel() override;

    // Lights the letters below `count`; six lit letters jiggle.
    void update(int count);
    void release();

    int litCount() const { return _litCount; }
    bool jiggling() const { return _jiggling; }
    const rt::MovieClipPtr& letter(int i) const { return _letters[i]; }
    rt::Point home(int i) const { return _home[i]; }

private:
    void startJiggle();
    void stopJiggle();
    void jiggle(double elapsed);

    rt::MovieClipPtr _clip;
    std::array<rt::MovieClipPtr, LETTER_COUNT> _letters;
    std::array<rt::Point, LETTER_COUNT> _home{};
    int _litCount = 0;
    bool _jiggling = false;
    fw::FrameCallback _jiggle;
};

using DoublePanelPtr = std::shared_ptr<DoublePanel>;

}  // namespace game
