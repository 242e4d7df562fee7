#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "runtime/assets/svg/SvgBuilder.h"
#include "runtime/assets/svg/SvgReader.h"

namespace {

rt::SvgNode readDocument(const char* text, int& warnings) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text));
    rt::SvgNode root;
    warnings = rt::svg::Reader::read(doc.document_element(), "Test", {}, root);
    return root;
}

}  // namespace

// Unnamed drawing merges into shapes between named children; "clip_" drawings and groups
// keep their names; frame groups become a clip's frames around what all frames share.
TEST(SvgReaderBuilder, NodesKeepNamesMergeDrawingAndMakeFrames) {
    int warnings = 0;
    const rt::SvgNode root = readDocument(R"svg(<svg viewBox="0 0 100 100">
        <rect width="10" height="10"/><rect x="20" width="10" height="10"/>
        <circle id="clip_dot" r="5" fill="rgb(1,2,3"/>
        <g id="anim"><rect width="5" height="5"/>
          <g data-frame="" data-label="one"><rect id="clip_a" width="1" height="1"/></g>
          <g data-frame="" transform="translate(7 0)"><rect id="clip_b" width="1" height="1"/></g></g></svg>)svg",
                                          warnings);
    EXPECT_EQ(warnings, 1);  // the broken fill
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_TRUE(root.graphics);  // the two rectangles before any child, on the root itself
    EXPECT_EQ(root.children[0].name, "clip_dot");
    EXPECT_EQ(root.children[1].name, "anim");

    auto top = rt::MovieClip::create();
    rt::svg::Builder::fill(*top, root);
    auto* anim = dynamic_cast<rt::MovieClip*>(top->getChildByName("anim").get());
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->totalFrames(), 2);
    EXPECT_NE(anim->getChildByName("clip_a"), nullptr);
    anim->gotoAndStop(2);
    auto b = anim->getChildByName("clip_b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x(), 7);  // the frame group's transform folded into its contents
    EXPECT_EQ(anim->getChildByName("clip_a"), nullptr);
}
