// The render pass against a device that records its calls: which objects it draws in which pass
// and order (opaque by texture, ghosts far to near, the depth-clear pass near to far, locked
// objects last without depth test), culling, state caching, and no device at all without objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/surface.h"
#include "engine3d/primitives.h"
#include "engine3d/render_pass.h"
#include "engine3d/scene.h"
#include "vm/machine.h"

namespace engine3d {
namespace {

// Filled by the device through a reference, so the record outlives each device the scene makes and
// destroys.
struct Recorded {
    std::vector<std::string> calls;
    std::vector<float> drawnAtZ; // the world z of every draw, in order
    std::vector<float> drawnAtX;
    int stateChanges = 0;
    int frames = 0;
};

class RecordingBuffer : public DeviceBuffer {};
class RecordingTexture : public DeviceTexture {};

// Stands in for a real device and logs draws, depth clears, front viewports and state changes into
// Recorded.
class RecordingDevice : public RenderDevice {
  public:
    explicit RecordingDevice(Recorded &r) : r_(r) {}
    bool beginFrame(const display::Surface &) override {
        ++r_.frames;
        return true;
    }
    void endFrame(display::Surface &) override {}
    void clearDepth() override { r_.calls.push_back("clear depth"); }
    void setViewport(const Viewport &v) override {
        // A viewport with a max depth of 0 is recorded as the front viewport, which the locked
        // pass is expected to set.
        if (v.maxDepth == 0.0f)
            r_.calls.push_back("front viewport");
    }
    void setProjection(const Matrix &) override {}
    void setView(const Matrix &) override {}
    // Kept so that draw can record where the object was placed.
    void setWorld(const Matrix &world) override { world_ = world; }
    void setStates(const RenderStates &s) override {
        ++r_.stateChanges;
        states_ = s;
    }
    void setMaterials(const Materials &) override {}
    void setAmbientColour(uint32_t) override {}
    void setLight(int, const LightParameters &) override {}
    int maxLights() const override { return 8; }
    void setFog(const FogParameters &) override {}
    std::unique_ptr<DeviceTexture> createTexture(int, int, const uint32_t *, bool) override {
        return std::make_unique<RecordingTexture>();
    }
    void setTexture(DeviceTexture *) override {}
    std::unique_ptr<DeviceBuffer> createBuffer(const std::vector<Vertex> &, const std::vector<uint32_t> &) override {
        return std::make_unique<RecordingBuffer>();
    }
    void draw(DeviceBuffer &, uint32_t) override {
        // The translation row of the last world matrix gives the drawn object's world position.
        r_.drawnAtZ.push_back(world_.translationRow().z);
        r_.drawnAtX.push_back(world_.translationRow().x);
        // The label comes from the last states sent: blending marks a ghost, and no depth test
        // adds "in front".
        r_.calls.push_back(std::string(states_.blend ? "ghost" : "draw") + (states_.depthTest ? "" : " in front"));
    }
    std::string description() const override { return "recording"; }

  private:
    Recorded &r_;
    Matrix world_;
    RenderStates states_;
};

// A scene with no display behind it, whose device factory hands out recording devices bound to
// recorded.
class RenderPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene.capsWithoutDisplay.ghostBlendMode = 1;
        scene.capsWithoutDisplay.ghostBlendPair = 7;
        // Keeps the camera where the scene starts it, so that making objects does not move the
        // view.
        scene.camera.autoCamera = false;
        scene.makeDevice = [this] { return std::make_unique<RecordingDevice>(recorded); };
    }
    // rebuildRoot runs after the position is set so the change reaches the object before the next
    // render.
    int32_t cubeAt(int number, float z, float x = 0) {
        const int32_t slot = scene.createObject(number, scene.treeFromMesh(makeCubeMesh(), 0), 3, {1, 1, 1});
        display::RenderItem &r = scene.itemOf(scene.object(slot));
        r.positionX = x;
        r.positionZ = z;
        scene.rebuildRoot(scene.object(slot));
        return slot;
    }
    display::RenderItem &item(int32_t slot) { return scene.itemOf(scene.object(slot)); }
    void render() { renderOnto(scene, target); }

    std::unique_ptr<vm::Machine> machine = vm::createMachine();
    Scene scene{*machine};
    Recorded recorded;
    display::Surface target{64, 48, 16};
};

TEST_F(RenderPassTest, NoObjectsNoDevice) {
    render();
    EXPECT_FALSE(scene.deviceTried) << "a program without 3D objects never asks for a device";
    EXPECT_EQ(recorded.frames, 0);
}

// Opaque objects draw in list order (300, 50); ghosts far to near (400, 40); after the depth clear
// near to far (20, 200); the locked one last (5). Seven cubes of 12 triangles each give 84
// triangles in total.
TEST_F(RenderPassTest, PassesDrawInTheirOrders) {
    // Made in list order a..f: two opaque, two ghosts, two after the depth clear, one locked.
    const int32_t opaqueFar = cubeAt(1, 300), opaqueNear = cubeAt(2, 50);
    const int32_t ghostNear = cubeAt(3, 40), ghostFar = cubeAt(4, 400);
    const int32_t clearFar = cubeAt(5, 200), clearNear = cubeAt(6, 20);
    const int32_t locked = cubeAt(7, 5);
    item(ghostNear).ghost = item(ghostFar).ghost = 1;
    item(clearFar).drawAfterDepthClear = item(clearNear).drawAfterDepthClear = 1;
    item(locked).lockedToScreen = 1;
    (void)opaqueFar, (void)opaqueNear;
    render();
    const std::vector<float> order{300, 50, 400, 40, 20, 200, 5};
    EXPECT_EQ(recorded.drawnAtZ, order);
    const std::vector<std::string> calls{"draw", "draw", "ghost",          "ghost",        "clear depth",
                                         "draw", "draw", "front viewport", "draw in front"};
    EXPECT_EQ(recorded.calls, calls);
    EXPECT_EQ(scene.indexesDrawn / 3, 7 * 12);
}

// Among equal depths the later object (x = 1) draws first, in the ghost pass and again after the
// depth clear.
TEST_F(RenderPassTest, EqualDepthsDrawTheLaterObjectFirst) {
    const int32_t a = cubeAt(1, 100, -1), b = cubeAt(2, 100, 1);
    item(a).ghost = item(b).ghost = 1;
    render();
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"ghost", "ghost"}));
    EXPECT_EQ(recorded.drawnAtX, (std::vector<float>{1, -1})) << "b, later in the list, first";
    recorded = {};
    item(a).ghost = item(b).ghost = 0;
    item(a).drawAfterDepthClear = item(b).drawAfterDepthClear = 1;
    render();
    EXPECT_EQ(recorded.calls.front(), "clear depth");
    EXPECT_EQ(recorded.drawnAtX, (std::vector<float>{1, -1}));
}

// The cube behind the camera (z -50), the one off to the side (x 1000 at z 150) and the far one (z
// 5000) are culled; the one at z 50 is kept despite x 1000. That leaves 2 draws.
TEST_F(RenderPassTest, ObjectsOutsideTheViewAreCulledUnlessGlued) {
    const int32_t behind = cubeAt(1, -50), aside = cubeAt(2, 150, 1000), farAway = cubeAt(3, 5000);
    const int32_t visible = cubeAt(4, 150);
    const int32_t near = cubeAt(5, 50, 1000); // nearer than 100: the side tests are not made
    render();
    EXPECT_EQ(item(behind).culled, 1);
    EXPECT_EQ(item(aside).culled, 1);
    EXPECT_EQ(item(farAway).culled, 1);
    EXPECT_EQ(item(visible).culled, 0);
    EXPECT_EQ(item(near).culled, 0);
    EXPECT_EQ(recorded.drawnAtZ.size(), 2u);
    // Gluing the behind cube to the visible one exempts it from culling on the next render.
    scene.glue(behind, visible, 0);
    render();
    EXPECT_EQ(item(behind).culled, 0) << "a glued object is never culled";
}

// Fifty cubes drawn one after another with equal settings need a single setStates.
TEST_F(RenderPassTest, StatesAreSentOnlyWhenTheyChange) {
    for (int n = 1; n <= 50; ++n)
        cubeAt(n, 100 + float(n));
    render();
    EXPECT_EQ(recorded.stateChanges, 1) << "fifty objects with the same settings";
    item(scene.objectSlot(10)).wireframe = 1;
    recorded = {};
    render();
    // One wireframe cube amid the solid ones forces a change into wireframe and a change back, so
    // 3 in all.
    EXPECT_EQ(recorded.stateChanges, 3) << "solid, wireframe for one object, solid again";
}

// A hidden object and an object whose only mesh is hidden both produce no draw and no drawn
// indexes.
TEST_F(RenderPassTest, HiddenObjectsAndLimbsAreLeftOut) {
    const int32_t a = cubeAt(1, 100), b = cubeAt(2, 120);
    item(a).visible = 0;
    scene.object(b).tree->meshes[0].visible = false;
    render();
    EXPECT_TRUE(recorded.drawnAtZ.empty());
    EXPECT_EQ(scene.indexesDrawn, 0);
}

} // namespace
} // namespace engine3d
