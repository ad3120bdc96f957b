// The object store without a display: limb hierarchies and glue as world matrices against
// hand-computed values, animation poses and the per-frame update as tables of frames, transitions,
// keyframes, clones that outlive their source, and tables that grow and shrink.
#include <gtest/gtest.h>

#include <memory>

#include "engine3d/animation.h"
#include "engine3d/primitives.h"
#include "engine3d/scene.h"
#include "vm/machine.h"

namespace engine3d {
namespace {

class SceneTest : public ::testing::Test {
  protected:
    std::unique_ptr<vm::Machine> machine = vm::createMachine();
    Scene scene{*machine};

    int32_t makeCube(int number, float size = 1) {
        auto geometry = scene.shapeGeometry("cube " + std::to_string(size), [size] {
            MeshRecord mesh = makeCubeMesh();
            scaleMesh(mesh, size, size, size);
            return mesh;
        });
        return scene.createObject(number, scene.treeFromGeometry(geometry, 0), 3, {size, size, size});
    }
    // As add limb does: the next limb under the root.
    void addLimb(int32_t slot, int limb) {
        ObjectRecord &o = scene.object(slot);
        scene.makeRoomForLimb(o, limb);
        o.limbs[size_t(limb)] = LimbRecord{};
        o.limbs[size_t(limb)].exists = 1;
        o.tree->addNode(0, limb, "limb" + std::to_string(limb), Matrix::identity());
        ++o.limbCount;
    }
    void setLimb(int32_t slot, int limb, Vec3 offset, Vec3 rotation = {}) {
        ObjectRecord &o = scene.object(slot);
        o.limbs[size_t(limb)].offset = offset;
        o.limbs[size_t(limb)].rotation = rotation;
        scene.rebuildLimb(o, limb);
    }
    void place(int32_t slot, Vec3 at, Vec3 angles = {}) {
        ObjectRecord &o = scene.object(slot);
        display::RenderItem &r = scene.itemOf(o);
        r.positionX = at.x, r.positionY = at.y, r.positionZ = at.z;
        o.angles = angles;
        scene.rebuildRoot(o);
    }
    // A cube with one limb driven by sampleTrack(), ten frames long.
    ObjectRecord &animatedCube();
    Vec3 limbPosition(int32_t slot, int limb) {
        scene.object(slot).worldCacheValid = false;
        scene.refreshLimbWorld(slot);
        return scene.object(slot).limbs[size_t(limb)].worldPosition;
    }
};

void expectNear(const Vec3 &a, const Vec3 &b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(SceneTest, LimbWorldPositionsFollowTheHierarchy) {
    const int32_t a = makeCube(1);
    for (int limb : {1, 2, 3})
        addLimb(a, limb);
    ObjectRecord &o = scene.object(a);
    ASSERT_TRUE(o.tree->link(o.tree->nodeOf(2), o.tree->nodeOf(1)));
    ASSERT_TRUE(o.tree->link(o.tree->nodeOf(3), o.tree->nodeOf(2)));
    place(a, {10, 0, 0}, {0, 90, 0});
    setLimb(a, 1, {0, 0, 5});
    setLimb(a, 2, {0, 2, 0}, {90, 0, 0});
    setLimb(a, 3, {0, 0, 1});
    // Worked by hand: limb 1 sits 5 ahead of the object, which faces +X after its 90 degree yaw;
    // limb 2 is 2 above limb 1 and pitched down by 90, so limb 3's offset of 1 ahead points down.
    expectNear(limbPosition(a, 0), {10, 0, 0});
    expectNear(limbPosition(a, 1), {15, 0, 0});
    expectNear(limbPosition(a, 2), {15, 2, 0});
    expectNear(limbPosition(a, 3), {15, 1, 0});
    const Vec3 direction = scene.object(a).limbs[3].worldDirection * kRadiansToDegrees;
    EXPECT_NEAR(direction.x, 90.0f, 1e-3f) << "looking straight down";
    EXPECT_EQ(direction.z, 0.0f);
}

TEST_F(SceneTest, AGluedObjectRidesOnTheLimbAndKeepsItsPlaceWhenUnglued) {
    const int32_t a = makeCube(1), b = makeCube(2);
    addLimb(a, 1);
    place(a, {10, 0, 0}, {0, 90, 0});
    setLimb(a, 1, {0, 0, 5}, {90, 0, 0});
    scene.glue(b, a, 1);
    place(b, {0, 0, 2});
    // 2 ahead of limb 1, which looks down: 2 below the limb's place (15, 0, 0).
    expectNear(scene.worldOf(b).translationRow(), {15, -2, 0});
    // The target moving carries the glued object along.
    place(a, {20, 0, 0}, {0, 90, 0});
    expectNear(scene.worldOf(b).translationRow(), {25, -2, 0});
    // Glue does not chain: an object glued to a glued object follows only that object's own place.
    const int32_t c = makeCube(3);
    scene.glue(c, b, 0);
    expectNear(scene.worldOf(c).translationRow(), {0, 0, 2});
    // Deleting the target leaves the glued object where its own position puts it.
    scene.deleteObject(a);
    EXPECT_EQ(scene.object(b).glueTarget, 0);
    expectNear(scene.worldOf(b).translationRow(), {0, 0, 2});
}

TEST_F(SceneTest, ObjectsMeasureTheirShapes) {
    const int32_t a = makeCube(1, 10);
    const ObjectRecord &o = scene.object(a);
    EXPECT_EQ(o.size, 9) << "the sphere round a cube of 10 has a radius of 8.66";
    EXPECT_EQ(o.cullingRadius, 9);
    EXPECT_FLOAT_EQ(o.width, 10.0f);
    EXPECT_NEAR(o.centre.x, 0.01f, 1e-5f);
    // The auto camera looked at the new object from in front, 2 sizes back.
    expectNear(scene.camera.position, {0.01f, 0.01f + 4.5f, 0.01f - 18.0f});
}

// A track of one limb: rotation keys at frames 0 and 10 (none, then 90 degrees about y), position
// keys at 2 and 10.
AnimationTrack sampleTrack() {
    AnimationTrack track;
    track.limb = 1;
    track.rotations = {{0, keyQuaternion(Matrix::identity())}, {10, keyQuaternion(Matrix::rotationY(1.5707964f))}};
    track.positions = {{2, {0, 0, 0}}, {10, {8, 0, 0}}};
    return track;
}

TEST(Animation, PosesInterpolateBetweenKeys) {
    const AnimationTrack track = sampleTrack();
    struct Case {
        float frame;
        float yawDegrees;
        float x;
    } cases[] = {
        {0, 0, 0},                        // position before its first key: the first key
        {2, 18, 0},                       // rotation a fifth of the way
        {5, 45, 3},                       // both half way or more
        {6.5f, 58.5f, 4.5f}, {10, 90, 8}, // the last keys
        {15, 90, 8},                      // past the end: the last keys
    };
    for (const Case &c : cases) {
        const Pose pose = poseAt(track, c.frame);
        const Vec3 forward = transformDirection({0, 0, 1}, poseMatrix(pose));
        EXPECT_NEAR(std::atan2(forward.x, forward.z) * kRadiansToDegrees, c.yawDegrees, 1e-3f) << c.frame;
        EXPECT_NEAR(pose.position.x, c.x, 1e-4f) << c.frame;
        EXPECT_EQ(pose.scale, (Vec3{1, 1, 1})) << "no scale keys: no scaling";
    }
    // Rotation keys starting after the frame use the last key; vector keys use the first.
    AnimationTrack late = track;
    late.rotations[0].time = 4;
    const Vec3 forward = transformDirection({0, 0, 1}, poseMatrix(poseAt(late, 1)));
    EXPECT_NEAR(std::atan2(forward.x, forward.z) * kRadiansToDegrees, 90.0f, 1e-3f);
}

ObjectRecord &SceneTest::animatedCube() {
    const int32_t a = makeCube(1);
    addLimb(a, 1);
    ObjectRecord &o = scene.object(a);
    o.tree->tracks.push_back(sampleTrack());
    o.animation.totalFrames = o.animation.endFrame = 10;
    return o;
}

TEST_F(SceneTest, TheUpdatePlaysLoopsAndStops) {
    ObjectRecord &o = animatedCube();
    AnimationState &s = o.animation;
    struct Case {
        bool looping;
        float speed, start, end, from;
        std::vector<float> frames; // after each update
        bool playingAfter;
    } cases[] = {
        {false, 4, 0, 10, 0, {4, 8, 10}, false},  // stops at the end
        {true, 4, 2, 10, 6, {10, 2, 6}, true},    // wraps to the start
        {true, -4, 2, 10, 4, {10, 6, 2}, true},   // backwards wraps to the end
        {false, -4, 2, 10, 4, {0, -4, -8}, true}, // backwards once: only the end is checked
    };
    for (const Case &c : cases) {
        s.playing = true;
        s.looping = c.looping;
        s.speed = c.speed;
        s.startFrame = c.start;
        s.endFrame = c.end;
        s.currentFrame = c.from;
        for (float expected : c.frames) {
            updateAnimation(o);
            EXPECT_FLOAT_EQ(s.currentFrame, expected);
        }
        EXPECT_EQ(s.playing, c.playingAfter);
    }
    // The pose reached the limb's node.
    s.playing = false;
    s.looping = false;
    s.currentFrame = 10;
    updateAnimation(o);
    expectNear(o.tree->nodes[size_t(o.tree->nodeOf(1))].local.translationRow(), {8, 0, 0});
}

TEST_F(SceneTest, ATransitionBlendsOverOneStepPerUpdate) {
    ObjectRecord &o = animatedCube();
    AnimationState &s = o.animation;
    s.currentFrame = 0;
    s.interpolationStep = 0.25f;
    s.transition = true;
    s.transitionTarget = 10;
    const Matrix &limb = o.tree->nodes[size_t(o.tree->nodeOf(1))].local;
    // From the pose at frame 0 (x = 0) to frame 10 (x = 8), a quarter more each update; the frame
    // jumps to the target at once and the transition ends before the blend reaches 1.
    for (float x : {2.0f, 4.0f, 6.0f}) {
        updateAnimation(o);
        EXPECT_NEAR(limb.translationRow().x, x, 1e-4f);
        EXPECT_FLOAT_EQ(s.currentFrame, 10.0f);
    }
    EXPECT_FALSE(s.transition);
    updateAnimation(o);
    EXPECT_NEAR(limb.translationRow().x, 8.0f, 1e-4f) << "then the pose of the frame itself";
}

TEST_F(SceneTest, KeyframesRecordEveryLimbAndKeepTimesInOrder) {
    const int32_t a = makeCube(1);
    addLimb(a, 1);
    addLimb(a, 2);
    ObjectRecord &o = scene.object(a);
    setLimb(a, 1, {1, 0, 0});
    setKeyframe(o, 20);
    ASSERT_EQ(o.tree->tracks.size(), 2u) << "one track per limb above the root";
    EXPECT_EQ(o.tree->tracks[0].positions.size(), 2u) << "a key at 0 and the new one";
    EXPECT_FLOAT_EQ(o.animation.totalFrames, 20.0f);
    setLimb(a, 1, {3, 0, 0}, {0, 90, 0});
    setKeyframe(o, 10); // inserted between 0 and 20
    setKeyframe(o, 20); // overwritten
    const auto &keys = o.tree->tracks[0].positions;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].time, 10.0f);
    EXPECT_EQ(keys[2].value.x, 3.0f);
    // Played back, frame 10 gives the limb the matrix it had when recorded.
    o.animation.currentFrame = 10;
    applyAnimation(o);
    const Matrix &m = o.tree->nodes[size_t(o.tree->nodeOf(1))].local;
    expectNear(transformPoint({0, 0, 1}, m), {4, 0, 0});
    deleteKeyframe(o, 10);
    deleteKeyframe(o, 0); // frame 0 stays
    EXPECT_EQ(o.tree->tracks[0].positions.size(), 2u);
    EXPECT_EQ(o.tree->tracks[0].positions[0].time, 0.0f);
}

TEST_F(SceneTest, ClonesShareGeometryUntilOneChangesAndOutliveTheSource) {
    const int32_t a = makeCube(1, 2);
    const int32_t b = scene.cloneObject(2, a);
    ASSERT_GT(b, 0);
    EXPECT_EQ(scene.object(a).tree->meshes[0].geometry, scene.object(b).tree->meshes[0].geometry);
    Geometry &changed = scene.object(b).tree->geometryToChange(0);
    changed.vertices[0].u += 0.5f;
    EXPECT_NE(scene.object(a).tree->meshes[0].geometry->vertices[0].u, changed.vertices[0].u);
    scene.deleteObject(a);
    EXPECT_EQ(scene.objectSlot(1), 0);
    EXPECT_EQ(scene.object(b).tree->meshes[0].geometry->vertices.size(), 24u);
}

TEST_F(SceneTest, TexturesAreCountedAndFreedWithTheirLastUser) {
    const int32_t a = makeCube(1), b = makeCube(2);
    const int32_t red = scene.textures.fromColour(0xFF0000);
    scene.setLimbTexture(scene.object(a), 0, red);
    scene.setLimbTexture(scene.object(b), 0, red);
    scene.textures.release(red); // the caller's reference
    EXPECT_EQ(scene.textures.fromColour(0xFF0000), red) << "the cache hands out the same texture";
    scene.textures.release(red);
    scene.deleteObject(a);
    EXPECT_TRUE(scene.textures.isUsed(red));
    scene.deleteObject(b);
    EXPECT_FALSE(scene.textures.isUsed(red));
    EXPECT_EQ(scene.textures.count(), 0);
}

TEST_F(SceneTest, TablesGrowForEveryObjectNumberAndEmptyAgain) {
    scene.camera.autoCamera = false;
    for (int round = 0; round < 2; ++round) {
        for (int n = 1; n <= kMaxObjectNumber; ++n)
            ASSERT_GT(makeCube(n), 0) << n;
        EXPECT_EQ(scene.objects.count(), kMaxObjectNumber + 1);
        EXPECT_GE(scene.objects.capacity(), kMaxObjectNumber);
        for (int n = 1; n <= kMaxObjectNumber; ++n)
            scene.deleteObject(scene.objectSlot(n));
        EXPECT_EQ(scene.objects.count(), 1);
        EXPECT_EQ(scene.items->pool.count(), 1) << "every render item went with its object";
    }
    EXPECT_EQ(scene.createObject(kMaxObjectNumber + 1, scene.treeFromMesh(makeCubeMesh(), 0), 3, {}), 0)
        << "a number beyond the map is refused, not written past its end";
}

} // namespace
} // namespace engine3d
