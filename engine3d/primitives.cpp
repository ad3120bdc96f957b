#include "engine3d/primitives.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace engine3d {
namespace {

constexpr float kPi = 3.14159265358979f;
// The stored unit shapes sit 0.001 off centre, as the modelling tool that made them left them.
constexpr float kStoredOffset = 0.001f;

// One side of a box seen from outside: its outward normal and the direction that is up.
struct Side {
    Vec3 normal, up;
};

} // namespace

MeshRecord makeBoxMesh(float width, float height, float depth, const Vec3 &centre) {
    constexpr Side sides[] = {
        {{0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, -1}},
    };
    const Vec3 half{width / 2, height / 2, depth / 2};
    auto place = [&](const Vec3 &unit) {
        return Vec3{centre.x + unit.x * half.x, centre.y + unit.y * half.y, centre.z + unit.z * half.z};
    };
    MeshRecord mesh;
    for (const Side &side : sides) {
        // Looking at the side from outside along -normal, right = up x forward.
        const Vec3 right = cross(side.up, side.normal * -1.0f);
        const Vec3 corners[4] = {side.normal - right + side.up, side.normal + right + side.up,
                                 side.normal + right - side.up, side.normal - right - side.up};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        int32_t first = 0;
        for (int k = 0; k < 4; ++k) {
            const int32_t v = mesh.addVertex(place(corners[k]), side.normal, uv[k][0], uv[k][1]);
            if (k == 0)
                first = v;
        }
        mesh.addTriangle(first, first + 1, first + 2);
        mesh.addTriangle(first, first + 2, first + 3);
    }
    return mesh;
}

MeshRecord makeCubeMesh() {
    return makeBoxMesh(1, 1, 1, {kStoredOffset, kStoredOffset, kStoredOffset});
}

MeshRecord makeSphereMesh() {
    constexpr int kSegments = 16, kBands = 8;
    constexpr float kRadius = 0.5f;
    MeshRecord mesh;
    // Rows from the top pole down, columns from the front (-z) to the right round the back.
    for (int row = 0; row <= kBands; ++row) {
        const float theta = kPi * float(row) / kBands;
        for (int column = 0; column <= kSegments; ++column) {
            const float phi = 2 * kPi * float(column) / kSegments;
            const Vec3 n{std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
            mesh.addVertex(n * kRadius, n, float(column) / kSegments, float(row) / kBands);
        }
    }
    auto at = [](int row, int column) { return int32_t(row * (kSegments + 1) + column); };
    for (int row = 0; row < kBands; ++row) {
        for (int column = 0; column < kSegments; ++column) {
            const int32_t a = at(row, column), b = at(row, column + 1), c = at(row + 1, column + 1),
                          d = at(row + 1, column);
            if (row != 0)
                mesh.addTriangle(a, b, c);
            if (row != kBands - 1)
                mesh.addTriangle(a, c, d);
        }
    }
    return mesh;
}

MeshRecord makeCylinderMesh() {
    constexpr int kSegments = 16, kBands = 2;
    constexpr float kRadius = 0.5f;
    MeshRecord mesh;
    auto rim = [&](int column, float y) {
        const float phi = 2 * kPi * float(column) / kSegments;
        return Vec3{std::sin(phi) * kRadius, y, -std::cos(phi) * kRadius};
    };
    for (int row = 0; row <= kBands; ++row) {
        const float y = 0.5f - float(row) / kBands;
        for (int column = 0; column <= kSegments; ++column) {
            const Vec3 p = rim(column, y);
            mesh.addVertex(p, normalised({p.x, 0, p.z}), float(column) / kSegments, float(row) / kBands);
        }
    }
    for (int row = 0; row < kBands; ++row) {
        for (int column = 0; column < kSegments; ++column) {
            const int32_t a = row * (kSegments + 1) + column, d = a + kSegments + 1;
            mesh.addTriangle(a, a + 1, d + 1);
            mesh.addTriangle(a, d + 1, d);
        }
    }
    // The ends: a centre and a rim of their own with the end's normal, a fan seen clockwise from outside.
    for (const float y : {0.5f, -0.5f}) {
        const Vec3 normal{0, y > 0 ? 1.0f : -1.0f, 0};
        const int32_t centre = mesh.addVertex({0, y, 0}, normal, 0.5f, 0.5f);
        for (int column = 0; column <= kSegments; ++column) {
            const Vec3 p = rim(column, y);
            mesh.addVertex(p, normal, 0.5f + p.x, 0.5f + (y > 0 ? p.z : -p.z));
        }
        for (int column = 0; column < kSegments; ++column) {
            const int32_t a = centre + 1 + column;
            if (y > 0)
                mesh.addTriangle(centre, a + 1, a);
            else
                mesh.addTriangle(centre, a, a + 1);
        }
    }
    return mesh;
}

MeshRecord makeConeMesh() {
    constexpr int kSegments = 12;
    constexpr float kRadius = 0.5f, kBase = -0.499f, kTip = 0.501f;
    MeshRecord mesh;
    const float middle = (kBase + kTip) / 2;
    // Positions: the tip, a ring half way up, the base ring and the base centre (28 in all).
    // Normals are listed apart and shared by column, so the base uses the ring's positions with a
    // normal of its own.
    const float slope = kRadius / (kTip - kBase);
    auto column = [&](float c, float radius, float y) {
        const float phi = 2 * kPi * c / kSegments;
        return Vec3{std::sin(phi) * radius, y, -std::cos(phi) * radius};
    };
    auto sideNormal = [&](float c) {
        const Vec3 out = column(c, 1, 0);
        return normalised({out.x, slope, out.z});
    };
    mesh.vertices.push_back({0, kTip, 0});
    mesh.uvs.insert(mesh.uvs.end(), {0.5f, 0.0f});
    for (const auto &[radius, y, v] : {std::tuple{kRadius / 2, middle, 0.5f}, std::tuple{kRadius, kBase, 1.0f}}) {
        for (int c = 0; c <= kSegments; ++c) {
            mesh.vertices.push_back(column(float(c), radius, y));
            mesh.uvs.insert(mesh.uvs.end(), {float(c) / kSegments, v});
        }
    }
    const int32_t baseCentre = int32_t(mesh.vertices.size());
    mesh.vertices.push_back({0, kBase, 0});
    mesh.uvs.insert(mesh.uvs.end(), {0.5f, 1.0f});
    for (int c = 0; c <= kSegments; ++c)
        mesh.normals.push_back(sideNormal(float(c)));
    const int32_t tipNormals = int32_t(mesh.normals.size());
    for (int c = 0; c < kSegments; ++c)
        mesh.normals.push_back(sideNormal(float(c) + 0.5f));
    const int32_t down = int32_t(mesh.normals.size());
    mesh.normals.push_back({0, -1, 0});

    const int32_t middleRing = 1, baseRing = 1 + kSegments + 1;
    for (int32_t c = 0; c < kSegments; ++c) {
        const int32_t m0 = middleRing + c, m1 = m0 + 1, b0 = baseRing + c, b1 = b0 + 1;
        mesh.addFace({0, tipNormals + c, m1, c + 1, m0, c});
        mesh.addFace({m0, c, m1, c + 1, b1, c + 1});
        mesh.addFace({m0, c, b1, c + 1, b0, c});
        mesh.addFace({baseCentre, down, b0, down, b1, down});
    }
    return mesh;
}

MeshRecord makePlainMesh() {
    MeshRecord mesh;
    constexpr float lo = -0.499f, hi = 0.501f, z = kStoredOffset;
    const Vec3 normal{0, 0, -1};
    mesh.addVertex({lo, hi, z}, normal, 0, 0);
    mesh.addVertex({hi, hi, z}, normal, 1, 0);
    mesh.addVertex({hi, lo, z}, normal, 1, 1);
    mesh.addVertex({lo, lo, z}, normal, 0, 1);
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(0, 2, 3);
    return mesh;
}

MeshRecord makeTriangleMesh(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    MeshRecord mesh;
    const Vec3 normal{0, 0, -1};
    mesh.addVertex(a, normal, 0, 0);
    mesh.addVertex(b, normal, 0, 1);
    mesh.addVertex(c, normal, 1, 1);
    mesh.addTriangle(0, 1, 2);
    return mesh;
}

void scaleMesh(MeshRecord &mesh, float sx, float sy, float sz) {
    for (Vec3 &v : mesh.vertices)
        v = {v.x * sx, v.y * sy, v.z * sz};
    // Normals take the inverse scale; a zero scale flattens the shape and leaves them as they are.
    if (sx != 0 && sy != 0 && sz != 0)
        for (Vec3 &n : mesh.normals)
            n = normalised({n.x / sx, n.y / sy, n.z / sz});
    // A mirrored shape (an odd number of negative sizes) is wound the other way round, so its
    // corners are reversed to keep the outside facing out.
    const int negative = (sx < 0) + (sy < 0) + (sz < 0);
    if (negative % 2 == 1) {
        for (size_t at = 0; at < mesh.faces.size();) {
            const int32_t n = mesh.faces[at];
            if (n < 0 || at + 1 + size_t(n) * 2 > mesh.faces.size())
                break;
            for (int32_t a = 0, b = n - 1; a < b; ++a, --b) {
                std::swap(mesh.faces[at + 1 + size_t(a) * 2], mesh.faces[at + 1 + size_t(b) * 2]);
                std::swap(mesh.faces[at + 2 + size_t(a) * 2], mesh.faces[at + 2 + size_t(b) * 2]);
            }
            at += 1 + size_t(n) * 2;
        }
    }
}

} // namespace engine3d
