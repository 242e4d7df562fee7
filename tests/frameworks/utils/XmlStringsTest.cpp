#include "frameworks/utils/XmlStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A strings file whose section holds a string far down a broken chain of nested elements.
std::string deepFile(int depth) {
    std::string xml = "<strings><popup><level><string id=\"near\">top</string></level>";
    xml.reserve(static_cast<std::size_t>(depth) * 7 + 200);
    for (int i = 0; i < depth; ++i) xml += "<g>";
    xml += "<string id=\"deep\">far\\ndown</string>";
    for (int i = 0; i < depth; ++i) xml += "</g>";
    xml += "</popup></strings>";
    return xml;
}

}  // namespace

// Walking the file takes no stack per level, so a file nested far deeper than any real one
// is searched to the bottom rather than crashing the program.
TEST(XmlStrings, ADeeplyNestedFileIsSearchedWithoutRunningOutOfStack) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(deepFile(1'000'000).c_str()));
    EXPECT_EQ(fw::xmlstrings::getString(doc, "popup", "deep"), "far\ndown");
    EXPECT_EQ(fw::xmlstrings::getString(doc, "popup", "missing"), "");
    EXPECT_EQ(fw::xmlstrings::getStrings(doc, "popup"), (std::vector<std::string>{"top", "far\ndown"}));
    EXPECT_EQ(fw::xmlstrings::getSubsectionString(doc, "popup", "level", "near"), "top");
    EXPECT_EQ(fw::xmlstrings::getSubsectionString(doc, "popup", "level", "deep"), "");
}

// The walk visits elements in document order, below the scope only.
TEST(XmlStrings, LooksBelowEverySectionInDocumentOrder) {
    pugi::xml_document doc;
    ASSERT_TRUE(
        doc.load_string("<strings><a><string id=\"x\">a1</string></a>"
                        "<b><string id=\"x\">b1</string><i><string id=\"y\">b2</string></i>"
                        "<string id=\"z\">b3</string></b>"
                        "<c><d><b><string id=\"w\">b4</string></b></d></c><string id=\"x\">out</string></strings>"));
    EXPECT_EQ(fw::xmlstrings::getString(doc, "b", "x"), "b1");
    EXPECT_EQ(fw::xmlstrings::getString(doc, "b", "w"), "b4");
    EXPECT_EQ(fw::xmlstrings::getString(doc, "a", "y"), "");
    EXPECT_EQ(fw::xmlstrings::getStrings(doc, "b"), (std::vector<std::string>{"b1", "b2", "b3", "b4"}));
    EXPECT_EQ(fw::xmlstrings::getSubsectionString(doc, "c", "b", "w"), "b4");
}
