// Smoothing an object's shading: vertex normals recomputed from the faces around each corner.
#pragma once

#include "engine3d/frame_tree.h"

namespace engine3d {

// Every corner gets the average normal of the faces that share its position and bend away from
// its own face by at most `angle` radians: 0 shades every face flat, pi smooths everything.
// Vertices that end up alike (position, normal, texture coordinates) are shared again.
void smoothNormals(Geometry &geometry, float angle);

} // namespace engine3d
