// Limb commands: adding limbs made from meshes, changing their geometry, offsets, rotations and
// scales, linking a limb under another, showing and hiding, the limb list, and the queries.
#include <cmath>

#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"
#include "services/query_list.h"

namespace engine3d {
namespace {

// A mesh operand that may be 0 for "none": 7001 outside 0..65534, 7003 for a missing mesh.
bool meshOrNone(Scene &s, int number, const MeshRecord *&mesh) {
    // The mesh is cleared first, so the caller sees nullptr both for "none" and for a failed
    // lookup. Number 0 succeeds with no mesh, which makes addLimb create an empty limb.
    mesh = nullptr;
    if (number == 0)
        return true;
    mesh = existingMesh(s, number);
    return mesh != nullptr;
}

// Hangs the mesh's geometry on a limb's node.
void addMeshToLimb(ObjectRecord &o, int node, int limb, const MeshRecord &mesh, int32_t texture) {
    MeshNode meshNode;
    meshNode.geometry = geometryFromMesh(mesh);
    meshNode.node = node;
    meshNode.limb = limb;
    meshNode.texture = texture;
    // The new node copies the limb's current visibility, so a hidden limb stays hidden after its
    // geometry is added or replaced.
    meshNode.visible = o.limbs[size_t(limb)].visible != 0;
    // Meshes are tied to limbs through their limb field, and changeLimbMesh, limbVisibility and
    // the texture name query find them by scanning this list.
    o.tree->meshes.push_back(std::move(meshNode));
}

// obj, limb, mesh (0: an empty limb): the next limb, under the root.
void addLimb(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    const MeshRecord *mesh = nullptr;
    // A missing scene, object or mesh ends the command here, before any range check, and nothing
    // changes.
    if (!o || !meshOrNone(*s, op.integer(2), mesh))
        return;
    const int limb = op.integer(1);
    // Limb 0 is the root and cannot be added. Limbs must also be added in order: adding limb 3
    // needs limb 2, and adding limb 1 needs limb 0.
    if (limb < 1 || size_t(limb) >= o->limbs.size())
        return vm::raise(m, kBadNewLimb);
    if (o->limbs[size_t(limb)].exists)
        return vm::raise(m, kLimbExists);
    if (!o->limbs[size_t(limb) - 1].exists)
        return vm::raise(m, kPreviousLimbMissing);
    // The reference to the record is taken only after makeRoomForLimb, so it refers to the record
    // as that call leaves it.
    s->makeRoomForLimb(*o, limb);
    LimbRecord &l = o->limbs[size_t(limb)];
    // Any earlier values in this slot are reset to the LimbRecord defaults before the limb is
    // marked as existing.
    l = LimbRecord{};
    l.exists = 1;
    // The node hangs under node 0 with an empty name and an identity matrix. It is created before
    // the mesh, so the mesh can record its index.
    const int node = o->tree->addNode(0, limb, "", Matrix::identity());
    if (mesh)
        addMeshToLimb(*o, node, limb, *mesh, 0);
    ++o->limbCount;
    o->collisionMode = 52;
    // Cached world values are marked stale, so the next position or direction query recomputes
    // them.
    o->worldCacheValid = false;
    s->sceneDirty = true;
}

// obj, limb, mesh: the limb's geometry replaced, its texture kept.
void changeLimbMesh(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    const int limb = op.integer(1);
    if (!o)
        return;
    // Unlike addLimb, limb 0 passes this range check here.
    if (limb < 0 || size_t(limb) >= o->limbs.size())
        return vm::raise(m, kBadLimb);
    const MeshRecord *mesh = existingMesh(*s, op.integer(2));
    if (!mesh || !existingLimb(*s, *o, limb))
        return;
    // A limb with no node in the tree has nothing to replace, so the command stops with the meshes
    // untouched.
    const int node = o->tree->nodeOf(limb);
    if (node < 0)
        return;
    int32_t texture = 0;
    auto &meshes = o->tree->meshes;
    // Every mesh of the limb is erased, with erase returning the next iterator. Apart from the one
    // texture that is kept, each mesh's texture is released. For example, meshes with textures 5
    // and 7 keep 5 for the new geometry and release 7.
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (it->limb != limb) {
            ++it;
            continue;
        }
        if (!texture && it->texture)
            texture = it->texture; // the first mesh's texture passes to the new geometry
        else
            s->textures.release(it->texture);
        it = meshes.erase(it);
    }
    addMeshToLimb(*o, node, limb, *mesh, texture);
    o->worldCacheValid = false;
    s->sceneDirty = true;
}

enum class Setting { Offset, Rotation, Scale };

// obj, limb, x, y, z: offset, rotation in degrees (0 to 360, kept as given) or scale in percent.
template <Setting kSetting> void limbSetting(vm::Machine &m) {
    Operands op(m, 5);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    const int limb = op.integer(1);
    if (!o || !existingLimb(*s, *o, limb))
        return;
    const Vec3 v{op.real(2), op.real(3), op.real(4)};
    LimbRecord &l = o->limbs[size_t(limb)];
    switch (kSetting) {
    case Setting::Offset:
        l.offset = v;
        break;
    case Setting::Rotation: {
        float ignored = 0;
        // All three angles are checked before any is stored, so a failure leaves the rotation
        // unchanged and skips the rebuild. Each checked value lands in the discarded variable,
        // because the rotation is stored as given.
        if (!checkedAngle(*s, v.x, ignored) || !checkedAngle(*s, v.y, ignored) || !checkedAngle(*s, v.z, ignored))
            return;
        l.rotation = v;
        break;
    }
    case Setting::Scale:
        // Percent becomes a factor: 150 gives 1.5, and 0 gives a zero scale.
        l.scale = v * 0.01f;
        break;
    }
    // Every setting ends with the limb rebuilt from its record, so the stored offset, rotation and
    // scale take effect together.
    s->rebuildLimb(*o, limb);
}

// obj, moved limb, new parent limb.
void linkLimb(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    const int moved = op.integer(1), parent = op.integer(2);
    if (!o)
        return;
    // Linking a limb under itself raises kBadLimb before either limb is looked up.
    if (moved == parent)
        return vm::raise(m, kBadLimb);
    if (!existingLimb(*s, *o, moved) || !existingLimb(*s, *o, parent))
        return;
    if (!o->limbs[size_t(moved)].linked)
        return vm::raise(m, kAlreadyLinked);
    if (!o->tree->link(o->tree->nodeOf(moved), o->tree->nodeOf(parent)))
        return vm::raise(m, kLinkFailed);
    // The flag is cleared only after the tree accepts the link, so a failed link leaves it set. A
    // second link of the same limb then raises kAlreadyLinked.
    o->limbs[size_t(moved)].linked = 0;
    o->worldCacheValid = false;
    s->sceneDirty = true;
}

// obj, limb: hide or show the limb's meshes.
template <bool kVisible> void limbVisibility(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    const int limb = op.integer(1);
    if (!o || !existingLimb(*s, *o, limb))
        return;
    // The record is updated as well as the meshes, because meshes added later copy the record's
    // visibility.
    o->limbs[size_t(limb)].visible = kVisible;
    for (MeshNode &mesh : o->tree->meshes)
        if (mesh.limb == limb)
            mesh.visible = kVisible;
    // Only the scene is marked changed: visibility moves no transform, so the world cache stays
    // valid.
    s->sceneDirty = true;
}

// obj: the limbs (number and node name) into the query list.
void listLimbs(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    services::QueryList &list = services::queryListOf(m);
    list.begin(true, true);
    // Nodes are listed in tree order. Limb 0 and nodes with no limb (limb ≤ 0) are skipped, and
    // names are cut to 255 characters.
    for (int node : o->tree->treeOrder()) {
        const FrameNode &n = o->tree->nodes[size_t(node)];
        // When the list refuses an entry, listing stops, but the list is still marked filled with
        // what it holds.
        if (n.limb > 0 && !list.add(n.name.substr(0, 255), n.limb))
            break;
    }
    list.setFilled(true);
}

// result, obj, limb: 1 when the limb exists.
void limbExist(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    // The result occupies operand 0, so the object and the limb are operands 1 and 2.
    ObjectRecord *o = s ? existingObject(*s, op.integer(1)) : nullptr;
    const int limb = op.integer(2);
    if (!o)
        return;
    // A number out of range raises kBadLimb, while an in-range limb that does not exist simply
    // gives 0.
    if (limb < 0 || size_t(limb) >= o->limbs.size())
        return vm::raise(m, kBadLimb);
    op.result().i = o->limbs[size_t(limb)].exists ? 1 : 0;
}

enum class Query {
    Texture,
    OffsetX,
    OffsetY,
    OffsetZ,
    AngleX,
    AngleY,
    AngleZ,
    Visible,
    PositionX,
    PositionY,
    PositionZ,
    DirectionX,
    DirectionY,
    DirectionZ,
    TextureName,
    Reserved
};

// result, obj, limb.
template <Query kQuery> void limbQuery(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    int32_t slot = 0;
    // existingObject also reports the object's slot, which refreshLimbWorld needs.
    ObjectRecord *o = s ? existingObject(*s, op.integer(1), &slot) : nullptr;
    const int limb = op.integer(2);
    if (!o || !existingLimb(*s, *o, limb))
        return;
    vm::Cell &result = op.result();
    LimbRecord &l = o->limbs[size_t(limb)];
    // Only position and direction queries refresh the world values; every other query reads the
    // record directly.
    if (kQuery >= Query::PositionX && kQuery <= Query::DirectionZ)
        s->refreshLimbWorld(slot);
    switch (kQuery) {
    case Query::Texture:
        result.i = l.textureImage;
        break;
    case Query::OffsetX:
        result.f = l.offset.x;
        break;
    case Query::OffsetY:
        result.f = l.offset.y;
        break;
    case Query::OffsetZ:
        result.f = l.offset.z;
        break;
    case Query::AngleX:
        result.f = l.rotation.x;
        break;
    case Query::AngleY:
        result.f = l.rotation.y;
        break;
    case Query::AngleZ:
        result.f = l.rotation.z;
        break;
    case Query::Visible:
        result.i = l.visible;
        break;
    case Query::PositionX:
        result.f = l.worldPosition.x;
        break;
    case Query::PositionY:
        result.f = l.worldPosition.y;
        break;
    case Query::PositionZ:
        result.f = l.worldPosition.z;
        break;
    case Query::DirectionX:
        // Directions are stored in radians and returned in degrees, so π/2 gives 90.
        result.f = l.worldDirection.x * kRadiansToDegrees;
        break;
    case Query::DirectionY:
        result.f = l.worldDirection.y * kRadiansToDegrees;
        break;
    case Query::DirectionZ:
        result.f = 0;
        break;
    case Query::TextureName: {
        std::string name;
        // Only the limb's first mesh is consulted. If its texture is not in use, the name stays
        // empty.
        for (const MeshNode &mesh : o->tree->meshes) {
            if (mesh.limb != limb)
                continue;
            if (s->textures.isUsed(mesh.texture))
                name = s->textures[mesh.texture].name;
            break;
        }
        // The name is cut to the machine's string length limit before it is stored in the result.
        vm::setString(result, name.substr(0, vm::kMaxStringLength));
        break;
    }
    case Query::Reserved:
        result.i = 0;
        break;
    }
}

constexpr vm::CommandEntry kLimbCommands[] = {
    {7011, &addLimb, "add a limb made from a mesh"},
    {7027, &changeLimbMesh, "replace a limb's mesh"},
    {7013, &limbSetting<Setting::Offset>, "offset a limb"},
    {7014, &limbSetting<Setting::Rotation>, "rotate a limb"},
    {7015, &limbSetting<Setting::Scale>, "scale a limb in percent"},
    {7016, &linkLimb, "link a limb under another"},
    {7019, &limbVisibility<false>, "hide a limb"},
    {7020, &limbVisibility<true>, "show a limb"},
    {7003, &listLimbs, "list an object's limbs in the query list"},
    {7521, &limbExist, "1 when the limb exists"},
    {7523, &limbQuery<Query::Texture>, "the image a limb is textured with"},
    {7524, &limbQuery<Query::OffsetX>, "limb offset x"},
    {7525, &limbQuery<Query::OffsetY>, "limb offset y"},
    {7526, &limbQuery<Query::OffsetZ>, "limb offset z"},
    {7527, &limbQuery<Query::AngleX>, "limb angle x"},
    {7528, &limbQuery<Query::AngleY>, "limb angle y"},
    {7529, &limbQuery<Query::AngleZ>, "limb angle z"},
    {7536, &limbQuery<Query::Visible>, "1 when the limb is shown"},
    {7533, &limbQuery<Query::PositionX>, "limb world position x"},
    {7534, &limbQuery<Query::PositionY>, "limb world position y"},
    {7535, &limbQuery<Query::PositionZ>, "limb world position z"},
    {7537, &limbQuery<Query::DirectionX>, "limb world direction x"},
    {7538, &limbQuery<Query::DirectionY>, "limb world direction y"},
    {7539, &limbQuery<Query::DirectionZ>, "limb world direction z"},
    {7540, &limbQuery<Query::TextureName>, "the name of a limb's texture"},
    {7522, &limbQuery<Query::Reserved>, "a limb value no command sets"},
};

} // namespace

void registerLimbCommands(vm::Machine &m) {
    // Each entry in the table maps a command number to its handler on this machine.
    vm::registerCommands(m, kLimbCommands);
}

} // namespace engine3d
