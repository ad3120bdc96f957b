// The exact box and triangle tests of collision boxes and static scenery: touching, overlapping,
// separated and grazing boxes, oriented boxes, and the push that moves a box back out of a box or a
// triangle, against positions worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine3d/collision/geometry.h"

namespace engine3d::collision {
namespace {

Aabb cube(double x, double y, double z, double size = 2) {
    return {{x - size / 2, y - size / 2, z - size / 2}, {x + size / 2, y + size / 2, z + size / 2}};
}

void expectNear(const DVec3 &got, const DVec3 &want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.z, want.z, 1e-9);
}

TEST(CollisionBoxes, AxisAlignedBoxesOverlapOnlyStrictly) {
    struct Case {
        const char *name;
        DVec3 at;
        bool overlap;
        DVec3 separation; // moves the first box (at the origin) out of the second
    } const cases[] = {
        {"overlapping along x", {1.5, 0, 0}, true, {-0.5, 0, 0}},
        {"overlapping from below", {0, -1.75, 0}, true, {0, 0.25, 0}},
        {"deep, least along z", {0.25, 0.25, -0.5}, true, {0, 0, 1.5}},
        {"touching at a face", {2, 0, 0}, false, {}},
        {"touching at an edge", {2, 2, 0}, false, {}},
        {"touching at a corner", {2, -2, 2}, false, {}},
        {"separated", {2.001, 0, 0}, false, {}},
        {"grazing a corner", {1.999, 1.999, 1.999}, true, {-0.001, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overlapStrictly(cube(0, 0, 0), cube(c.at.x, c.at.y, c.at.z)), c.overlap);
        expectNear(separation(cube(0, 0, 0), cube(c.at.x, c.at.y, c.at.z)), c.separation);
    }
}

TEST(CollisionBoxes, CornersGivenTheWrongWayRoundMakeTheSameBox) {
    const Aabb box = Aabb::ordered({1, -2, 3}, {-1, 2, -3});
    EXPECT_EQ(box.min, (DVec3{-1, -2, -3}));
    EXPECT_EQ(box.max, (DVec3{1, 2, 3}));
}

OrientedBox turnedAboutY(double x, double degrees, double half = 0.5) {
    const double a = degrees * M_PI / 180;
    OrientedBox b;
    b.centre = {x, 0, 0};
    b.half = {half, half, half};
    b.axes[0] = {std::cos(a), 0, -std::sin(a)};
    b.axes[1] = {0, 1, 0};
    b.axes[2] = {std::sin(a), 0, std::cos(a)};
    return b;
}

TEST(CollisionBoxes, OrientedBoxes) {
    // Unit cubes; one turned 45 degrees reaches 0.7071 along x.
    struct Case {
        const char *name;
        double x, degrees;
        bool overlap;
    } const cases[] = {
        {"unturned, overlapping", 0.9, 0, true},          {"unturned, touching at a face", 1.0, 0, false},
        {"unturned, separated", 1.1, 0, false},           {"turned, corner inside", 1.2, 45, true},
        {"turned, corner just outside", 1.21, 45, false}, {"a quarter turn is the same cube", 0.99, 90, true},
        {"a quarter turn touching", 1.0, 90, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overlapStrictly(turnedAboutY(0, 0), turnedAboutY(c.x, c.degrees)), c.overlap);
        EXPECT_EQ(overlapStrictly(turnedAboutY(c.x, c.degrees), turnedAboutY(0, 0)), c.overlap);
    }
}

TEST(CollisionBoxes, OrientedBoxesThatAreNotNumbersNeverOverlap) {
    OrientedBox lost = turnedAboutY(0, 0);
    lost.centre.x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(overlapStrictly(lost, turnedAboutY(0, 0)));
    OrientedBox endless = turnedAboutY(0, 0);
    endless.half.y = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(overlapStrictly(turnedAboutY(0, 0), endless));
}

TEST(StaticPush, BoxComesBackOutThroughTheFaceItEntered) {
    const Aabb wall{{5, -10, -10}, {6, 10, 10}};
    struct Case {
        const char *name;
        Aabb before, after;
        bool hit;
        DVec3 push;
    } const cases[] = {
        {"moving +x into the wall", cube(3.5, 0, 0), cube(4.2, 0, 0), true, {-0.2, 0, 0}},
        {"moving -x into its far side", cube(7.5, 0, 0), cube(6.9, 0, 0), true, {0.1, 0, 0}},
        // Diagonally: only x was outside before, so the box slides on along y.
        {"diagonally, slides along the face", cube(3.9, 0, 0), cube(4.3, 0.5, 0), true, {-0.3, 0, 0}},
        {"stopping exactly at the face", cube(3.5, 0, 0), cube(4, 0, 0), false, {}},
        {"passing beside it", cube(3.5, 12, 0), cube(4.5, 12, 0), false, {}},
        // Already inside: the shortest way out (x is 1.3 back or 1.7 on, y 10.9).
        {"inside from the start", cube(5.3, 0, 0), cube(5.3, 0.1, 0), true, {-1.3, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DVec3 push;
        EXPECT_EQ(pushOutOfBox(c.after, c.before, wall, push), c.hit);
        expectNear(push, c.push);
    }
}

TEST(StaticPush, BoxComesBackOutOfATriangle) {
    // A wall triangle in the plane x = 5, wide enough for the box.
    const Triangle wall{{5, -10, -10}, {5, 10, -10}, {5, 0, 20}};
    // A floor triangle at y = 0.
    const Triangle floor{{-10, 0, -10}, {10, 0, -10}, {0, 0, 20}};
    struct Case {
        const char *name;
        const Triangle &triangle;
        Aabb before, after;
        bool hit;
        DVec3 push;
    } const cases[] = {
        {"into the wall from the -x side", wall, cube(3.5, 0, 0), cube(4.25, 0, 0), true, {-0.25, 0, 0}},
        {"into the wall from the +x side", wall, cube(6.5, 0, 0), cube(5.75, 1, 0), true, {0.25, 0, 0}},
        {"touching the wall", wall, cube(3.5, 0, 0), cube(4, 0, 0), false, {}},
        {"sinking into the floor", floor, cube(0, 1, 0), cube(0.3, 0.9, 0), true, {0, 0.1, 0}},
        {"resting on the floor", floor, cube(0, 1, 0), cube(0.3, 1, 0), false, {}},
        {"beyond the floor's edge", floor, cube(0, 1, 0), cube(15, 0.5, 0), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DVec3 push;
        EXPECT_EQ(pushOutOfTriangle(c.after, c.before, c.triangle, push), c.hit);
        expectNear(push, c.push);
    }
}

TEST(StaticPush, DegenerateTrianglesStopNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Triangle cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},    // a point
        {{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}},   // all on a line
        {{-5, 0, 0}, {5, 0, 0}, {-5, 0, 0}},  // two corners the same
        {{-5, 0, 0}, {5, nan, 0}, {0, 0, 5}}, // not a number
    };
    for (const Triangle &t : cases) {
        DVec3 push{1, 1, 1};
        EXPECT_FALSE(hasArea(t.a, t.b, t.c));
        EXPECT_FALSE(pushOutOfTriangle(cube(0, 0, 0), cube(0, 1, 0), t, push));
        EXPECT_EQ(push, DVec3{});
    }
}

} // namespace
} // namespace engine3d::collision
