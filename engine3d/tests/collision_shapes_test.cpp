// The shape a MeshNode collides as, for each collision mode: the sizes given with the mode, or the
// bounds of the node's own vertices.
#include <gtest/gtest.h>

#include <memory>

#include "engine3d/collision/object_collision.h"

namespace engine3d::collision {
namespace {

// A node whose vertices span x 1..5, y -1..1, z 0..0 (flat), one triangle.
MeshNode flatNode() {
    auto g = std::make_shared<Geometry>();
    g->vertices = {{1, -1, 0}, {5, -1, 0}, {3, 1, 0}};
    g->indices = {0, 1, 2};
    MeshNode node;
    node.geometry = g;
    return node;
}

TEST(CollisionShapes, EachModeMakesItsShape) {
    const MeshNode node = flatNode();
    const Vec3 size{2, 3, 4};
    struct Case {
        int mode;
        bool made;
        ShapeKind kind;
        double size[3];
        double offset[3];
    } const cases[] = {
        {0, false, ShapeKind::Box, {}, {}},
        {1, true, ShapeKind::Box, {2, 3, 4}, {}},
        {2, true, ShapeKind::Sphere, {2, 0, 0}, {}},
        {3, true, ShapeKind::Box, {2, 2, 2}, {}},
        {4, true, ShapeKind::Cylinder, {2, 3, 0}, {}},
        {5, true, ShapeKind::Cone, {2, 3, 0}, {}},
        {6, true, ShapeKind::Box, {2, 3, 1}, {}},
        // Bounding sphere about the bounds' centre (3, 0, 0): the farthest corner is (1, -1, 0).
        {51, true, ShapeKind::Sphere, {2.2360679774997898, 0, 0}, {3, 0, 0}},
        // Bounding box; the flat z extent becomes a ten-thousandth of the largest.
        {52, true, ShapeKind::Box, {4, 2, 4e-4}, {3, 0, 0}},
        {99, true, ShapeKind::Triangles, {}, {}},
        {7, false, ShapeKind::Box, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        ShapeSpec spec;
        ASSERT_EQ(shapeFor(node, c.mode, size, spec), c.made);
        if (!c.made)
            continue;
        EXPECT_EQ(spec.kind, c.kind);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(spec.size[k], c.size[k], 1e-9);
            EXPECT_NEAR(spec.offset[k], c.offset[k], 1e-9);
        }
    }
    ShapeSpec triangles;
    shapeFor(node, 99, size, triangles);
    EXPECT_EQ(triangles.vertices, (std::vector<double>{1, -1, 0, 5, -1, 0, 3, 1, 0}));
    EXPECT_EQ(triangles.indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(CollisionShapes, NodesWithoutVerticesHaveNoBoundingShape) {
    MeshNode empty;
    empty.geometry = std::make_shared<Geometry>();
    ShapeSpec spec;
    for (const int mode : {51, 52})
        EXPECT_FALSE(shapeFor(empty, mode, {}, spec)) << mode;
    // A single point: a bounding sphere of radius 1.
    empty.geometry->vertices = {{2, 2, 2}};
    ASSERT_TRUE(shapeFor(empty, 51, {}, spec));
    EXPECT_EQ(spec.size[0], 1.0);
}

} // namespace
} // namespace engine3d::collision
