#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/Function.h"
#include "runtime/geom/Rectangle.h"

namespace game {

// What a player sees of the level in play and where to tap, read from the current context:
// the game's panels, the title panel, the cage and its animals, the floating bubbles.
// Places are stage boxes, for pointer input; a thing not there is nullopt. For players that
// are programs (the automatic child), which act only on this.
class LevelView {
public:
    LevelView() = delete;

    using Spot = std::optional<rt::Rectangle>;

    // A level scene is up.
    static bool inLevel();
    // The game shows a panel of its own (the level-over one, one per level).
    static bool panelShown();
    // The front one of those panels.
    static Spot panel();
    static bool levelOverShown();
    // How long after it comes up the level-over panel says to tap on.
    static std::int64_t levelOverHintMs();

    static Spot titlePanel();

    static bool hasCage();
    // New animals are being introduced; the continue button ends that.
    static bool introducing();
    static Spot continueButton();

    // The level plays rounds (not the tutorial's rules).
    static bool playsRounds();
    // The cage takes picks now.
    static bool picking();
    // The animals the round presented, left ear's first.
    static std::vector<std::int32_t> presented();
    struct Icon {
        std::int32_t code;
        Spot spot;
    };
    // The cage's animals not picked yet, in their order.
    static std::vector<Icon> icons();

    // The first floating bubble that can be popped now.
    static Spot bubble();
    static std::size_t towerHeight();
    static std::int32_t floatingBubbles();

    // `heard` is told the end of each round of the rules in play, whether each ear's animal
    // was found; call every frame, new rules get it once.
    static void listenForRoundEnds(const rt::Function<void(bool left, bool right)>& heard);

    // The level's state in one line, for a player that gives up.
    static std::string describe();
};

}  // namespace game
