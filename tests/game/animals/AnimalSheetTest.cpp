#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/animals/Animal.h"
#include "game/animals/AnimalManager.h"
#include "runtime/assets/Assets.h"
#include "runtime/display/BitmapData.h"
#include "runtime/display/Sprite.h"
#include "testing/ContactSheet.h"
#include "testing/GameFixture.h"

namespace {

using game::Animal;
using game::AnimalPtr;

class AnimalSheet : public tp::testing::GameFixture {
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

// Towers of every animal, each member standing on the one below it by the height of its
// landing box, as the tower shows them, over the level's meadow, at display scale 2.
TEST_F(AnimalSheet, TowersOfStackedAnimals) {
    auto scene = rt::Sprite::create();
    auto sky = rt::Assets::clip("BackGround");
    sky->setPosition(512, 768 - sky->getBounds(sky.get()).height);
    scene->addChild(sky);
    std::vector<AnimalPtr> made;
    const int towers = 7, perTower = 4;
    for (int t = 0; t < towers; ++t) {
        double y = 768 - 150;
        for (int i = 0; i < perTower; ++i) {
            AnimalPtr a = manager.createAnimal(t * perTower + i);
            ASSERT_TRUE(a);
            a->setState(i == perTower - 1 ? Animal::STATE_NONE : Animal::STATE_STACK);
            a->skin->setPosition(80 + t * 145, y);
            scene->addChild(a->skin);
            y -= a->hitClip()->getBounds(a->skin.get()).height * a->skin->scaleY();
            made.push_back(a);
        }
    }
    scene->setScaleX(2);
    scene->setScaleY(2);
    auto root = rt::Sprite::create();
    root->addChild(scene);
    rt::BitmapData bd(2048, 1536, false, 0xBFE6FF);
    bd.draw(*root);
    EXPECT_TRUE(bd.savePng(std::string(TP_BINARY_DIR) + "/snapshots/animal-towers.png"));
    for (auto& a : made) a->release();
}

}  // namespace
