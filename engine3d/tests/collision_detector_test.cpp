// The collision detector over every pair of shape kinds: overlapping, touching, separated and
// grazing placements, shapes that cannot be built, and transforms that scale and turn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "engine3d/collision/detector.h"

namespace engine3d::collision {
namespace {

// Fills in the kind and the three size slots and leaves every other ShapeSpec field at its
// default; y and z default to 0.
ShapeSpec shape(ShapeKind kind, double x, double y = 0, double z = 0) {
    ShapeSpec s;
    s.kind = kind;
    s.size[0] = x, s.size[1] = y, s.size[2] = z;
    return s;
}

// A 2 x 2 square in the plane y = 0 (two triangles).
ShapeSpec floorSquare() {
    ShapeSpec s;
    s.kind = ShapeKind::Triangles;
    // Corners are listed three floats at a time, and the two triangles share the diagonal from
    // corner 0 to corner 2.
    s.vertices = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1};
    s.indices = {0, 1, 2, 0, 2, 3};
    return s;
}

// The same square standing in the plane z = 0.
ShapeSpec wallSquare() {
    ShapeSpec s;
    s.kind = ShapeKind::Triangles;
    s.vertices = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    s.indices = {0, 1, 2, 0, 2, 3};
    return s;
}

// Registers a at identity under id 1 and b under id 2, moved by at after turnB, in a fresh
// Detector. It returns whether test found exactly one pair. As the transform cases show, turnB
// acts on b about its own centre, and at is not scaled by it. Handles above 0 mean both shapes
// were accepted, and the callback must see only the pair 1, 2, in either order, once for each
// counted pair.
bool collide(const ShapeSpec &a, const ShapeSpec &b, const Vec3 &at, const Matrix &turnB = Matrix{}) {
    Detector d;
    const Detector::Handle first = d.add(1, a, Matrix{});
    const Detector::Handle second = d.add(2, b, turnB * Matrix::translation(at.x, at.y, at.z));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    int calls = 0;
    const int pairs = d.test([&](int64_t x, int64_t y) {
        ++calls;
        EXPECT_EQ(std::min(x, y), 1);
        EXPECT_EQ(std::max(x, y), 2);
    });
    EXPECT_EQ(pairs, calls);
    return pairs == 1;
}

// The cases rest on worked distances. Spheres at (1.2, 1.6, 0) are 2 apart, the sum of the radii,
// and 0.01 more in x makes about 2.006. A ball at (1.59, 0.8, 0) is 0.994 from the floor's edge at
// x = 1, and at 1.61 it is 1.006. The cylinder at (1.72, 0, 1.72) has bounds overlapping the box,
// but its axis stands about 1.018 from the box edge.
TEST(CollisionDetector, EveryShapePairTouchesOverlapsSeparatesAndGrazes) {
    const ShapeSpec box = shape(ShapeKind::Box, 2, 2, 2), ball = shape(ShapeKind::Sphere, 1),
                    can = shape(ShapeKind::Cylinder, 1, 2), cone = shape(ShapeKind::Cone, 1, 2);
    const ShapeSpec floor = floorSquare(), wall = wallSquare();
    // With c = 1/sqrt(3), a ball centred at (1 + c, 1 + c, 1 + c) lies exactly 1 from the corner
    // (1, 1, 1). Moving 0.01 per axis changes that distance by about 0.017, in or out.
    const double corner = 1 / std::sqrt(3.0); // a unit ball touching a box's corner sits this far out per axis
    struct Case {
        const char *name;
        const ShapeSpec &a, &b;
        Vec3 at;
        bool hit;
    } const cases[] = {
        {"box/box overlapping", box, box, {1.5f, 0, 0}, true},
        {"box/box touching at a face", box, box, {2, 0, 0}, true},
        {"box/box separated", box, box, {2.01f, 0, 0}, false},
        {"box/box grazing at a corner", box, box, {1.99f, 1.99f, 1.99f}, true},
        {"box/box passing a corner", box, box, {2.01f, 1.99f, 1.99f}, false},
        {"sphere/sphere overlapping", ball, ball, {1.9f, 0, 0}, true},
        {"sphere/sphere touching", ball, ball, {1.2f, 1.6f, 0}, true},
        {"sphere/sphere separated", ball, ball, {1.21f, 1.6f, 0}, false},
        {"box/sphere overlapping a face", box, ball, {0, 1.5f, 0}, true},
        {"box/sphere touching a face", box, ball, {0, 0, -2}, true},
        {"box/sphere separated", box, ball, {0, 0, -2.01f}, false},
        {"box/sphere grazing a corner",
         box,
         ball,
         {float(1 + corner - 0.01), float(1 + corner - 0.01), float(1 + corner - 0.01)},
         true},
        {"box/sphere beside a corner",
         box,
         ball,
         {float(1 + corner + 0.01), float(1 + corner + 0.01), float(1 + corner + 0.01)},
         false},
        {"sphere/cylinder overlapping the side", ball, can, {1.9f, 0, 0}, true},
        {"sphere/cylinder touching the top", ball, can, {0, -2, 0}, true},
        {"sphere/cylinder separated from the top", ball, can, {0, -2.01f, 0}, false},
        {"box/cylinder on its side", box, can, {1.99f, 0, 0}, true},
        {"box/cylinder beside a box edge", box, can, {1.72f, 0, 1.72f}, false},
        {"box/cone under the base", box, cone, {0, 1.99f, 0}, true},
        {"box/cone clear of the base", box, cone, {0, 2.01f, 0}, false},
        {"box/cone reaching the tip", box, cone, {0, -1.99f, 0}, true},
        {"box/cone clear of the tip", box, cone, {0, -2.01f, 0}, false},
        {"cylinder/cone side by side", can, cone, {1.99f, 0, 0}, true},
        {"cylinder/cone apart", can, cone, {2.01f, 0, 0}, false},
        {"triangles/sphere resting", floor, ball, {0, 0.99f, 0}, true},
        {"triangles/sphere above", floor, ball, {0, 1.01f, 0}, false},
        {"triangles/sphere grazing an edge", floor, ball, {1.59f, 0.8f, 0}, true},
        {"triangles/sphere beside an edge", floor, ball, {1.61f, 0.8f, 0}, false},
        {"triangles/box sunk in", floor, box, {0.5f, 0.5f, 0}, true},
        {"triangles/box above", floor, box, {0.5f, 1.01f, 0}, false},
        {"triangles/triangles crossing", floor, wall, {0, 0.5f, 0}, true},
        {"triangles/triangles apart", floor, wall, {0, 1.01f, 0}, false},
        {"triangles/triangles side by side", floor, wall, {2.5f, 0, 0}, false},
    };
    // SCOPED_TRACE tags any failed expectation, including those inside collide, with the case
    // name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collide(c.a, c.b, c.at), c.hit);
    }
}

TEST(CollisionDetector, TransformsScaleAndTurnTheShapes) {
    const ShapeSpec box = shape(ShapeKind::Box, 2, 2, 2), ball = shape(ShapeKind::Sphere, 1);
    // Scaled 3 times along x, the box reaches 3 out.
    EXPECT_TRUE(collide(ball, box, {3.9f, 0, 0}, Matrix::scaling(3, 1, 1)));
    EXPECT_FALSE(collide(ball, box, {4.1f, 0, 0}, Matrix::scaling(3, 1, 1)));
    // A sphere grows with its largest scale.
    EXPECT_TRUE(collide(box, ball, {0, 0, 2.9f}, Matrix::scaling(1, 2, 1)));
    // Turned 45 degrees about y, the box's edge reaches sqrt(2) along x.
    const Matrix turned = Matrix::rotationY(float(M_PI / 4));
    // The ball touches at sqrt(2) + 1, about 2.414, which lies between 2.4 and 2.45.
    EXPECT_TRUE(collide(ball, box, {2.4f, 0, 0}, turned));
    EXPECT_FALSE(collide(ball, box, {2.45f, 0, 0}, turned));
    // An offset moves the shape within its node.
    ShapeSpec shifted = ball;
    shifted.offset[0] = 5;
    // At -4.5 the offset puts the ball's centre at 0.5, inside the box. Unmoved, it sits at 5,
    // beyond the combined reach of 2.
    EXPECT_TRUE(collide(box, shifted, {-4.5f, 0, 0}));
    EXPECT_FALSE(collide(box, shifted, {0, 0, 0}));
}

TEST(CollisionDetector, ShapesThatCannotBeBuiltAreNotRegistered) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ShapeSpec collinear;
    collinear.kind = ShapeKind::Triangles;
    collinear.vertices = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    collinear.indices = {0, 1, 2};
    ShapeSpec pointless = collinear;
    pointless.vertices = {3, 3, 3, 3, 3, 3, 3, 3, 3};
    ShapeSpec outOfRange = floorSquare();
    outOfRange.indices = {0, 1, 9};
    ShapeSpec notANumber = shape(ShapeKind::Box, 1, nan, 1);
    ShapeSpec lostOffset = shape(ShapeKind::Sphere, 1);
    lostOffset.offset[2] = std::numeric_limits<double>::infinity();
    // Each spec fails in a different way: three corners on a line, three equal corners, an index
    // past the four corners, a NaN size, an infinite offset, and a zero in a size of each kind.
    // Every add must return 0, which leaves the detector empty and test calling nothing.
    const ShapeSpec cases[] = {collinear,
                               pointless,
                               outOfRange,
                               notANumber,
                               lostOffset,
                               shape(ShapeKind::Box, 0, 1, 1),
                               shape(ShapeKind::Sphere, 0),
                               shape(ShapeKind::Cylinder, 1, 0),
                               shape(ShapeKind::Cone, 0, 1)};
    Detector d;
    for (const ShapeSpec &s : cases)
        EXPECT_EQ(d.add(1, s, Matrix{}), 0);
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(d.test([](int64_t, int64_t) { ADD_FAILURE(); }), 0);
}

TEST(CollisionDetector, NegativeSizesMakeTheSameShape) {
    // Signs are dropped: the box still reaches 1 and the ball has radius 1, so contact ends at 2
    // along z.
    EXPECT_TRUE(collide(shape(ShapeKind::Box, -2, 2, -2), shape(ShapeKind::Sphere, -1), {0, 0, 1.99f}));
    EXPECT_FALSE(collide(shape(ShapeKind::Box, -2, 2, -2), shape(ShapeKind::Sphere, -1), {0, 0, 2.01f}));
}

TEST(CollisionDetector, DegenerateTrianglesAmongGoodOnesAreLeftOut) {
    ShapeSpec mixed = floorSquare();
    // Appends two triangles that repeat a corner. The add must still succeed, as collide expects,
    // and the ball still rests on the good triangles.
    mixed.indices.insert(mixed.indices.end(), {0, 0, 1, 0, 1, 1});
    EXPECT_TRUE(collide(mixed, shape(ShapeKind::Sphere, 1), {0, 0.9f, 0}));
}

TEST(CollisionDetector, TransformsWithoutScaleOrNumbersTakeAnObjectOut) {
    Detector d;
    const ShapeSpec ball = shape(ShapeKind::Sphere, 1);
    d.add(1, ball, Matrix{});
    const Detector::Handle moving = d.add(2, ball, Matrix::translation(1, 0, 0));
    EXPECT_EQ(d.test([](int64_t, int64_t) {}), 1);
    // A zero scale and then a NaN translation take the ball out of testing without unregistering
    // it, since placing it at 0.5 brings the overlap back.
    d.place(moving, Matrix::scaling(0, 0, 0));
    EXPECT_EQ(d.test([](int64_t, int64_t) {}), 0);
    d.place(moving, Matrix::translation(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    EXPECT_EQ(d.test([](int64_t, int64_t) {}), 0);
    d.place(moving, Matrix::translation(0.5f, 0, 0));
    EXPECT_EQ(d.test([](int64_t, int64_t) {}), 1);
    // Only remove lowers the count, leaving the fixed ball.
    d.remove(moving);
    EXPECT_EQ(d.test([](int64_t, int64_t) {}), 0);
    EXPECT_EQ(d.size(), 1u);
}

TEST(CollisionDetector, ReportsEachPairOnceAmongMany) {
    Detector d;
    const ShapeSpec ball = shape(ShapeKind::Sphere, 1);
    // A row of balls 1.5 apart: each overlaps only its neighbours.
    for (int k = 0; k < 6; ++k)
        d.add(k, ball, Matrix::translation(1.5f * float(k), 0, 0));
    // The balls sit 1.5 apart, under the radius sum of 2, while next-but-one balls are 3 apart, so
    // six balls give five pairs. A failed insert would mean a pair was reported twice, in either
    // order.
    std::set<std::pair<int64_t, int64_t>> seen;
    const int pairs = d.test([&](int64_t a, int64_t b) {
        EXPECT_TRUE(seen.insert({std::min(a, b), std::max(a, b)}).second);
    });
    EXPECT_EQ(pairs, 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(seen.count({k, k + 1}));
}

} // namespace
} // namespace engine3d::collision
