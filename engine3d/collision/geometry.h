// Exact tests of the collision boxes and the static scenery in 64-bit floats: axis-aligned and
// oriented boxes, a box against a triangle, and the push that moves a box out of an obstacle.
//
// Correctness rules:
//  1. Boxes and triangles overlap only when they overlap strictly: shapes that touch at a face,
//     an edge or a corner do not collide, and no push is reported for them.
//  2. Nothing here returns a NaN: degenerate input (a triangle without area, a box of no size)
//     separates, and axes without length are left out of the tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace engine3d::collision {

struct DVec3 {
    double x = 0, y = 0, z = 0;
    static DVec3 at(const std::vector<double> &xyz, size_t vertex) {
        return {xyz[vertex * 3], xyz[vertex * 3 + 1], xyz[vertex * 3 + 2]};
    }
    double operator[](int k) const { return k == 0 ? x : k == 1 ? y : z; }
    double &operator[](int k) { return k == 0 ? x : k == 1 ? y : z; }
    DVec3 operator+(const DVec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    DVec3 operator-(const DVec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    DVec3 operator*(double k) const { return {x * k, y * k, z * k}; }
    bool operator==(const DVec3 &) const = default;
    double dot(const DVec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    DVec3 cross(const DVec3 &o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
    bool finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

// True when the triangle's corners are finite and do not all lie on one line (or point).
bool hasArea(const DVec3 &a, const DVec3 &b, const DVec3 &c);

struct Aabb {
    DVec3 min, max;
    DVec3 centre() const { return (min + max) * 0.5; }
    // The box with each axis's corners in order (boxes given with corners swapped are the same box).
    static Aabb ordered(const DVec3 &a, const DVec3 &b);
};

// True when the two boxes overlap strictly on all three axes.
bool overlapStrictly(const Aabb &a, const Aabb &b);

// The vector that moves `a` out of `b` along the axis of least penetration (the first of x, y, z
// on a tie, + when both ways are as short); zero when they do not overlap strictly.
DVec3 separation(const Aabb &a, const Aabb &b);

// A box free to turn: centre, half extents along its three unit axes.
struct OrientedBox {
    DVec3 centre;
    DVec3 half;
    DVec3 axes[3];
};

// The separating-axis test of two oriented boxes; touching boxes do not overlap.
bool overlapStrictly(const OrientedBox &a, const OrientedBox &b);

struct Triangle {
    DVec3 a, b, c;
};

// The push that moves `box` out of an obstacle, chosen against how the box came: `before` is where
// it was before it moved. The box goes back out through a face it came in by (the shortest such
// way), or by the shortest way when it was inside already. False, and no push, when they do not
// overlap strictly.
bool pushOutOfBox(const Aabb &box, const Aabb &before, const Aabb &obstacle, DVec3 &push);
// The same against a triangle: of the separating-axis directions, the shortest push towards the
// side of the triangle the box's centre was on before.
bool pushOutOfTriangle(const Aabb &box, const Aabb &before, const Triangle &triangle, DVec3 &push);

} // namespace engine3d::collision
