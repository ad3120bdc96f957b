// The engine's matrix conventions against hand-computed values: elementary rotations, the two
// rotation orders, the affine inverse and its refusal, Euler angles from a matrix, quaternion keys
// and their interpolation, and angle wrapping.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/math3d.h"

namespace engine3d {
namespace {

constexpr float kTolerance = 1e-5f;

void expectNear(const Vec3 &a, const Vec3 &b, float tolerance = kTolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void expectNear(const Matrix &a, const Matrix &b, float tolerance = kTolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "entry " << i << j;
}

float radians(float degrees) {
    return degrees * kDegreesToRadians;
}

TEST(Math3d, ElementaryRotationsTurnTheAxesTheDevicesWay) {
    struct Case {
        Matrix rotation;
        Vec3 point, expected;
    } cases[] = {
        // +Y turns +Z towards +X (a positive yaw turns right in the left-handed world).
        {Matrix::rotationY(radians(90)), {0, 0, 1}, {1, 0, 0}},
        // +X turns +Y towards +Z.
        {Matrix::rotationX(radians(90)), {0, 1, 0}, {0, 0, 1}},
        // +Z turns +X towards +Y.
        {Matrix::rotationZ(radians(90)), {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case &c : cases)
        expectNear(transformPoint(c.point, c.rotation), c.expected);
}

TEST(Math3d, RotationOrderDecidesWhichAxisTurnsFirst) {
    // (1, 0, 0) by 90 about Z then 90 about X ends on +Z; X first then Z ends on +Y.
    const Vec3 p{1, 0, 0};
    expectNear(transformPoint(p, eulerRotation(radians(90), 0, radians(90), 0)), {0, 0, 1});
    expectNear(transformPoint(p, eulerRotation(radians(90), 0, radians(90), 1)), {0, 1, 0});
}

TEST(Math3d, ScaleRotateTranslateComposeInRowVectorOrder) {
    const Matrix m = Matrix::scaling(2, 2, 2) * Matrix::rotationY(radians(90)) * Matrix::translation(10, 0, 0);
    expectNear(transformPoint({0, 0, 1}, m), {12, 0, 0});
    expectNear(m.translationRow(), {10, 0, 0});
}

TEST(Math3d, AffineInverseUndoesAndRefusesProjectiveMatrices) {
    const Matrix m =
        Matrix::scaling(1, 2, 3) * Matrix::rotationX(0.3f) * Matrix::rotationZ(1.1f) * Matrix::translation(4, -5, 6);
    Matrix inverse;
    ASSERT_TRUE(inverseAffine(m, inverse));
    expectNear(m * inverse, Matrix::identity());

    Matrix projective = m;
    projective.m[2][3] = 0.5f;
    Matrix untouched = Matrix::translation(7, 7, 7);
    EXPECT_FALSE(inverseAffine(projective, untouched));
    EXPECT_EQ(untouched, Matrix::translation(7, 7, 7)) << "a refused inverse leaves the output alone";
    EXPECT_FALSE(inverseAffine(Matrix::scaling(0, 1, 1), untouched));
}

TEST(Math3d, EulerAnglesOfATurnedOrientationDrawTheSameRotation) {
    // The angles of O describe inverse(O) turned X, then Y, then Z: the rotation a free-oriented
    // object is drawn with.
    const Matrix orientations[] = {
        Matrix::rotationY(radians(30)),
        Matrix::rotationY(radians(30)) * Matrix::rotationX(radians(20)),
        Matrix::rotationZ(radians(-45)) * Matrix::rotationY(radians(100)) * Matrix::rotationX(radians(10)),
    };
    for (const Matrix &o : orientations) {
        Matrix drawn;
        ASSERT_TRUE(inverseAffine(o, drawn));
        const Vec3 e = eulerFromMatrix(o);
        expectNear(eulerRotation(e.x, e.y, e.z, 1), drawn, 1e-4f);
    }
    const Vec3 single = eulerFromMatrix(Matrix::rotationY(radians(30)));
    EXPECT_NEAR(single.y, radians(-30), kTolerance) << "turning left by 30 reads as a y angle of -30";
}

TEST(Math3d, KeyQuaternionRoundTripsThroughTheRetainedModeMatrix) {
    const Matrix limbs[] = {
        Matrix::identity(),
        Matrix::rotationY(radians(90)),
        Matrix::rotationX(radians(170)) * Matrix::rotationZ(radians(35)),
        Matrix::rotationZ(radians(200)) * Matrix::translation(3, 4, 5),
        Matrix::scaling(2, 2, 2) * Matrix::rotationY(radians(-60)),
    };
    for (const Matrix &m : limbs)
        expectNear(matrixFromQuaternion(keyQuaternion(m)), rotationPart(m), 1e-5f);
    // The zero quaternion (a track without rotation keys) gives no rotation.
    expectNear(matrixFromQuaternion(Quaternion{}), Matrix::identity());
}

TEST(Math3d, SlerpFollowsTheShorterArcAtConstantSpeed) {
    const Quaternion a = keyQuaternion(Matrix::identity());
    const Quaternion b = keyQuaternion(Matrix::rotationY(radians(90)));
    struct Case {
        float alpha, degrees;
    } cases[] = {{0.0f, 0}, {0.25f, 22.5f}, {0.5f, 45}, {1.0f, 90}};
    for (const Case &c : cases)
        expectNear(matrixFromQuaternion(slerp(a, b, c.alpha)), Matrix::rotationY(radians(c.degrees)), 1e-5f);
    // The same rotation with the opposite sign is reached without the long way round.
    Quaternion negated = b;
    negated.s = -negated.s;
    negated.v = negated.v * -1.0f;
    expectNear(matrixFromQuaternion(slerp(a, negated, 0.5f)), Matrix::rotationY(radians(45)), 1e-5f);
}

TEST(Math3d, AnglesWrapIntoOneTurn) {
    struct Case {
        float in, out;
    } cases[] = {{0, 0}, {360, 0}, {-1, 359}, {725, 5}, {359.5f, 359.5f}, {1e9f, 0}, {-36000, 0}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(wrapDegrees(c.in), c.out) << c.in;
}

TEST(Math3d, YawAndPitchTurnPlusZTowardsAPoint) {
    struct Case {
        Vec3 towards;
        float yaw, pitch; // degrees
    } cases[] = {
        {{0, 0, 5}, 0, 0}, {{5, 0, 0}, 90, 0}, {{-5, 0, 0}, 270, 0}, {{0, 5, 5}, 0, 315}, {{0, -5, 5}, 0, 45},
    };
    for (const Case &c : cases) {
        float yaw = 0, pitch = 0;
        yawPitchTowards(c.towards, yaw, pitch);
        EXPECT_NEAR(yaw * kRadiansToDegrees, c.yaw, 1e-3f);
        EXPECT_NEAR(pitch * kRadiansToDegrees, c.pitch, 1e-3f);
        // The object turned by those angles (order 0) looks along the direction.
        expectNear(transformDirection({0, 0, 1}, eulerRotation(pitch, yaw, 0, 0)), normalised(c.towards), 1e-5f);
    }
}

} // namespace
} // namespace engine3d
