// Vectors, 4 x 4 matrices and quaternions of the 3D engine, in the 3D device's conventions:
// matrices are row-vector form (a point is a row vector multiplied on the left; the translation is
// the fourth row), the world is left-handed with +Y up and +Z into the screen, angles of commands
// are degrees and everything is single precision, as the system's reals are.
//
// Quaternions follow the retained-mode conventions the animation keys are stored in: `s` is the
// scalar part, `matrixFromQuaternion` writes the column-vector rotation of q into the row-vector
// matrix (so the matrix turns by the inverse of q), and `keyQuaternion` is its exact inverse.
#pragma once

#include <cmath>
#include <cstdint>

namespace engine3d {

inline constexpr float kDegreesToRadians = 0.017453292f;
inline constexpr float kRadiansToDegrees = 57.29578f;
// The full turn that point object and limb directions bring yaw and pitch into.
inline constexpr double kFullTurn = 6.283185258507729;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float k) const { return {x * k, y * k, z * k}; }
    bool operator==(const Vec3 &) const = default;
};

inline float dot(const Vec3 &a, const Vec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3 &v) {
    return std::sqrt(dot(v, v));
}
// v / |v|, or v unchanged when it has no length.
Vec3 normalised(const Vec3 &v);

struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix identity() { return Matrix{}; }
    static Matrix translation(float x, float y, float z);
    static Matrix scaling(float x, float y, float z);
    // The device's elementary rotations by an angle in radians.
    static Matrix rotationX(float a);
    static Matrix rotationY(float a);
    static Matrix rotationZ(float a);

    const float *data() const { return &m[0][0]; }
    Vec3 translationRow() const { return {m[3][0], m[3][1], m[3][2]}; }
    bool operator==(const Matrix &) const = default;
};

// a x b: a point is turned by a first, then by b.
Matrix operator*(const Matrix &a, const Matrix &b);
// The point p (w = 1) through m, without the division by w.
Vec3 transformPoint(const Vec3 &p, const Matrix &m);
// The direction v (w = 0) through m: the translation is left out.
Vec3 transformDirection(const Vec3 &v, const Matrix &m);
// The inverse of an affine matrix: false (and `out` untouched) when the fourth column is not
// (0, 0, 0, 1) within 0.001 or the matrix is singular.
bool inverseAffine(const Matrix &m, Matrix &out);
// The upper 3 x 3 part with the scale taken out of each row, and no translation.
Matrix rotationPart(const Matrix &m);

// Rotation orders of objects and limbs: 0 turns about Z, then Y, then X; 1 about X, then Y, then Z.
Matrix eulerRotation(float ax, float ay, float az, int order); // radians

// The angle in degrees brought into [0, 360) by whole turns; 0 when 100 turns do not reach it.
float wrapDegrees(float angle);

// Euler angles (radians, order XYZ in the static frame) of the upper 3 x 3 part of m, as
// Shoemake's conversion gives them, reading m as stored.
Vec3 eulerFromMatrix(const Matrix &m);

// Yaw and pitch that turn +Z towards d (radians in [0, 2 pi)), as point object computes them.
void yawPitchTowards(const Vec3 &d, float &yaw, float &pitch);

struct Quaternion {
    float s = 0; // scalar part
    Vec3 v;      // vector part
    bool operator==(const Quaternion &) const = default;
};

Quaternion slerp(const Quaternion &a, const Quaternion &b, float alpha);
Matrix matrixFromQuaternion(const Quaternion &q);
// The key of a limb matrix: the quaternion q with matrixFromQuaternion(q) equal to the matrix's
// rotation (scale removed), that is the quaternion of its inverse in the row-vector convention.
Quaternion keyQuaternion(const Matrix &m);

} // namespace engine3d
