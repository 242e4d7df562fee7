/*
 * Feeds path data and transform lists through the SVG parser and compares the pen's end point, the
 * command count or a mapped point with values worked out by hand. Where an ok flag is passed, it
 * starts as the opposite of what is expected, so a parser that leaves it unset fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runtime/assets/SvgPath.h"

using namespace rt;

namespace {

// Walks back past closes, which carry no point of their own. A cubic keeps its end in p[2], after
// two control points; the others keep it in p[0].
Point endOf(const SvgPath& p) {
    for (auto it = p.cmds.rbegin(); it != p.cmds.rend(); ++it) {
        if (it->op == SvgPath::Op::Cubic) return it->p[2];
        if (it->op != SvgPath::Op::Close) return it->p[0];
    }
    return {};
}

}  // namespace

TEST(SvgPathData, CommandsAndNumberForms) {
    struct Case {
        const char* d;
        double endX, endY;
        std::size_t cmds;
    } cases[] = {
        {"M10 10 L20 20", 20, 20, 2},
        {"m10 10 20 0 0 20", 30, 30, 3},   // pairs after a move are lines, relative
        {"M0,0L10-5.5.5.5", 0.5, 0.5, 3},  // "-5.5.5.5" is -5.5, .5, .5
        {"M0 0 H 10 v 5 h-3 V0", 7, 0, 5},
        {"M0 0 C 0 10 10 10 10 0 S 20 -10 20 0", 20, 0, 3},
        {"M0 0 Q 5 10 10 0 T 20 0", 20, 0, 3},
        {"M1e1 0 l1E-1 0", 10.1, 0, 2},
        {"M0 0 a5 5 0 1010 0", 10, 0, 3},      // flags pressed against the numbers
        {"M0 0 h10 v10 z m 5 5 h1", 6, 5, 6},  // after z the pen is back at the start
    };
    for (auto& c : cases) {
        bool ok = false;
        SvgPath p = SvgPath::parse(c.d, &ok);
        EXPECT_TRUE(ok) << c.d;
        Point e = endOf(p);
        EXPECT_NEAR(e.x, c.endX, 1e-9) << c.d;
        EXPECT_NEAR(e.y, c.endY, 1e-9) << c.d;
        // Arcs count as the curves they are split into: the half circle gives a move and two
        // cubics, so 3.
        EXPECT_EQ(p.cmds.size(), c.cmds) << c.d;
    }
}

TEST(SvgPathData, ArcsFollowTheEllipse) {
    // A half circle of radius 10 from (0,0) to (20,0), sweeping through y = -10 or +10.
    for (auto [sweep, midY] : {std::pair{1, -10.0}, {0, 10.0}}) {
        std::string d = "M0 0 A10 10 0 0 " + std::to_string(sweep) + " 20 0";
        SvgPath p = SvgPath::parse(d);
        ASSERT_EQ(p.cmds.size(), 3u) << d;  // two quarter curves
        // cmds[0] is the move, so this is where the first quarter ends: (10, -10) or (10, 10).
        Point mid = p.cmds[1].p[2];
        EXPECT_NEAR(mid.x, 10, 1e-9) << d;
        EXPECT_NEAR(mid.y, midY, 1e-9) << d;
    }
    // Radii too small are scaled up until the arc reaches; zero radii make a line.
    SvgPath grown = SvgPath::parse("M0 0 A1 1 0 0 1 20 0");
    // The chord is 20 long, so the radius grows from 1 to 10.
    EXPECT_NEAR(std::abs(grown.cmds[1].p[2].y), 10, 1e-9);
    EXPECT_EQ(SvgPath::parse("M0 0 A0 5 0 0 1 20 0").cmds[1].op, SvgPath::Op::Line);
}

TEST(SvgPathData, BadDataKeepsWhatCameBefore) {
    // An unknown letter, a line short of one coordinate, and an arc flag of 2.
    for (const char* d : {"M0 0 L10 10 X 5 5", "M0 0 L10 10 L5", "M0 0 L10 10 A1 1 0 2 1 3 3"}) {
        bool ok = true;
        SvgPath p = SvgPath::parse(d, &ok);
        EXPECT_FALSE(ok) << d;
        EXPECT_LE(p.cmds.size(), 2u) << d;
    }
}

TEST(SvgTransform, ListsApplyRightToLeft) {
    struct Case {
        const char* text;
        Point in, out;
    } cases[] = {
        {"translate(10)", {1, 1}, {11, 1}},
        {"translate(10, 5) scale(2)", {1, 1}, {12, 7}},
        {"scale(2) translate(10 5)", {1, 1}, {22, 12}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 10)", {10, 0}, {20, 10}},
        {"matrix(1 0 0 1 3 4)", {0, 0}, {3, 4}},
        {"skewX(45)", {0, 1}, {1, 1}},
    };
    for (auto& c : cases) {
        bool ok = false;
        // translate(10, 5) scale(2) takes (1, 1) to (2, 2), then to (12, 7).
        Point p = parseSvgTransform(c.text, &ok).transformPoint(c.in);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.text;
        EXPECT_NEAR(p.y, c.out.y, 1e-9) << c.text;
    }
    bool ok = true;
    EXPECT_TRUE(parseSvgTransform("wobble(3)", &ok).isIdentity());
    EXPECT_FALSE(ok);
}
