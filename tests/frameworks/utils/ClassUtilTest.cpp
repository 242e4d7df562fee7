#include <gtest/gtest.h>

#include "frameworks/core/Dispatcher.h"
#include "frameworks/utils/ClassUtil.h"

namespace game {
struct Bee {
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
    EXPECT_FALSE(fw::ClassUtil::classExists("game::Bee"));
    EXPECT_FALSE(fw::ClassUtil::classExists(""));
    fw::ClassUtil::registerClass("game::Bee");
    EXPECT_TRUE(fw::ClassUtil::classExists("game::Bee"));
}
