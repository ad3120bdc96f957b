// The StaticWorld's box and line tests: a box pushed back out of static boxes and scenery
// geometry against positions worked out by hand (along a wall and into a corner), lines of sight
// through boxes and triangles, and the answers of an empty world and of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine3d/collision/static_world.h"

namespace engine3d::collision {
namespace {

Aabb cube(double x, double y, double z) {
    return {{x - 1, y - 1, z - 1}, {x + 1, y + 1, z + 1}};
}

void expectNear(const DVec3 &got, const DVec3 &want, double tolerance = 1e-5) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A collidable quad of two triangles with the given corners (world space).
void addQuad(StaticWorld &w, const DVec3 (&c)[4], int mode = 1) {
    std::vector<Vertex> v;
    for (const DVec3 &p : c)
        v.push_back({float(p.x), float(p.y), float(p.z), 0, 0, 0, 0, 0});
    bool newGroup = false;
    ASSERT_TRUE(w.addPiece(0, v, {0, 1, 2, 0, 2, 3}, PieceFlags::ofMode(mode), 0, newGroup));
}

// Two walls meeting in a corner: x = 10 (facing -x) and z = 10 (facing -z), 20 high.
void cornerOfQuads(StaticWorld &w) {
    addQuad(w, {{10, -10, -20}, {10, 10, -20}, {10, 10, 10}, {10, -10, 10}});
    addQuad(w, {{-20, -10, 10}, {-20, 10, 10}, {10, 10, 10}, {10, -10, 10}});
}
void cornerOfBoxes(StaticWorld &w) {
    w.addBox({10, -10, -20}, {11, 10, 11});
    w.addBox({-20, -10, 10}, {11, 10, 11});
}

TEST(StaticWorld, BoxSlidesAlongAWallAndStopsInTheCorner) {
    // The box (2 x 2 x 2) moves by (0.5, 0, 0.5) a step from (7, 0, 0); its centre can come no
    // nearer than 9 to either wall. It touches the x wall after step 4, slides along it in z from
    // step 5, and stops in the corner at step 19.
    struct Step {
        int step;
        DVec3 at;
        int hit;
        DVec3 correction;
    } const checks[] = {
        {1, {7.5, 0, 0.5}, 0, {}},           {4, {9, 0, 2}, 0, {}}, // touching the wall is no collision
        {5, {9, 0, 2.5}, 1, {-0.5, 0, 0}},   {6, {9, 0, 3}, 1, {-0.5, 0, 0}},
        {18, {9, 0, 9}, 1, {-0.5, 0, 0}},    {19, {9, 0, 9}, 1, {-0.5, 0, -0.5}},
        {20, {9, 0, 9}, 1, {-0.5, 0, -0.5}},
    };
    for (void (*build)(StaticWorld &) : {&cornerOfQuads, &cornerOfBoxes}) {
        StaticWorld w;
        build(w);
        DVec3 at{7, 0, 0};
        const Step *check = checks;
        for (int step = 1; step <= 20; ++step) {
            SCOPED_TRACE(step);
            const DVec3 next = at + DVec3{0.5, 0, 0.5};
            DVec3 correction;
            const int hit = w.boxHit(cube(at.x, at.y, at.z), cube(next.x, next.y, next.z), correction);
            at = next + correction;
            if (check->step != step)
                continue;
            EXPECT_EQ(hit, check->hit);
            expectNear(correction, check->correction);
            expectNear(at, check->at);
            ++check;
        }
    }
}

TEST(StaticWorld, OnlyCollidablePiecesAndBoxesStopTheBox) {
    struct Case {
        int mode;
        bool stops;
    } const cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        StaticWorld w;
        addQuad(w, {{10, -10, -20}, {10, 10, -20}, {10, 10, 10}, {10, -10, 10}}, c.mode);
        DVec3 correction;
        EXPECT_EQ(w.boxHit(cube(8, 0, 0), cube(9.5, 0, 0), correction), c.stops ? 1 : 0);
        DVec3 hit;
        EXPECT_EQ(w.lineOfSight({0, 0, 0}, {20, 0, 0}, 0, hit), c.stops ? 1 : 0);
        // Mode 3 and 2 pieces are collision only and drawn only; mode 4 sets the third flag.
        const StaticPiece &p = w.groups[0].pieces[0];
        EXPECT_EQ(p.hidden, c.mode == 3 || c.mode == 4);
        EXPECT_EQ(p.flagThree, c.mode == 4);
    }
}

TEST(StaticWorld, LinesOfSight) {
    StaticWorld boxes;
    boxes.addBox({4, -1, -1}, {6, 1, 1});
    StaticWorld quads;
    addQuad(quads, {{5, -1, -1}, {5, 1, -1}, {5, 1, 1}, {5, -1, 1}});
    struct Case {
        const char *name;
        StaticWorld &world;
        DVec3 from, to;
        double width;
        int hit;
        DVec3 point;
    } const cases[] = {
        {"through a box", boxes, {0, 0, 0}, {10, 0, 0}, 0, 1, {4, 0, 0}},
        {"back through a box", boxes, {10, 0, 0}, {0, 0, 0}, 0, 1, {6, 0, 0}},
        {"thickened: stops a radius short", boxes, {0, 0, 0}, {10, 0, 0}, 2, 1, {3, 0, 0}},
        {"passing above", boxes, {0, 2, 0}, {10, 2, 0}, 0, 0, {10, 2, 0}},
        {"passing above, thick enough to touch", boxes, {0, 1.5, 0}, {10, 1.5, 0}, 2, 1, {4 - std::sqrt(0.75), 1.5, 0}},
        {"stopping short", boxes, {0, 0, 0}, {3, 0, 0}, 0, 0, {3, 0, 0}},
        {"through a quad", quads, {0, 0.5, 0}, {10, 0.5, 0}, 0, 1, {5, 0.5, 0}},
        {"through a quad from behind", quads, {10, 0, 0.5}, {0, 0, 0.5}, 0, 1, {5, 0, 0.5}},
        {"beside a quad", quads, {0, 0, 2}, {10, 0, 2}, 0, 0, {10, 0, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DVec3 point;
        EXPECT_EQ(c.world.lineOfSight(c.from, c.to, c.width, point), c.hit);
        // A thick line is swept as a ball, which stops up to a thousandth short of the contact.
        expectNear(point, c.point, c.width > 0 ? 1e-3 : 1e-5);
        if (c.width > 0)
            EXPECT_LE(point.x, c.point.x);
    }
}

TEST(StaticWorld, EmptyWorldAndBadInputAnswerZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    StaticWorld empty;
    DVec3 correction{1, 1, 1}, point;
    EXPECT_EQ(empty.boxHit(cube(0, 0, 0), cube(1, 0, 0), correction), 0);
    EXPECT_EQ(correction, DVec3{});
    EXPECT_EQ(empty.lineOfSight({0, 0, 0}, {5, 0, 0}, 1, point), 0);
    EXPECT_EQ(point, (DVec3{5, 0, 0}));

    StaticWorld w;
    w.addBox({-1, -1, -1}, {1, 1, 1});
    correction = {1, 1, 1};
    EXPECT_EQ(w.boxHit(cube(0, 0, 0), {{nan, 0, 0}, {1, 1, 1}}, correction), 0);
    EXPECT_EQ(correction, DVec3{});
    EXPECT_EQ(w.lineOfSight({nan, 0, 0}, {5, 0, 0}, 0, point), 0);
    EXPECT_TRUE(point.finite());
    EXPECT_EQ(w.lineOfSight({-5, 0, 0}, {5, 0, 0}, nan, point), 0);
    EXPECT_TRUE(point.finite());
    // A line of no length sees nothing.
    EXPECT_EQ(w.lineOfSight({0, 0, 0}, {0, 0, 0}, 0, point), 0);
}

TEST(StaticWorld, BoxesGivenInsideOutAndWithoutVolume) {
    StaticWorld w;
    w.addBox({6, 1, 1}, {4, -1, -1});   // corners swapped: the same box as (4, -1, -1)-(6, 1, 1)
    w.addBox({20, -1, -1}, {20, 1, 1}); // no volume: stops nothing
    DVec3 correction, point;
    EXPECT_EQ(w.boxHit(cube(2, 0, 0), cube(3.5, 0, 0), correction), 1);
    expectNear(correction, {-0.5, 0, 0});
    EXPECT_EQ(w.boxHit(cube(18, 0, 0), cube(20, 0, 0), correction), 0);
    EXPECT_EQ(w.lineOfSight({15, 0, 0}, {25, 0, 0}, 0, point), 0);
}

TEST(StaticWorld, DegeneratePiecesStopNothingAndBadPiecesAreRefused) {
    StaticWorld w;
    // All on a line: kept for drawing, but it has no surface to collide with.
    addQuad(w, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    DVec3 correction, point;
    EXPECT_EQ(w.boxHit(cube(0, 0, 0), cube(1, 1, 1), correction), 0);
    EXPECT_EQ(w.lineOfSight({-5, 0, 0}, {5, 3, 0}, 1, point), 0);
    bool newGroup = false;
    std::vector<Vertex> three(3);
    EXPECT_FALSE(w.addPiece(0, three, {0, 1, 5}, PieceFlags::ofMode(1), 0, newGroup)); // index past the vertices
    EXPECT_FALSE(w.addPiece(0, three, {}, PieceFlags::ofMode(1), 0, newGroup));
    EXPECT_FALSE(w.addPiece(0, std::vector<Vertex>(70000), {0, 1, 2}, PieceFlags::ofMode(1), 0, newGroup));
    EXPECT_EQ(w.groups[0].pieces.size(), 1u);
}

TEST(StaticWorld, PiecesMeasureTheirCentreRadiusAndOwnersGoAgain) {
    StaticWorld w;
    bool newGroup = false;
    const std::vector<Vertex> big{{-10, 0, 0}, {10, 0, 0}, {0, 0, 10}, {0, 0, -10}};
    ASSERT_TRUE(w.addPiece(7, big, {0, 1, 2, 0, 3, 1}, {}, 0, newGroup));
    EXPECT_TRUE(newGroup);
    const std::vector<Vertex> small{{1, 0, 1}, {3, 0, 1}, {2, 0, 3}};
    ASSERT_TRUE(w.addPiece(7, small, {0, 1, 2}, {}, 42, newGroup));
    EXPECT_FALSE(newGroup);
    ASSERT_TRUE(w.addPiece(9, small, {0, 1, 2}, {}, 42, newGroup));
    EXPECT_TRUE(newGroup);
    const StaticPiece &p = w.groups[0].pieces[0];
    EXPECT_FLOAT_EQ(p.centre[0], 0);
    EXPECT_FLOAT_EQ(p.radius, 12.5f); // 10 x 1.25
    EXPECT_EQ(p.corners[0], -10);     // lowest corner first
    EXPECT_EQ(p.corners[21], 10);     // highest corner last
    EXPECT_EQ(w.groups[0].pieces[1].enclosing, 0);
    // Removing the owner's pieces leaves the world as it was, and names the group it emptied.
    const std::vector<int32_t> released = w.removeOwnedBy(42);
    EXPECT_EQ(released, std::vector<int32_t>{9});
    ASSERT_EQ(w.groups.size(), 1u);
    EXPECT_EQ(w.groups[0].pieces.size(), 1u);
    EXPECT_EQ(w.clear(), std::vector<int32_t>{7});
    EXPECT_TRUE(w.empty());
}

} // namespace
} // namespace engine3d::collision
