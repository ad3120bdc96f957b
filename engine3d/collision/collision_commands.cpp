// The collision commands: the automatic switch, collision on and off, collision modes and user
// boxes, the object hit and collision queries with their correction vector, and the StaticWorld
// commands with their box and line tests.
#include <cmath>

#include "engine3d/collision/collision_commands.h"
#include "engine3d/collision/object_collision.h"
#include "engine3d/collision/static_drawing.h"
#include "engine3d/collision/static_file_commands.h"
#include "engine3d/command_support.h"

namespace engine3d {
namespace {

using collision::DVec3;
using collision::ObjectCollision;

// The values collisionMode<> stores in an object's collisionMode. Each command entry fixes one of
// them at compile time, so these commands can store no other value.
constexpr int kModeBoundingSphere = 51, kModeBoundingBox = 52, kModeTriangles = 99;

// The scene and collision state of a command, with the object of operand `k` checked.
struct Target {
    // Null when the machine has no scene. object then stays null too.
    Scene *scene = nullptr;
    // Null when the machine has no collision family. object is looked up only when both pointers
    // are set, so a non-null object means both are usable.
    ObjectCollision *collision = nullptr;
    ObjectRecord *object = nullptr;
    // Filled by existingObject. Used as the key into the collision state (invalidate, query,
    // shapesOf).
    int32_t slot = 0;
};
// Callers test only t.object. It is non-null just when the scene and collision state exist and
// operand k names an existing object.
Target objectOperand(const Operands &op, int k) {
    Target t;
    t.scene = sceneOf(op.machine);
    t.collision = collision::collisionOf(op.machine);
    if (t.scene && t.collision)
        t.object = existingObject(*t.scene, op.integer(k), &t.slot);
    return t;
}

// Without a collision family this does nothing.
template <bool kOn> void automaticCollision(vm::Machine &m) {
    if (ObjectCollision *c = collision::collisionOf(m))
        c->automatic = kOn;
}

template <bool kOn> void collisionSwitch(vm::Machine &m) {
    Operands op(m, 1);
    Target t = objectOperand(op, 0);
    if (!t.object)
        return;
    // Each command here that changes a field the collision state reads then calls invalidate(slot)
    // for that object.
    t.object->collisionEnabled = kOn ? 1 : 0;
    t.collision->invalidate(t.slot);
}

template <int kMode> void collisionMode(vm::Machine &m) {
    Operands op(m, 1);
    Target t = objectOperand(op, 0);
    if (!t.object)
        return;
    t.object->collisionMode = kMode;
    // Choosing a mode also clears hasCollisionBox, so the object has no user box until
    // makeCollisionBox runs again.
    t.object->hasCollisionBox = 0;
    t.collision->invalidate(t.slot);
}

// obj, x1, y1, z1, x2, y2, z2, rotates.
void makeCollisionBox(vm::Machine &m) {
    Operands op(m, 8);
    Target t = objectOperand(op, 0);
    if (!t.object)
        return;
    ObjectRecord &o = *t.object;
    // Corners given the wrong way round describe the same box.
    const Vec3 a{op.real(1), op.real(2), op.real(3)}, b{op.real(4), op.real(5), op.real(6)};
    // Corners (2, 0, 5) and (-1, 3, 1) give min (-1, 0, 1), max (2, 3, 5) and centre (0.5, 1.5,
    // 3). fmin and fmax return the other operand when one is NaN.
    o.boxMin = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
    o.boxMax = {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
    o.boxCentre = (o.boxMin + o.boxMax) * 0.5f;
    o.hasCollisionBox = 1;
    // A rotates operand of exactly 1 stores 0 here. Any other value, such as 0, 2 or -1, stores 1.
    o.collisionBoxAxisAligned = op.integer(7) == 1 ? 0 : 1;
    t.collision->invalidate(t.slot);
}

void deleteCollisionBox(vm::Machine &m) {
    Operands op(m, 1);
    Target t = objectOperand(op, 0);
    if (!t.object)
        return;
    t.object->hasCollisionBox = 0;
    t.collision->invalidate(t.slot);
}

// result, obj, other: object hit reports a collision only when the last one it reported was none.
template <bool kEdge> void objectCollision(vm::Machine &m) {
    Operands op(m, 3);
    Target t = objectOperand(op, 1);
    if (!t.object)
        return;
    if (t.object->limbs.empty() || !t.object->limbs[0].exists)
        return vm::raise(m, kNoLimb);
    int32_t other = 0;
    const int number = op.integer(2);
    // With number 0, other stays 0 and is passed to query as is. A nonzero number that names no
    // object ends the command without setting a result.
    if (number != 0 && !existingObject(*t.scene, number, &other))
        return;
    const int32_t raw = t.collision->query(t.slot, other);
    if (!kEdge) {
        op.result().i = raw;
        return;
    }
    // lastReported is kept per slot, and only the edge form reads or writes it. For raw values 5,
    // 5, 0, 5 starting from last 0, the results are 5, 0, 0, 5.
    int32_t &last = t.collision->shapesOf(t.slot).lastReported;
    op.result().i = last == 0 ? raw : 0;
    last = raw;
}

// Hands back component kAxis (0 x, 1 y, 2 z) of whatever boxCorrection holds, narrowed to float.
// Nothing in this command updates it.
template <int kAxis> void boxCorrection(vm::Machine &m) {
    Operands op(m, 1);
    if (ObjectCollision *c = collision::collisionOf(m))
        op.result().f = float(c->boxCorrection[kAxis]);
}

// --- the StaticWorld --------------------------------------------------------------------------

void releaseTextures(Scene &s, const std::vector<int32_t> &slots) {
    // Releases one reference for each entry, so a texture listed twice is released twice.
    for (const int32_t texture : slots)
        s.textures.release(texture);
}

// Copies every shown MeshNode of an object into the StaticWorld as it is drawn; false when a
// piece could not be added (those before it stay).
bool copyIntoWorld(Scene &s, ObjectCollision &c, int32_t slot, collision::PieceFlags flags, int32_t owner) {
    ObjectRecord &o = s.object(slot);
    // An object with no tree has nothing to copy, and that counts as success.
    if (!o.tree)
        return true;
    std::vector<Matrix> worlds;
    // worlds is indexed by node, so each mesh finds its placement through mesh.node.
    s.nodeWorlds(slot, worlds);
    bool all = true;
    for (const int k : o.tree->meshesInTreeOrder()) {
        const MeshNode &mesh = o.tree->meshes[size_t(k)];
        if (!mesh.visible || !mesh.geometry)
            continue;
        const Matrix &world = worlds[size_t(mesh.node)];
        // Normals take only the rotation part so translation cannot move them. They are then
        // renormalised because scale in the world matrix changes their length.
        const Matrix turn = rotationPart(world);
        // The mesh's own vertices are copied, so the object keeps its geometry. The indices are
        // passed unchanged because the vertex order does not change.
        std::vector<Vertex> vertices = mesh.geometry->vertices;
        for (Vertex &v : vertices) {
            const Vec3 p = transformPoint({v.x, v.y, v.z}, world);
            const Vec3 n = normalised(transformDirection({v.nx, v.ny, v.nz}, turn));
            v.x = p.x, v.y = p.y, v.z = p.z;
            v.nx = n.x, v.ny = n.y, v.nz = n.z;
        }
        bool newGroup = false;
        // A piece that fails is skipped and the loop goes on. Pieces already added stay, and the
        // result becomes false.
        if (!c.world.addPiece(mesh.texture, std::move(vertices), mesh.geometry->indices, flags, owner, newGroup)) {
            all = false;
            continue;
        }
        // A texture reference is taken only when addPiece opens a new group, and only for textures
        // above 0. The lists later returned by removeOwnedBy and clear are released through
        // releaseTextures.
        if (newGroup && mesh.texture > 0)
            s.textures.addReference(mesh.texture);
    }
    return all;
}

// obj [, mode].
template <int kOperands> void makeStaticObject(vm::Machine &m) {
    Operands op(m, kOperands);
    Target t = objectOperand(op, 0);
    if (!t.object)
        return;
    // The one-operand form uses mode 0. Owner 0 means restoreStaticObject, which removes by the
    // object's own slot, does not remove these pieces.
    const int mode = kOperands > 1 ? op.integer(1) : 0;
    if (!copyIntoWorld(*t.scene, *t.collision, t.slot, collision::PieceFlags::ofMode(mode), 0))
        vm::raise(m, kMeshConversionFailed);
}

void convertObjectToStatic(vm::Machine &m) {
    Operands op(m, 1);
    Target t = objectOperand(op, 0);
    // The isStatic check makes a second conversion of the same object do nothing.
    if (!t.object || t.object->isStatic)
        return;
    // The copy's result is ignored here. The pieces carry default flags and the object's slot as
    // owner, so restoreStaticObject can take exactly them out again.
    copyIntoWorld(*t.scene, *t.collision, t.slot, {}, t.slot);
    t.scene->itemOf(*t.object).visible = 0;
    t.object->isStatic = 1;
    t.collision->invalidate(t.slot);
}

void restoreStaticObject(vm::Machine &m) {
    Operands op(m, 1);
    Target t = objectOperand(op, 0);
    if (!t.object || !t.object->isStatic)
        return;
    // Removes the pieces this object owns and drops the texture references their groups held.
    releaseTextures(*t.scene, t.collision->world.removeOwnedBy(t.slot));
    t.scene->itemOf(*t.object).visible = 1;
    t.object->isStatic = 0;
    t.collision->invalidate(t.slot);
}

void deleteStaticObjects(vm::Machine &m) {
    Scene *s = sceneOf(m);
    ObjectCollision *c = collision::collisionOf(m);
    if (!s || !c)
        return;
    // Empties the whole StaticWorld, then walks the object list from head through next and turns
    // each static object back into a drawn one.
    releaseTextures(*s, c->world.clear());
    for (int32_t slot = s->objects.head(); slot >= 0; slot = s->objects[slot].next) {
        ObjectRecord &o = s->object(slot);
        // Slot 0 and below are skipped even when marked static.
        if (slot <= 0 || !o.isStatic)
            continue;
        o.isStatic = 0;
        s->itemOf(o).visible = 1;
        c->invalidate(slot);
    }
}

DVec3 pointOf(const Operands &op, int k) {
    return {op.real(k), op.real(k + 1), op.real(k + 2)};
}

// x1, y1, z1, x2, y2, z2.
void addStaticBox(vm::Machine &m) {
    Operands op(m, 6);
    if (ObjectCollision *c = collision::collisionOf(m))
        c->world.addBox(pointOf(op, 0), pointOf(op, 3));
}

// result, the old corners, the new corners.
void staticBoxHit(vm::Machine &m) {
    Operands op(m, 13);
    ObjectCollision *c = collision::collisionOf(m);
    if (!c)
        return;
    // ordered makes the corner order irrelevant for both the old and the new box.
    const auto before = collision::Aabb::ordered(pointOf(op, 1), pointOf(op, 4));
    const auto after = collision::Aabb::ordered(pointOf(op, 7), pointOf(op, 10));
    // The result comes from boxHit, which is given staticCorrection to write into. The static
    // correction commands read it afterwards.
    op.result().i = c->world.boxHit(before, after, c->staticCorrection);
}

// result, x1, y1, z1, x2, y2, z2, width, accuracy.
void staticLineOfSight(vm::Machine &m) {
    Operands op(m, 9);
    ObjectCollision *c = collision::collisionOf(m);
    if (!c)
        return;
    // Operand 7 is passed as the line's width. The hit point goes into staticHitPoint for the
    // static hit point commands.
    op.result().i = c->world.lineOfSight(pointOf(op, 1), pointOf(op, 4), op.real(7), c->staticHitPoint);
}

enum class Result { Correction, HitPoint };
// Reads back the last stored correction or hit point, component kAxis, narrowed from double to
// float.
template <Result kResult, int kAxis> void staticResult(vm::Machine &m) {
    Operands op(m, 1);
    if (ObjectCollision *c = collision::collisionOf(m))
        op.result().f = float((kResult == Result::Correction ? c->staticCorrection : c->staticHitPoint)[kAxis]);
}

void staticTextureAddressing(vm::Machine &m) {
    Operands op(m, 1);
    if (ObjectCollision *c = collision::collisionOf(m))
        c->staticTextureAddressing = op.integer(0);
}

template <bool kOn> void staticOption(vm::Machine &m) {
    if (ObjectCollision *c = collision::collisionOf(m))
        c->staticOption = kOn;
}

// Maps each command number to its handler. Entries are not in number order.
const vm::CommandEntry kCommands[] = {
    {7061, &automaticCollision<true>, "switch automatic collision on"},
    {7062, &automaticCollision<false>, "switch automatic collision off"},
    {7063, &collisionSwitch<true>, "switch an object's collision on"},
    {7064, &collisionSwitch<false>, "switch an object's collision off"},
    {7067, &collisionMode<kModeBoundingSphere>, "collide an object as bounding spheres"},
    {7071, &collisionMode<kModeBoundingBox>, "collide an object as bounding boxes"},
    {7074, &collisionMode<kModeTriangles>, "collide an object as its polygons"},
    {7092, &makeCollisionBox, "give an object a collision box"},
    {7093, &deleteCollisionBox, "remove an object's collision box"},
    {7519, &objectCollision<true>, "object hit"},
    {7520, &objectCollision<false>, "object collision"},
    {7575, &boxCorrection<0>, "collision correction x"},
    {7576, &boxCorrection<1>, "collision correction y"},
    {7577, &boxCorrection<2>, "collision correction z"},
    {7005, &makeStaticObject<1>, "make a static object"},
    {7007, &makeStaticObject<2>, "make a static object with a mode"},
    {7095, &convertObjectToStatic, "convert an object to static"},
    {7096, &restoreStaticObject, "restore a static object"},
    {7006, &deleteStaticObjects, "delete the static objects"},
    {7091, &addStaticBox, "add a static collision box"},
    {7571, &staticBoxHit, "static box hit"},
    {7572, &staticResult<Result::Correction, 0>, "static correction x"},
    {7573, &staticResult<Result::Correction, 1>, "static correction y"},
    {7574, &staticResult<Result::Correction, 2>, "static correction z"},
    {7578, &staticLineOfSight, "static line of sight"},
    {7579, &staticResult<Result::HitPoint, 0>, "static hit point x"},
    {7580, &staticResult<Result::HitPoint, 1>, "static hit point y"},
    {7581, &staticResult<Result::HitPoint, 2>, "static hit point z"},
    {7088, &loadStaticObjects, "load static objects"},
    {7089, &saveStaticObjects, "save static objects"},
    {7098, &staticTextureAddressing, "static texture addressing"},
    {7099, &staticOption<false>, "static option off"},
    {7100, &staticOption<true>, "static option on"},
};

// Camera follow against the StaticWorld: a thick line from the followed point to the desired
// position (on a hit the desired position becomes the hit point and is remembered), then a box of
// half size (2c, c, 2c) moved from the remembered position to the desired one and pushed out.
bool obstructFollowingCamera(collision::StaticWorld &world, const Vec3 &from, Vec3 &desired, Vec3 &remembered,
                             float clearance) {
    // The StaticWorld works in doubles and the camera in floats, so values are converted both
    // ways.
    const auto toDouble = [](const Vec3 &v) { return DVec3{v.x, v.y, v.z}; };
    const auto toFloat = [](const DVec3 &v) { return Vec3{float(v.x), float(v.y), float(v.z)}; };
    bool obstructed = false;
    DVec3 hit;
    // On a hit, both desired and remembered jump to the hit point, so the swept box below starts
    // and ends there.
    if (world.lineOfSight(toDouble(from), toDouble(desired), clearance, hit)) {
        desired = remembered = toFloat(hit);
        obstructed = true;
    }
    // With clearance 1 the box has half size (2, 1, 2), so it spans 4 by 2 by 4 around each
    // position.
    const DVec3 half{2.0 * clearance, clearance, 2.0 * clearance};
    const DVec3 was = toDouble(remembered), goal = toDouble(desired);
    DVec3 correction;
    if (world.boxHit({was - half, was + half}, {goal - half, goal + half}, correction)) {
        // The correction is added to the goal the box was swept to, pushing desired out of the
        // geometry.
        desired = toFloat(goal + correction);
        obstructed = true;
    }
    // True when either test changed desired.
    return obstructed;
}

} // namespace

void installCollision(vm::Machine &m, Scene &scene) {
    vm::registerCommands(m, kCommands);
    // The state is owned by the machine's families. The hooks below keep references to it and to
    // scene, so both must outlive the scene's use of those hooks.
    auto &state = m.families.put(std::make_unique<ObjectCollision>(scene));
    // Object release and posing in the scene are forwarded to the collision state by slot.
    scene.onObjectReleased.push_back([&state](int32_t slot) { state.released(slot); });
    scene.onObjectPosed.push_back([&state](int32_t slot, bool wasDirty) { state.posed(slot, wasDirty); });
    scene.followObstruction = [&state](const Vec3 &from, Vec3 &desired, Vec3 &remembered, float clearance) {
        return obstructFollowingCamera(state.world, from, desired, remembered, clearance);
    };
    // Scenery entry pair: the first tells whether the StaticWorld has anything to draw, the second
    // draws it.
    scene.scenery.push_back(
        {[&state] { return collision::hasDrawnScenery(state.world); },
         [&scene, &state](RenderDevice &device) { collision::drawStaticWorld(scene, state, device); }});
    // Every program run starts by resetting the collision state, when the machine has one.
    m.runStartHooks.push_back([](vm::Machine &machine) {
        if (ObjectCollision *c = collision::collisionOf(machine))
            c->reset();
    });
}

} // namespace engine3d
