/*
 * Implements the vector, matrix and quaternion functions declared in math3d.h, in row-vector form,
 * where a point is multiplied on the left and the translation sits in the fourth row. The
 * elementary constructors build matrices that operator* chains, with the left factor applied
 * first, and transformPoint and transformDirection then apply them to points or directions.
 * inverseAffine, rotationPart, eulerRotation and eulerFromMatrix convert between angles and
 * matrices. keyQuaternion turns a limb matrix into a key, slerp blends two keys, and
 * matrixFromQuaternion turns the result back into a matrix. The functions keep no shared state.
 */
#include "engine3d/math3d.h"

#include <cfloat>

namespace engine3d {

Vec3 normalised(const Vec3 &v) {
    const float l = length(v);
    // A zero-length vector comes back unchanged, which avoids a division by zero.
    return l > 0 ? v * (1.0f / l) : v;
}

Matrix Matrix::translation(float x, float y, float z) {
    Matrix r;
    // Because points are row vectors, the translation goes in the fourth row. For example, (1, 2,
    // 3) through translation(10, 0, 0) becomes (11, 2, 3).
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix Matrix::scaling(float x, float y, float z) {
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

Matrix Matrix::rotationX(float a) {
    Matrix r;
    const float c = std::cos(a), s = std::sin(a);
    // With a = π/2, the point (0, 1, 0) becomes (0, 0, 1), turning +Y into +Z.
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Matrix Matrix::rotationY(float a) {
    Matrix r;
    const float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    // With a = π/2, the point (1, 0, 0) becomes (0, 0, -1), turning +X into -Z.
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Matrix Matrix::rotationZ(float a) {
    Matrix r;
    const float c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c;
    // With a = π/2, the point (1, 0, 0) becomes (0, 1, 0), turning +X into +Y.
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix operator*(const Matrix &a, const Matrix &b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

Vec3 transformPoint(const Vec3 &p, const Matrix &m) {
    // The fourth row acts as the translation because p carries an implied w of 1.
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

Vec3 transformDirection(const Vec3 &v, const Matrix &m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

bool inverseAffine(const Matrix &m, Matrix &out) {
    constexpr float kTolerance = 0.001f;
    // Only matrices whose fourth column is (0, 0, 0, 1) within 0.001 are inverted; any other
    // matrix fails with out untouched.
    if (std::fabs(m.m[0][3]) > kTolerance || std::fabs(m.m[1][3]) > kTolerance || std::fabs(m.m[2][3]) > kTolerance ||
        std::fabs(m.m[3][3] - 1.0f) > kTolerance)
        return false;
    const auto &a = m.m;
    // These are the cofactors of row 0, so the determinant is the expansion along that row. A
    // |det| below 1e-12 counts as singular.
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (std::fabs(det) < 1e-12f)
        return false;
    const float k = 1.0f / det;
    Matrix r;
    // The adjugate of the upper 3 x 3 part scaled by 1/det gives its inverse, with columns 0, 1
    // and 2 taking cofactors c00, c01 and c02.
    r.m[0][0] = c00 * k;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    r.m[1][0] = c01 * k;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    r.m[2][0] = c02 * k;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
    // Since q = p·R + t, the inverse is p = (q − t)·R⁻¹, so the new translation is −t·R⁻¹. For
    // example, translation(5, 0, 0) inverts to a fourth row of (−5, 0, 0).
    const Vec3 t = transformDirection(m.translationRow(), r);
    r.m[3][0] = -t.x;
    r.m[3][1] = -t.y;
    r.m[3][2] = -t.z;
    out = r;
    return true;
}

Matrix rotationPart(const Matrix &m) {
    Matrix r;
    for (int i = 0; i < 3; ++i) {
        // Normalising each row removes its scale, so a row of length 2 becomes length 1. The
        // fourth row keeps the identity default, which drops the translation.
        const Vec3 row = normalised({m.m[i][0], m.m[i][1], m.m[i][2]});
        r.m[i][0] = row.x;
        r.m[i][1] = row.y;
        r.m[i][2] = row.z;
    }
    return r;
}

namespace {
// The upper 3 x 3 parts multiplied (the rotations have no translation): objects are turned every
// frame, so this avoids the full products.
Matrix rotationProduct(const Matrix &a, const Matrix &b) {
    Matrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}
} // namespace

Matrix eulerRotation(float ax, float ay, float az, int order) {
    // In row-vector form the left factor turns a point first, so order 1 applies X, then Y, then
    // Z.
    if (order == 1)
        return rotationProduct(rotationProduct(Matrix::rotationX(ax), Matrix::rotationY(ay)), Matrix::rotationZ(az));
    // Any order other than 1, not only 0, applies Z, then Y, then X.
    return rotationProduct(rotationProduct(Matrix::rotationZ(az), Matrix::rotationY(ay)), Matrix::rotationX(ax));
}

float wrapDegrees(float angle) {
    // Each step moves the angle by one whole turn, for at most 100 turns: 725 goes to 365 and then
    // 5, and −30 goes to 330.
    for (int step = 0; step < 100; ++step) {
        if (angle >= 0.0f && angle < 360.0f)
            return angle + 0.0f; // -0 reads as 0
        angle += angle < 0.0f ? 360.0f : -360.0f;
    }
    // An angle still outside the range after 100 turns, such as 40000, gives 0. So does NaN, since
    // every comparison with it fails.
    return angle >= 0.0f && angle < 360.0f ? angle : 0.0f;
}

Vec3 eulerFromMatrix(const Matrix &m) {
    // Order XYZ, static frame: i = X, j = Y, k = Z, even parity, no repetition.
    const auto &M = m.m;
    // cy is the cosine of the Y angle and is worked out in double. When it is near 0 (Y near
    // ±90°), the X and Z angles cannot be told apart.
    const double cy = std::sqrt(double(M[0][0]) * M[0][0] + double(M[1][0]) * M[1][0]);
    if (cy > 16 * FLT_EPSILON)
        return {float(std::atan2(M[2][1], M[2][2])), float(std::atan2(-double(M[2][0]), cy)),
                float(std::atan2(M[1][0], M[0][0]))};
    // In that case Z is set to 0 and the whole turn is read into X from row 1.
    return {float(std::atan2(-M[1][2], M[1][1])), float(std::atan2(-double(M[2][0]), cy)), 0.0f};
}

void yawPitchTowards(const Vec3 &d, float &yaw, float &pitch) {
    // Yaw is moved into [0, 2π): d = (1, 0, 0) gives π/2, and d = (−1, 0, 0) gives −π/2 +
    // kFullTurn, which is 3π/2.
    double y = std::atan2(double(d.x), double(d.z));
    if (y < 0)
        y += kFullTurn;
    // d turned by Ry(-yaw): its z is the distance ahead once the yaw is taken out.
    const double ahead = double(d.x) * std::sin(y) + double(d.z) * std::cos(y);
    // Upward directions give a negative pitch before wrapping. For example, d = (0, 1, 1) gives
    // ahead = 1 and p = −π/4, which wraps to about 5.50.
    double p = -std::atan2(double(d.y), ahead);
    if (p < 0)
        p += kFullTurn;
    yaw = float(y);
    pitch = float(p);
}

Quaternion slerp(const Quaternion &a, const Quaternion &b, float alpha) {
    float cosine = a.s * b.s + dot(a.v, b.v);
    float sign = 1.0f;
    // q and −q are the same rotation, so a negative dot product flips b to take the shorter arc.
    if (cosine < 0.0f) {
        sign = -1.0f;
        cosine = -cosine;
    }
    float from = 1.0f - alpha, to = alpha;
    // For nearly equal keys the linear weights are kept, which avoids dividing by a sine near 0.
    // For example, alpha 0.25 gives weights of 0.75 and 0.25.
    if (1.0f - cosine > 0.001f) {
        const float theta = std::acos(cosine);
        const float sine = std::sin(theta);
        from = std::sin(theta * from) / sine;
        to = std::sin(theta * alpha) / sine;
    }
    Quaternion q;
    q.s = from * a.s + sign * to * b.s;
    q.v = a.v * from + b.v * (sign * to);
    return q;
}

Matrix matrixFromQuaternion(const Quaternion &q) {
    const float w = q.s, x = q.v.x, y = q.v.y, z = q.v.z;
    Matrix r;
    // The result is a rotation only when q has unit length. The identity quaternion (s = 1, v = 0)
    // gives the identity matrix, and the translation row stays 0.
    r.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    r.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    r.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    r.m[1][0] = 2.0f * (x * y + z * w);
    r.m[0][1] = 2.0f * (x * y - z * w);
    r.m[2][0] = 2.0f * (x * z - y * w);
    r.m[0][2] = 2.0f * (x * z + y * w);
    r.m[2][1] = 2.0f * (y * z + x * w);
    r.m[1][2] = 2.0f * (y * z - x * w);
    return r;
}

Quaternion keyQuaternion(const Matrix &m) {
    const Matrix r = rotationPart(m);
    const auto &R = r.m;
    const float trace = R[0][0] + R[1][1] + R[2][2];
    Quaternion q;
    // For the identity rotation the trace is 3, so s = 4, q.s = 1 and v = 0. Here s is four times
    // the component that branch solves for.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.s = 0.25f * s;
        q.v = {(R[2][1] - R[1][2]) / s, (R[0][2] - R[2][0]) / s, (R[1][0] - R[0][1]) / s};
    } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
        // When the trace is not positive, the branch follows the largest diagonal entry, which
        // keeps s away from 0 and the divisions stable.
        const float s = std::sqrt(1.0f + R[0][0] - R[1][1] - R[2][2]) * 2.0f;
        q.s = (R[2][1] - R[1][2]) / s;
        q.v = {0.25f * s, (R[0][1] + R[1][0]) / s, (R[0][2] + R[2][0]) / s};
    } else if (R[1][1] > R[2][2]) {
        const float s = std::sqrt(1.0f + R[1][1] - R[0][0] - R[2][2]) * 2.0f;
        q.s = (R[0][2] - R[2][0]) / s;
        q.v = {(R[0][1] + R[1][0]) / s, 0.25f * s, (R[1][2] + R[2][1]) / s};
    } else {
        const float s = std::sqrt(1.0f + R[2][2] - R[0][0] - R[1][1]) * 2.0f;
        q.s = (R[1][0] - R[0][1]) / s;
        q.v = {(R[0][2] + R[2][0]) / s, (R[1][2] + R[2][1]) / s, 0.25f * s};
    }
    return q;
}

} // namespace engine3d
