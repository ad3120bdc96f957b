// The steering functions and camera follow against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/camera.h"

namespace engine3d {
namespace {

TEST(Steering, CurveValueMovesAShareOfTheWay) {
    struct Case {
        float destination, current, speed, expected;
    } cases[] = {
        {10, 0, 4, 2.5f},
        {0, 10, 2, 5},
        {-10, 10, 0.5f, -30}, // a speed below 1 overshoots, as the formula says
        {7, 3, 0, 7},         // speed 0 arrives at once
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(curveValue(c.destination, c.current, c.speed), c.expected)
            << c.destination << " " << c.current << " " << c.speed;
}

TEST(Steering, CurveAngleTurnsTheShorterWayRound) {
    struct Case {
        float destination, current, speed, expected;
    } cases[] = {
        {10, 350, 2, 0},                                     // through 0, not through 180
        {350, 10, 2, 0}, {90, 0, 3, 30}, {-90, 0, 2, 315},   // the destination is wrapped first
        {180, 0, 2, 90},                                     // exactly half a turn goes the positive way
        {0, 180, 2, 90}, {720, 0, 4, 0}, {200, 100, 0, 200}, // speed 0 arrives at once
    };
    for (const Case &c : cases)
        EXPECT_NEAR(curveAngle(c.destination, c.current, c.speed), c.expected, 1e-4f)
            << c.destination << " " << c.current << " " << c.speed;
}

TEST(CameraFollow, TheCameraEasesInBehindThePointAndTurnsTowardsIt) {
    struct Case {
        FollowRequest request;
        Vec3 position;
        float angleY; // degrees
    } cases[] = {
        // Straight behind: half the way to (0, 10, 50) from the origin.
        {{{0, 0, 100}, 0, 50, 10, 2, 0}, {0, 5, 25}, 0},
        // Seen along 90 degrees: the place behind is (-50, 10, 100); half way is (-25, 5, 50), from
        // where the point lies atan(25 / 50) = 26.565 degrees right, of which 1 / 1.5 is turned.
        {{{0, 0, 100}, 90, 50, 10, 2, 0}, {-25, 5, 50}, 17.7100f},
        // A collision clearance lifts the camera by that much.
        {{{0, 0, 100}, 0, 50, 10, 1, 3}, {0, 13, 50}, 0},
        // Smoothness 0 would divide by zero: the camera arrives at once.
        {{{0, 0, 100}, 0, 50, 10, 0, 0}, {0, 10, 50}, 0},
    };
    for (const Case &c : cases) {
        Camera camera;
        camera.reset(640, 480);
        followPoint(camera, c.request);
        EXPECT_NEAR(camera.position.x, c.position.x, 1e-3f);
        EXPECT_NEAR(camera.position.y, c.position.y, 1e-3f);
        EXPECT_NEAR(camera.position.z, c.position.z, 1e-3f);
        EXPECT_NEAR(camera.angles.y * kRadiansToDegrees, c.angleY, 1e-3f);
        EXPECT_EQ(camera.mode, Camera::Euler);
    }
}

TEST(CameraFollow, RepeatedStepsSettleBehindThePoint) {
    Camera camera;
    camera.reset(640, 480);
    const FollowRequest request{{30, 0, 40}, 45, 20, 8, 4, 0};
    for (int step = 0; step < 200; ++step)
        followPoint(camera, request);
    const float behind = 20 / std::sqrt(2.0f);
    EXPECT_NEAR(camera.position.x, 30 - behind, 1e-3f);
    EXPECT_NEAR(camera.position.y, 8, 1e-3f);
    EXPECT_NEAR(camera.position.z, 40 - behind, 1e-3f);
    EXPECT_NEAR(camera.angles.y * kRadiansToDegrees, 45, 1e-2f);
}

} // namespace
} // namespace engine3d
