// The built-in shapes, each made as a mesh (engine3d/mesh_record.h) in model units:
//
// | shape    | triangles | layout                                                                 |
// |----------|-----------|------------------------------------------------------------------------|
// | box      | 12        | 24 vertices, each face its own four corners, texture once per face     |
// | cube     | 12        | the box of side 1 from -0.499 to 0.501                                 |
// | sphere   | 224       | radius 0.5, 16 segments by 8 bands, 153 vertices (seam and poles split) |
// | cylinder | 96        | radius 0.5, y -0.5 to 0.5, 16 segments, two bands of side, capped ends  |
// | cone     | 48        | base radius 0.5 at y -0.499, tip at 0.501, 12 segments, 28 positions   |
// | plain    | 2         | square from -0.499 to 0.501 in x and y at z 0.001, facing -z           |
// | triangle | 1         | the three corners given, normals (0, 0, -1)                            |
//
// Front faces wind clockwise as seen from outside (the device culls counter-clockwise faces).
// Texture coordinates run u left to right and v top to bottom as seen from outside.
#pragma once

#include "engine3d/mesh_record.h"

namespace engine3d {

MeshRecord makeBoxMesh(float width, float height, float depth, const Vec3 &centre = {});
MeshRecord makeCubeMesh();
MeshRecord makeSphereMesh();
MeshRecord makeCylinderMesh();
MeshRecord makeConeMesh();
MeshRecord makePlainMesh();
MeshRecord makeTriangleMesh(const Vec3 &a, const Vec3 &b, const Vec3 &c);

// Every vertex multiplied by (sx, sy, sz), as the stored shapes are scaled to the sizes asked for.
void scaleMesh(MeshRecord &mesh, float sx, float sy, float sz);

} // namespace engine3d
