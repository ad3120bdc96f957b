// Collision of 3D objects on one machine: the detector objects of every object's MeshNodes (built
// from its collision mode when a query needs them), the user collision boxes, the StaticWorld,
// the automatic collision switch and the results the correction and hit-point queries read.
//
// Correctness rules:
//  1. An object has detector objects only while it exists, has collision on, is not static, has
//     no collision box and is not locked to the screen; they are rebuilt whenever its tree, mode,
//     sizes or the visibility or geometry of a MeshNode changed.
//  2. Answers come from the detector's pairs, brought up to date whenever the scene changed (only
//     objects that moved are tested again): asking about another object never returns what an
//     earlier question found.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine3d/collision/detector.h"
#include "engine3d/collision/static_world.h"
#include "engine3d/scene.h"

namespace engine3d::collision {

// The detector objects of one object and what they were built from.
struct ObjectShapes {
    std::vector<Detector::Handle> handles; // one per MeshNode (0: none)
    const FrameTree *tree = nullptr;
    int mode = 0;
    Vec3 size;
    std::vector<std::pair<const Geometry *, uint64_t>> geometry; // per MeshNode; null when hidden
    // What the MeshNodes were last placed from: a pose that is the same needs no new placing.
    std::vector<Matrix> locals;
    Matrix pivot, rootPose;
    Vec3 limbOffset, limbRotation, limbScale;
    int32_t lastReported = 0; // the last raw result of object hit
};

class ObjectCollision {
  public:
    explicit ObjectCollision(Scene &scene) : scene_(scene) {}

    Detector detector;
    StaticWorld world;
    bool automatic = true;
    DVec3 boxCorrection, staticCorrection, staticHitPoint;
    int staticTextureAddressing = 0;
    bool staticOption = false;

    // A new run: every shape, result and the StaticWorld gone (texture references go with the
    // scene's texture table).
    void reset();
    // The object of a slot is being deleted (slot 0: all of them).
    void released(int32_t slot);
    // The object's shapes must be built again at the next query (mode or switch changed).
    void invalidate(int32_t slot);
    // The object moved: when nothing else changed since the last query, only it is placed again.
    void posed(int32_t slot, bool wasDirty);

    // Object collision: the raw result for `slot` against the object `other` (0: any).
    int32_t query(int32_t slot, int32_t other);
    ObjectShapes &shapesOf(int32_t slot);

    // Detector objects registered at the moment (for tests).
    size_t detectorObjects() const { return detector.size(); }

  private:
    Scene &scene_;
    std::vector<ObjectShapes> shapes_;
    std::vector<int32_t> posed_; // objects moved since the last query, when nothing else changed
    bool tested_ = false;

    bool takesPart(int32_t slot);
    bool samePose(const ObjectShapes &shapes, const ObjectRecord &o) const;
    void sync(int32_t slot);
    void drop(ObjectShapes &shapes);
    void refresh();
    int32_t boxQuery(int32_t slot, int32_t other);
};

// The machine's object collision state; nullptr when the 3D family is not installed.
ObjectCollision *collisionOf(const vm::Machine &m);

// Shapes of a MeshNode for each collision mode (mode 0 and unknown modes: none).
bool shapeFor(const MeshNode &mesh, int mode, const Vec3 &size, ShapeSpec &out);

} // namespace engine3d::collision
