#include <gtest/gtest.h>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/utils/ClassUtil.h"

#include <string>

namespace game {
struct Bee {
    // Makes the type polymorphic, so typeid on a Bee reference reports the QueenBee behind it and
    // not the declared type.
    virtual ~Bee() = default;
};
struct QueenBee : Bee {};
}  // namespace game

struct Plain {};

TEST(ClassUtil, NamesWithoutTheirPackage) {
    EXPECT_EQ(fw::ClassUtil::getClassName("game::Bee"), "Bee");
    EXPECT_EQ(fw::ClassUtil::getClassName("game.animals::Bee"), "Bee");
    EXPECT_EQ(fw::ClassUtil::getClassName("Bee"), "Bee");
    EXPECT_EQ(fw::ClassUtil::getClassName(std::string("a::b::Cell")), "Cell");
    game::QueenBee queen;
    const game::Bee& bee = queen;
    EXPECT_EQ(fw::ClassUtil::getClassName(bee), "QueenBee");
    EXPECT_EQ(fw::ClassUtil::getClassName(Plain{}), "Plain");
    fw::Dispatcher d;
    EXPECT_EQ(fw::ClassUtil::qualifiedName(typeid(d)), "fw::Dispatcher");
}

TEST(ClassUtil, ExistsOnlyWhenKnown) {
    // The framework's classes register themselves as the program starts.
    for (const char* name :
         {"fw::Dispatcher", "fw::Engine", "fw::Tween", "fw::FrameTween", "fw::Timer", "fw::Message", "fw::Formatter",
          "fw::ClassUtil", "fw::Rasteriser", "fw::UITextFieldManager", "fw::DisplayObjectPool", "fw::Base64Encoder"})
        EXPECT_TRUE(fw::ClassUtil::classExists(name)) << name;
    EXPECT_FALSE(fw::ClassUtil::classExists("Dispatcher"));
    // The program's classes stay known for the whole process: each run of this test names a
    // class of its own.
    static int run = 0;
    const std::string bee = "game::Bee" + std::to_string(++run);
    EXPECT_FALSE(fw::ClassUtil::classExists(bee));
    EXPECT_FALSE(fw::ClassUtil::classExists(""));
    fw::ClassUtil::registerClass(bee);
    EXPECT_TRUE(fw::ClassUtil::classExists(bee));
}
