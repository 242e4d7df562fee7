#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/assets/Assets.h"
#include "runtime/assets/SvgPath.h"
#include "runtime/assets/svg/SvgStyle.h"
#include "runtime/assets/svg/SvgValues.h"
#include "runtime/display/BitmapData.h"
#include "runtime/display/MovieClip.h"
#include "testing/ClipCatalogue.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* INK = "#5a3a22";

std::string clipFile(std::string_view symbol) {
    return std::string(TP_SOURCE_DIR) + "/assets/clips/" + std::string(symbol) + ".svg";
}

// Every stroke drawn in a file, with its width as drawn (all enclosing transforms applied).
struct Strokes {
    std::map<std::string, double> lengthByColour;  // how many filled shapes each colour outlines
    double thinnest = 1e9;
    std::string thinnestAt;

    void walk(const pugi::xml_node& n, rt::Matrix m, const std::string& stroke, double width) {
        for (auto child : n.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string tag = child.name();
            if (tag == "defs" || tag == "clipPath" || tag == "linearGradient" || tag == "radialGradient") continue;
            auto p = rt::svg::properties(child, nullptr);
            std::string s = rt::svg::get(p, "stroke").empty() ? stroke : rt::svg::get(p, "stroke");
            double w = rt::svg::get(p, "stroke-width").empty()
                           ? width
                           : rt::svg::length(rt::svg::get(p, "stroke-width")).value_or(1);
            rt::Matrix own = m;
            if (auto t = child.attribute("transform")) own = rt::Matrix::product(rt::parseSvgTransform(t.value()), m);
            if (tag == "g") {
                walk(child, own, s, w);
                continue;
            }
            if (s.empty() || s == "none" || tag == "text") continue;
            double drawn = w * std::sqrt(std::abs(own.a * own.d - own.b * own.c));
            if (drawn < thinnest) {
                thinnest = drawn;
                thinnestAt = tag + " " + child.attribute("d").value() + child.attribute("x").value();
            }
            // An outline rims a filled shape; strokes over nothing are drawn lines (a smile, stripes).
            if (rt::svg::get(p, "fill") != "none") lengthByColour[s] += 1;
        }
    }
};

Strokes strokesOf(std::string_view symbol) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(clipFile(symbol).c_str())) << symbol;
    Strokes s;
    s.walk(doc.document_element(), rt::Matrix{}, "", 1);
    return s;
}

// No line of any clip is thinner than 2 design units once its groups' scales are applied,
// so that nothing turns to a hairline at the game's scale of 0.75.
TEST(ArtDirection, NoLineThinnerThanTwoUnits) {
    for (const auto& entry : tp::testing::ClipCatalogue::symbols()) {
        Strokes s = strokesOf(entry.symbol);
        if (s.thinnestAt.empty()) continue;
        EXPECT_GE(s.thinnest, 2 - 1e-6) << entry.symbol << ": " << s.thinnestAt.substr(0, 60);
    }
}

// The animals are outlined in the one warm brown, and that brown is most of their outline;
// each look is drawn, and their bubbles share one size so that the tower reads evenly.
TEST(ArtDirection, AnimalsShareTheOutlineAndTheBubble) {
    std::string firstBubble;
    for (auto skin : tp::testing::ClipCatalogue::animalSkins()) {
        Strokes s = strokesOf(skin);
        double ink = s.lengthByColour[INK], all = 0;
        for (auto& [colour, n] : s.lengthByColour) all += n;
        EXPECT_GT(ink / all, 0.9) << skin << " is outlined in other colours";
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(clipFile(skin).c_str()));
        auto bubble = doc.find_node(
            [](const pugi::xml_node& n) { return std::string_view(n.attribute("id").value()) == "clip_bubble"; });
        ASSERT_TRUE(bubble) << skin;
        std::string ring =
            std::string(bubble.attribute("transform").value()) + bubble.first_child().attribute("r").value();
        if (firstBubble.empty()) firstBubble = ring;
        EXPECT_EQ(ring, firstBubble) << skin;
        for (const char* look : {"clip_normal", "clip_float", "clip_drop", "clip_stack", "clip_select"}) {
            auto g = doc.find_node(
                [&](const pugi::xml_node& n) { return std::string_view(n.attribute("id").value()) == look; });
            ASSERT_TRUE(g) << skin << " " << look;
            int shapes = 0;
            for (auto it = g.begin(); it != g.end(); ++it)
                shapes += static_cast<int>(it->select_nodes(".//*").size()) + 1;
            EXPECT_GT(shapes, 5) << skin << " " << look << " is not drawn";
        }
    }
}

// Every animal faces right, as the tower and the cage expect: its eyes (the white ovals of
// its plain look) sit right of its middle, where its head is.
TEST(ArtDirection, AnimalsFaceRight) {
    for (auto skin : tp::testing::ClipCatalogue::animalSkins()) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(clipFile(skin).c_str()));
        auto normal = doc.find_node(
            [](const pugi::xml_node& n) { return std::string_view(n.attribute("id").value()) == "clip_normal"; });
        ASSERT_TRUE(normal) << skin;
        double sum = 0;
        int eyes = 0;
        for (auto e : normal.select_nodes(".//ellipse[@fill='#ffffff']")) {
            sum += e.node().attribute("cx").as_double();
            ++eyes;
        }
        ASSERT_GE(eyes, 2) << skin << " has no eyes to look with";
        EXPECT_GT(sum / eyes, 0) << skin << " faces left";
    }
}

// Where an animal's plain look covers the ground around its feet: one flag per design unit
// of the skin's box (180 x 160 units, the feet at 90, 150).
std::vector<bool> silhouetteOf(std::string_view skin) {
    auto clip = rt::Assets::clip(skin);
    for (const char* other : {"clip_bubble", "clip_float", "clip_drop", "clip_stack", "clip_select"})
        if (auto c = clip->getChildByName(other)) c->setVisible(false);
    rt::BitmapData bd(180, 160, true, 0);
    rt::Matrix place;
    place.translate(90, 150);
    bd.draw(*clip, place);
    std::vector<bool> covered(180 * 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 180; ++x) covered[y * 180 + x] = (bd.getPixel32(x, y) >> 24) >= 128;
    return covered;
}

// No two animals share a body: a recolour, or one body with a detail added, covers nearly
// the same ground as the animal it copies. Each pair of silhouettes must differ in at least
// a fifth of the ground the two cover together.
TEST(ArtDirection, EveryAnimalHasItsOwnSilhouette) {
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    rt::Assets::clear();
    const auto& skins = tp::testing::ClipCatalogue::animalSkins();
    std::vector<std::vector<bool>> shapes;
    for (auto skin : skins) shapes.push_back(silhouetteOf(skin));
    for (std::size_t a = 0; a < skins.size(); ++a) {
        int area = 0;
        for (bool c : shapes[a]) area += c;
        EXPECT_GT(area, 2000) << skins[a] << " is barely drawn";
        for (std::size_t b = a + 1; b < skins.size(); ++b) {
            int both = 0, either = 0;
            for (std::size_t i = 0; i < shapes[a].size(); ++i) {
                both += shapes[a][i] && shapes[b][i];
                either += shapes[a][i] || shapes[b][i];
            }
            double alike = either ? static_cast<double>(both) / either : 1;
            EXPECT_LT(alike, 0.8) << skins[a] << " and " << skins[b] << " share one silhouette";
        }
    }
    rt::Assets::setDirectory("");
}

}  // namespace

// Left ear blue, right ear red, wherever a picture shows the two ears: the headphone check's
// tap targets, and the headphones on the sign-in screens' banner.
TEST(ArtDirection, TheLeftEarIsBlueAndTheRightEarRedEverywhere) {
    rt::Assets::setDirectory(std::string(TP_SOURCE_DIR) + "/assets");
    rt::Assets::clear();
    struct Ear {
        const char* clip;
        const char* where;
        int x, y;
        bool left;
    };
    const Ear ears[] = {
        {"screenHeadphones", "check, left cup", 300, 560, true},
        {"screenHeadphones", "check, right cup", 724, 560, false},
        {"PlatformScreenClip", "banner, left cup", 577, 712, true},
        {"PlatformScreenClip", "banner, right cup", 623, 712, false},
    };
    for (const Ear& e : ears) {
        SCOPED_TRACE(e.where);
        auto clip = rt::Assets::clip(e.clip);
        rt::BitmapData bd(1024, 768, true, 0);
        bd.draw(*clip, rt::Matrix());
        const std::uint32_t p = bd.getPixel(e.x, e.y);
        const int r = static_cast<int>(p >> 16) & 0xFF, b = static_cast<int>(p) & 0xFF;
        if (e.left) {
            EXPECT_GT(b, r + 60) << std::hex << p << ": blue";
        } else {
            EXPECT_GT(r, b + 60) << std::hex << p << ": red";
        }
    }
}
