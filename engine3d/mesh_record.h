// Raw meshes: the records of the mesh table (user meshes, and the shapes primitives are built
// from) and their conversion to and from the vertices and triangles a MeshNode draws.
//
// A face list is a sequence of words: per face its corner count n, then n pairs (vertex index,
// normal index). Positions and normals are indexed separately, as model files store them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/frame_tree.h"
#include "engine3d/math3d.h"

namespace engine3d {

struct MeshRecord {
    int32_t next = -1, prev = -1;
    int32_t inUse = 0;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<float> uvs; // u, v per vertex
    std::vector<int32_t> faces;
    int32_t faceCount = 0;

    // Appends a face of corners (vertex, normal) given as flat pairs.
    void addFace(std::initializer_list<int32_t> pairs);
    void addTriangle(int32_t a, int32_t b, int32_t c) { addFace({a, a, b, b, c, c}); }
    // Adds a vertex with its own normal and texture coordinates; its index.
    int32_t addVertex(const Vec3 &position, const Vec3 &normal, float u, float v);
};

// The vertices and triangles of a mesh: one vertex per distinct (position, normal) pair, every face
// of n corners a fan of n - 2 triangles. Faces naming missing vertices or normals are left out, so
// a damaged mesh draws what is sound of it.
std::shared_ptr<Geometry> geometryFromMesh(const MeshRecord &mesh);

// Appends a geometry to a mesh as the mesh-from-object conversion does: vertices, normals and
// texture coordinates one for one, every triangle a 3-corner face offset by what came before.
void appendGeometry(MeshRecord &mesh, const Geometry &geometry);

} // namespace engine3d
