// Object commands: the primitive shapes, objects from meshes, deletion and cloning, visibility,
// ghosting, locking, the depth-clear pass and the set object switches.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "display/display_device.h"
#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"
#include "engine3d/primitives.h"
#include "engine3d/smoothing.h"

namespace engine3d {
namespace {

// Collision modes of the shapes (the collision commands build their shapes from them).
enum CollisionMode {
    kCollisionBox = 1,
    kCollisionSphere = 2,
    kCollisionCube = 3,
    kCollisionCylinder = 4,
    kCollisionCone = 5,
    kCollisionFlat = 6,
    kCollisionMeshBoxes = 52,
    kCollisionTriangles = 99,
};

// A one-limb object drawing a shape's geometry.
void makeShape(Scene &s, int number, std::shared_ptr<Geometry> geometry, int mode, const Vec3 &size,
               bool cullBackFaces) {
    // The tree is built with texture 0, and a zero slot from createObject is raised as out of
    // memory.
    const int32_t slot = s.createObject(number, s.treeFromGeometry(std::move(geometry), 0), mode, size);
    if (!slot)
        return vm::raise(s.machine, kNoMemory);
    ObjectRecord &o = s.object(slot);
    // Every shape gets a collision box that is flagged as not axis-aligned.
    o.hasCollisionBox = 1;
    o.collisionBoxAxisAligned = 0;
    s.itemOf(o).backFaceCulling = cullBackFaces ? 1 : 0;
}

// The shared geometry of a stored shape scaled to (sx, sy, sz).
std::shared_ptr<Geometry> scaledShape(Scene &s, const char *name, MeshRecord (*make)(), float sx, float sy, float sz) {
    char key[96];
    // Sizes are printed as exact hex floats, e.g. "box 0x1p+0 0x1p+1 0x1.8p+1" for 1, 2, 3, so
    // only equal sizes give the same key.
    std::snprintf(key, sizeof key, "%s %a %a %a", name, double(sx), double(sy), double(sz));
    // The lambda builds the stored shape from the unit mesh scaled by the three factors.
    return s.shapeGeometry(key, [&] {
        MeshRecord mesh = make();
        scaleMesh(mesh, sx, sy, sz);
        return mesh;
    });
}

// Wraps makeBoxMesh as the no-argument maker that scaledShape takes; the size comes from the
// scaling.
MeshRecord unitBox() {
    return makeBoxMesh(1, 1, 1);
}

// obj, width, height, depth.
void makeBox(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    // Nothing is made without a scene or when the object number is not free.
    if (!s || !freeObjectNumber(*s, op.integer(0)))
        return;
    const float w = op.real(1), h = op.real(2), d = op.real(3);
    makeShape(*s, op.integer(0), scaledShape(*s, "box", &unitBox, w, h, d), kCollisionBox, {w, h, d}, true);
}

enum class Shape { Sphere, Cube, Cylinder, Cone };

// obj, size.
template <Shape kShape> void makeSized(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    if (!s || !freeObjectNumber(*s, op.integer(0)))
        return;
    const float size = op.real(1);
    // The sphere passes half the size as its first collision size; the cylinder and cone pass half
    // the size, then the full size.
    switch (kShape) {
    case Shape::Sphere:
        return makeShape(*s, op.integer(0), scaledShape(*s, "sphere", &makeSphereMesh, size, size, size),
                         kCollisionSphere, {size / 2, 0, 0}, true);
    case Shape::Cube:
        return makeShape(*s, op.integer(0), scaledShape(*s, "cube", &makeCubeMesh, size, size, size), kCollisionCube,
                         {size, size, size}, true);
    case Shape::Cylinder:
        return makeShape(*s, op.integer(0), scaledShape(*s, "cylinder", &makeCylinderMesh, size, size, size),
                         kCollisionCylinder, {size / 2, size, 0}, true);
    case Shape::Cone:
        return makeShape(*s, op.integer(0), scaledShape(*s, "cone", &makeConeMesh, size, size, size), kCollisionCone,
                         {size / 2, size, 0}, true);
    }
}

// obj, width, height: drawn from both sides.
void makePlain(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    if (!s || !freeObjectNumber(*s, op.integer(0)))
        return;
    const float w = op.real(1), h = op.real(2);
    // The depth factor is 1, and back faces are not culled, so it shows from both sides.
    makeShape(*s, op.integer(0), scaledShape(*s, "plain", &makePlainMesh, w, h, 1), kCollisionFlat, {w, h, 1}, false);
}

// obj, then three corners: drawn from both sides.
void makeTriangle(vm::Machine &m) {
    Operands op(m, 10);
    Scene *s = sceneOf(m);
    if (!s || !freeObjectNumber(*s, op.integer(0)))
        return;
    auto corner = [&](int k) { return Vec3{op.real(k), op.real(k + 1), op.real(k + 2)}; };
    // Built straight from the corners, not through the shape store, with an empty size and both
    // sides drawn.
    makeShape(*s, op.integer(0), geometryFromMesh(makeTriangleMesh(corner(1), corner(4), corner(7))),
              kCollisionTriangles, {}, false);
}

// obj, mesh, image: a one-limb object of the mesh, textured with the image (0 none).
void makeObject(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    if (!s || !freeObjectNumber(*s, op.integer(0)))
        return;
    const MeshRecord *mesh = existingMesh(*s, op.integer(1));
    if (!mesh)
        return;
    int32_t imageSlot = 0;
    const int32_t texture = s->textureOfImage(op.integer(2), &imageSlot);
    // A negative texture ends the command; image 0 gives texture 0, no texture.
    if (texture < 0)
        return;
    const int32_t slot = s->createObject(op.integer(0), s->treeFromMesh(*mesh, texture), kCollisionMeshBoxes, {});
    if (!slot)
        return vm::raise(m, kNoMemory);
    // The image number and its slot are kept on the root limb.
    LimbRecord &root = s->object(slot).limbs[0];
    root.textureImage = op.integer(2);
    root.textureImageSlot = imageSlot;
}

void deleteObject(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    int32_t slot = 0;
    if (s && existingObject(*s, op.integer(0), &slot))
        s->deleteObject(slot);
}

// new obj, source obj: an existing object of the new number is replaced.
void cloneObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    const int number = op.integer(0);
    int32_t source = 0;
    if (!s)
        return;
    // A bad new number raises kBadObject, but a missing source or cloning an object onto itself
    // does nothing.
    if (!Scene::validObject(number))
        return vm::raise(m, kBadObject);
    if (!existingObject(*s, op.integer(1), &source) || number == op.integer(1))
        return;
    // The object already at the new number is deleted first, so the number is free for the clone.
    s->deleteObject(s->objectSlot(number));
    if (!s->cloneObject(number, source))
        vm::raise(m, kNoMemory);
}

// ---- display switches ---------------------------------------------------------------------------

enum class Switch { Hide, Show, GhostOn, GhostOff, LockOn, LockOff, DepthClearOn, DepthClearOff };

// Ghosting works only where the caps report a blend mode; without one the ghost commands change
// nothing.
bool alphaBlending(const Scene &s) {
    return s.caps().ghostBlendMode != 0;
}

template <Switch kSwitch> void objectSwitch(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    display::RenderItem &r = s->itemOf(*o);
    switch (kSwitch) {
    case Switch::Hide:
    case Switch::Show:
        // A static object keeps its visibility.
        if (!o->isStatic)
            r.visible = kSwitch == Switch::Show;
        break;
    case Switch::GhostOn:
    case Switch::GhostOff:
        if (alphaBlending(*s)) {
            r.ghost = kSwitch == Switch::GhostOn;
            // Plain ghosting resets the blend mode to 0; ghostWithMode sets it.
            r.ghostMode = 0;
        }
        break;
    case Switch::LockOn:
    case Switch::LockOff:
        r.lockedToScreen = kSwitch == Switch::LockOn;
        break;
    case Switch::DepthClearOn:
    case Switch::DepthClearOff:
        r.drawAfterDepthClear = kSwitch == Switch::DepthClearOn;
        break;
    }
    // The scene is marked dirty for every switch, even a hide of a static object.
    s->sceneDirty = true;
}

// obj, mode.
void ghostWithMode(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o || !alphaBlending(*s))
        return;
    display::RenderItem &r = s->itemOf(*o);
    r.ghost = 1;
    r.ghostMode = int16_t(op.integer(1));
    s->sceneDirty = true;
}

// obj, fill, transparency, cull [, filter [, light [, fog [, ambient]]]].
template <int kSwitches> void setObject(vm::Machine &m) {
    // kSwitches runs from 3 to 7 in the table, so the operands are the object plus that many
    // switches.
    Operands op(m, 1 + kSwitches);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    applyDrawingSwitches(s->itemOf(*o), op, kSwitches);
    s->sceneDirty = true;
}

// obj, percent: normals smoothed across edges bending by up to percent of a half turn (0 flat).
void smoothObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    s->normaliseNormals = false;
    // The percent becomes a share of pi: 50 gives 0.5 * pi, about 1.571 radians.
    const float share = float(op.integer(1)) / 100.0f;
    // Each mesh of the tree is smoothed through geometryToChange.
    for (size_t k = 0; k < o->tree->meshes.size(); ++k)
        smoothNormals(o->tree->geometryToChange(int(k)), share * 3.14159265f);
    s->sceneDirty = true;
    // endSlice is set only when auto refresh is on.
    if (m.autoRefresh)
        m.endSlice = true;
}

template <bool kOn> void globalWireframe(vm::Machine &m) {
    if (Scene *s = sceneOf(m))
        s->globalWireframe = kOn;
}

// mode: 0 none, 1 point, 2 linear mipmap filtering.
void mipmapMode(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    const int mode = op.integer(0);
    // Modes outside 0 to 2 and the current mode are ignored; a new mode is kept only when the caps
    // report mipmapping.
    if (!s || mode < 0 || mode > 2 || mode == s->mipmapMode)
        return;
    if (s->caps().mipmapping)
        s->mipmapMode = mode;
}

template <bool kAfter2d> void drawOrder(vm::Machine &m) {
    Scene *s = sceneOf(m);
    // Does nothing without a display.
    if (s && s->display)
        s->display->draw3dAfter2d = kAfter2d;
}

// Each entry pairs a command number with its handler and description; setObject appears once per
// switch count.
constexpr vm::CommandEntry kObjectCommands[] = {
    {7041, &makeBox, "make a box object"},
    {7042, &makeSized<Shape::Sphere>, "make a sphere object"},
    {7043, &makeSized<Shape::Cube>, "make a cube object"},
    {7044, &makeSized<Shape::Cylinder>, "make a cylinder object"},
    {7045, &makeSized<Shape::Cone>, "make a cone object"},
    {7046, &makePlain, "make a flat rectangle object"},
    {7047, &makeTriangle, "make a one-triangle object"},
    {7008, &makeObject, "make an object from a mesh"},
    {7009, &deleteObject, "delete an object"},
    {7264, &cloneObject, "clone an object"},
    {7023, &objectSwitch<Switch::Hide>, "hide an object"},
    {7024, &objectSwitch<Switch::Show>, "show an object"},
    {7025, &objectSwitch<Switch::GhostOn>, "ghost an object"},
    {7050, &ghostWithMode, "ghost an object with a blend mode"},
    {7026, &objectSwitch<Switch::GhostOff>, "stop ghosting an object"},
    {7032, &objectSwitch<Switch::LockOn>, "lock an object to the screen"},
    {7033, &objectSwitch<Switch::LockOff>, "unlock an object from the screen"},
    {7076, &objectSwitch<Switch::DepthClearOn>, "draw an object after clearing the depth buffer"},
    {7077, &objectSwitch<Switch::DepthClearOff>, "draw an object in the normal passes"},
    {7010, &setObject<3>, "set an object's fill, transparency and culling"},
    {7039, &setObject<4>, "set an object's switches and texture filtering"},
    {7040, &setObject<5>, "set an object's switches, filtering and lighting"},
    {7048, &setObject<6>, "set an object's switches, filtering, lighting and fog"},
    {7049, &setObject<7>, "set an object's switches, filtering, lighting, fog and ambient light"},
    {7034, &smoothObject, "smooth an object's shading across its edges"},
    {7090, &globalWireframe<true>, "draw static geometry in wireframe"},
    {7094, &globalWireframe<false>, "draw static geometry solid"},
    {7097, &mipmapMode, "set the mipmap filtering"},
    {7931, &drawOrder<false>, "draw the 3D scene before the 2D drawing"},
    {7932, &drawOrder<true>, "draw the 3D scene after the 2D drawing"},
};

} // namespace

void registerObjectCommands(vm::Machine &m) {
    // Adds every entry of kObjectCommands to the machine.
    vm::registerCommands(m, kObjectCommands);
}

} // namespace engine3d
