// The collision detector of 3D objects: convex shapes and triangle meshes placed by transforms,
// tested pair by pair (broad phase over bounding boxes, then the exact shapes) in 64-bit floats.
// The geometry library behind it stays in detector.cpp; nothing else in the engine sees it.
//
// Correctness rules:
//  1. A shape that cannot be built (sizes not finite, no triangle with area) gives no detector
//     object (handle 0): queries then never report it.
//  2. Two shapes that touch count as intersecting (distance zero within kTouchTolerance).
//  3. Transforms are the engine's row-vector matrices; their scale is applied to the shape.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine3d/math3d.h"

namespace engine3d::collision {

inline constexpr double kTouchTolerance = 1e-6;

enum class ShapeKind { Box, Sphere, Cylinder, Cone, Triangles };

struct ShapeSpec {
    ShapeKind kind = ShapeKind::Box;
    // Box: full extents; sphere: radius in x; cylinder and cone: radius in x, height in y (along
    // the node's y axis).
    double size[3] = {0, 0, 0};
    // Where the shape's centre sits in the node's space.
    double offset[3] = {0, 0, 0};
    // Triangles: three coordinates per vertex, three vertex indexes per triangle.
    std::vector<double> vertices;
    std::vector<uint32_t> indices;
};

class Detector {
  public:
    using Handle = int32_t;

    Detector();
    ~Detector();
    Detector(const Detector &) = delete;
    Detector &operator=(const Detector &) = delete;

    // A detector object reporting `clientId`, placed by `world`; 0 when the shape cannot be built.
    Handle add(int64_t clientId, const ShapeSpec &shape, const Matrix &world);
    void place(Handle handle, const Matrix &world);
    void remove(Handle handle);
    void clear();
    size_t size() const;

    // Brings the intersecting pairs up to date: only detector objects added or placed since the
    // last update are tested again (broad phase over bounding boxes, then the exact shapes).
    void update();
    // The client ids of the detector objects intersecting one (as of the last update).
    void partners(Handle handle, const std::function<void(int64_t)> &partner) const;
    // Updates, then calls `pair` once for every intersecting pair; their number.
    int test(const std::function<void(int64_t, int64_t)> &pair);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine3d::collision
