// The built-in shapes: triangle counts and extents, every face wound clockwise seen from outside
// (the side the device draws), normals pointing out, texture coordinates in range; mirrored sizes
// keep the outside out; damaged face lists convert without reading outside the mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine3d/mesh_record.h"
#include "engine3d/primitives.h"
#include "engine3d/smoothing.h"

namespace engine3d {
namespace {

// One built-in shape with its expected triangle count and the corners of its bounding box.
struct Shape {
    const char *name;
    std::function<MeshRecord()> make;
    size_t triangles;
    Vec3 min, max;
};

// The cube, cone and plain corners sit 0.001 off centre (for example -0.499 to 0.501), while box
// 2, 4, 6 spans half its sizes (±1, ±2, ±3) about the origin.
const Shape kShapes[] = {
    {"box", [] { return makeBoxMesh(2, 4, 6); }, 12, {-1, -2, -3}, {1, 2, 3}},
    {"cube", &makeCubeMesh, 12, {-0.499f, -0.499f, -0.499f}, {0.501f, 0.501f, 0.501f}},
    {"sphere", &makeSphereMesh, 224, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {"cylinder", &makeCylinderMesh, 96, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {"cone", &makeConeMesh, 48, {-0.5f, -0.499f, -0.5f}, {0.5f, 0.501f, 0.5f}},
    {"plain", &makePlainMesh, 2, {-0.499f, -0.499f, 0.001f}, {0.501f, 0.501f, 0.001f}},
};

// Box around every vertex, including any that no index refers to.
BoundingBox boundsOf(const Geometry &g) {
    BoundingBox box;
    for (const Vertex &v : g.vertices)
        box.add({v.x, v.y, v.z});
    return box;
}

Vec3 position(const Vertex &v) {
    return {v.x, v.y, v.z};
}

// In this left-handed world a triangle that is clockwise seen from outside has its face normal
// (b - a) x (c - a) pointing out.
void expectOutsideFacing(const Geometry &g, const Vec3 &centre, const std::string &name) {
    // k + 2 < size skips a trailing group of fewer than three indices instead of reading past the
    // list.
    for (size_t k = 0; k + 2 < g.indices.size(); k += 3) {
        const Vertex &a = g.vertices[g.indices[k]], &b = g.vertices[g.indices[k + 1]],
                     &c = g.vertices[g.indices[k + 2]];
        const Vec3 faceNormal = cross(position(b) - position(a), position(c) - position(a));
        // A zero-area triangle has no direction to test, so it is skipped.
        if (length(faceNormal) < 1e-6f)
            continue;
        // Outward runs from the shape's centre to the triangle's centroid, which points away from
        // the inside only for shapes that are convex about that centre.
        const Vec3 outward = (position(a) + position(b) + position(c)) * (1.0f / 3.0f) - centre;
        EXPECT_GT(dot(faceNormal, outward), 0.0f) << name << " triangle " << k / 3 << " is wound inside out";
        // Only the first vertex's normal of each triangle is checked.
        const Vec3 vertexNormal{a.nx, a.ny, a.nz};
        EXPECT_GT(dot(vertexNormal, outward), 0.0f) << name << " normal of triangle " << k / 3 << " points in";
    }
}

TEST(Primitives, ShapesHaveTheirTriangleCountsExtentsAndOutsideFaces) {
    for (const Shape &shape : kShapes) {
        const auto g = geometryFromMesh(shape.make());
        EXPECT_EQ(g->indices.size(), shape.triangles * 3) << shape.name;
        const BoundingBox box = boundsOf(*g);
        // The min and max corners are checked against their expected values the same way.
        for (const auto &[got, want] : {std::pair{box.min, shape.min}, std::pair{box.max, shape.max}}) {
            EXPECT_NEAR(got.x, want.x, 1e-5f) << shape.name;
            EXPECT_NEAR(got.y, want.y, 1e-5f) << shape.name;
            EXPECT_NEAR(got.z, want.z, 1e-5f) << shape.name;
        }
        for (const Vertex &v : g->vertices) {
            EXPECT_GE(v.u, 0.0f) << shape.name;
            EXPECT_LE(v.u, 1.0f) << shape.name;
            EXPECT_GE(v.v, 0.0f) << shape.name;
            EXPECT_LE(v.v, 1.0f) << shape.name;
            // Every normal must be unit length within 1e-4.
            EXPECT_NEAR(length({v.nx, v.ny, v.nz}), 1.0f, 1e-4f) << shape.name;
        }
        if (std::string(shape.name) != "plain") // flat: its one side faces -z
            expectOutsideFacing(*g, (box.min + box.max) * 0.5f, shape.name);
    }
}

// The box has 4 vertices per face (6 × 4 = 24) and 2 triangles per face (6 × 2 = 12).
TEST(Primitives, TheConeKeepsItsStoredPositionsAndTheBoxMapsEveryFaceOnce) {
    EXPECT_EQ(makeConeMesh().vertices.size(), 28u);
    const MeshRecord box = makeBoxMesh(1, 1, 1);
    EXPECT_EQ(box.vertices.size(), 24u);
    EXPECT_EQ(box.faceCount, 12);
}

TEST(Primitives, ThePlainFacesTheCameraAndTheTriangleKeepsItsCorners) {
    const auto plain = geometryFromMesh(makePlainMesh());
    const Vertex &a = plain->vertices[plain->indices[0]], &b = plain->vertices[plain->indices[1]],
                 &c = plain->vertices[plain->indices[2]];
    // A negative z on the face normal means the first triangle is clockwise seen from -z.
    EXPECT_LT(cross(position(b) - position(a), position(c) - position(a)).z, 0.0f)
        << "clockwise seen from -z, where the camera starts";
    const auto triangle = geometryFromMesh(makeTriangleMesh({0, 0, 0}, {0, 10, 0}, {10, 10, 0}));
    ASSERT_EQ(triangle->vertices.size(), 3u);
    const float uv[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 3; ++k) {
        // The triangle's normal is -z, and its corners take the texture coordinates (0,0), (0,1)
        // and (1,1) in the order given.
        EXPECT_EQ(triangle->vertices[size_t(k)].nz, -1.0f);
        EXPECT_EQ(triangle->vertices[size_t(k)].u, uv[k][0]);
        EXPECT_EQ(triangle->vertices[size_t(k)].v, uv[k][1]);
    }
    EXPECT_EQ(triangle->vertices[1].y, 10.0f);
}

TEST(Primitives, MirroredSizesKeepTheOutsideOut) {
    // One, three and two axes negated in turn; each mirror reverses winding, which the mesh code
    // must undo.
    const float sizes[][3] = {{-2, 3, 4}, {-1, -1, -1}, {2, -2, 2}};
    for (const auto &size : sizes) {
        MeshRecord mesh = makeBoxMesh(1, 1, 1);
        scaleMesh(mesh, size[0], size[1], size[2]);
        // Box 1, 1, 1 spans ±0.5 about the origin, and the mirrored copy does too, so the origin
        // serves as the centre.
        expectOutsideFacing(*geometryFromMesh(mesh), {}, "mirrored box");
    }
}

// Three bad faces follow the sound triangle: a missing vertex, a missing normal and a face
// truncated at the end of the list; only the triangle's 3 indices survive.
TEST(Primitives, DamagedFaceListsConvertWhatIsSound) {
    MeshRecord mesh = makeTriangleMesh({0, 0, 0}, {0, 1, 0}, {1, 1, 0});
    mesh.addFace({0, 0, 1, 1, 7, 0});                  // a vertex that does not exist
    mesh.addFace({0, 0, 1, 1, 2, -5});                 // a normal that does not exist
    mesh.faces.insert(mesh.faces.end(), {4, 0, 0, 1}); // a face cut short at the end of the list
    const auto g = geometryFromMesh(mesh);
    EXPECT_EQ(g->indices.size(), 3u) << "only the sound first triangle";
    MeshRecord hostile;
    // Face lists holding only a negative or a very large leading value must yield no triangles at
    // all.
    hostile.faces = {-3, 0, 0};
    EXPECT_TRUE(geometryFromMesh(hostile)->indices.empty());
    hostile.faces = {1 << 30};
    EXPECT_TRUE(geometryFromMesh(hostile)->indices.empty());
}

TEST(Primitives, SmoothingAveragesNormalsAcrossEdgesUpToTheAngle) {
    // With the angle at pi every shared edge is smoothed, so each box corner averages three face
    // normals and gets components of ±1/√3 ≈ 0.57735; the index count stays at 36.
    Geometry cube = *geometryFromMesh(makeBoxMesh(2, 2, 2));
    smoothNormals(cube, 3.14159265f);
    EXPECT_EQ(cube.indices.size(), 36u);
    for (const Vertex &v : cube.vertices) {
        EXPECT_NEAR(std::fabs(v.nx), 0.57735f, 1e-4f) << "a corner of three faces points out along the diagonal";
        EXPECT_NEAR(std::fabs(v.ny), 0.57735f, 1e-4f);
        EXPECT_NEAR(std::fabs(v.nz), 0.57735f, 1e-4f);
    }
    Geometry sphere = *geometryFromMesh(makeSphereMesh());
    // An angle of 0 smooths nothing, so the first two vertices of each triangle keep the face's
    // single normal.
    smoothNormals(sphere, 0);
    for (size_t k = 0; k + 2 < sphere.indices.size(); k += 3) {
        const Vertex &a = sphere.vertices[sphere.indices[k]], &b = sphere.vertices[sphere.indices[k + 1]];
        EXPECT_EQ(a.nx, b.nx) << "flat shading: one normal per face";
        EXPECT_EQ(a.ny, b.ny);
    }
    EXPECT_EQ(sphere.indices.size(), 224u * 3);
}

TEST(Primitives, AMeshMadeFromGeometryKeepsEveryTriangle) {
    const auto sphere = geometryFromMesh(makeSphereMesh());
    MeshRecord mesh;
    // Appending the same geometry twice must give 2 × 224 = 448 faces, stored as 7 values each,
    // with one normal per vertex.
    appendGeometry(mesh, *sphere);
    appendGeometry(mesh, *sphere);
    EXPECT_EQ(mesh.faceCount, 448);
    EXPECT_EQ(mesh.faces.size(), size_t(448 * 7));
    EXPECT_EQ(mesh.normals.size(), mesh.vertices.size());
    const auto back = geometryFromMesh(mesh);
    EXPECT_EQ(back->indices.size(), sphere->indices.size() * 2);
}

} // namespace
} // namespace engine3d
