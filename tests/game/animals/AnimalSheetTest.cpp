#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/animals/Animal.h"
#include "game/animals/AnimalManager.h"
#include "game/support/GameFixture.h"
#include "runtime/display/Sprite.h"
#include "testing/ContactSheet.h"

namespace {

using game::Animal;
using game::AnimalPtr;

class AnimalSheet : public gametest::GameFixture {
protected:
    game::AnimalManager manager;
    void TearDown() override {
        manager.release();
        GameFixture::TearDown();
    }
};

// The 28 animals at the game's own scale, as the cage, the bubbles and the tower show them,
// on the sky, at display scale 2.
TEST_F(AnimalSheet, EveryAnimalAsIconBubbleDoubleBubbleAndStacked) {
    struct Look {
        const char* caption;
        int state;
        bool doubleBubble;
    } looks[] = {{"icon", Animal::STATE_SELECT, false},
                 {"bubble", Animal::STATE_FLOAT, false},
                 {"double", Animal::STATE_FLOAT, true},
                 {"stacked", Animal::STATE_STACK, false}};
    tp::testing::ContactSheet sheet(8, 140, 160, 2);
    std::vector<AnimalPtr> made;
    for (int code = 0; code < 28; ++code)
        for (const Look& look : looks) {
            AnimalPtr a = manager.createAnimal(code, look.doubleBubble);
            ASSERT_TRUE(a) << code;
            a->setState(look.state);
            // Kept at the game's scale: the tile holds it as the game shows it.
            auto cell = rt::Sprite::create();
            cell->addChild(a->skin);
            sheet.add(cell, a->name + " " + look.caption, 1);
            made.push_back(a);
        }
    EXPECT_TRUE(sheet.save(std::string(TP_BINARY_DIR) + "/snapshots/animal-sheet.png", 0xBFE6FF));
    for (auto& a : made) a->release();
}

}  // namespace
