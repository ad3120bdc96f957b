// Mesh commands: loading objects and meshes from model files, deleting meshes, and making a mesh
// from an object's geometry.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine3d/animation.h"
#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"

namespace engine3d {
namespace {

constexpr int kCollisionMeshBoxes = 52;

// The file name's ending after its last dot, in lower case ("" without one).
std::string endingOf(const std::string &name) {
    const size_t slash = name.find_last_of("\\/");
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ending = name.substr(dot + 1);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ending;
}

bool readable(const Scene &s, const std::string &name) {
    const std::string ending = endingOf(name);
    return (ending == "x" || ending == "3ds") && s.models.readObject && (!s.models.takes || s.models.takes(ending));
}

// Reads a model into a fresh tree; the error code of a failure (0 on success).
int readModel(Scene &s, const std::string &name, FrameTree &tree, int failure) {
    std::string path = s.resolveMedia ? s.resolveMedia(name) : name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return kFileMissing;
    switch (s.models.readObject(path, name, tree, s.textures)) {
    case ModelRead::Read:
        return 0;
    case ModelRead::NotFound:
        return kFileMissing;
    case ModelRead::NotSupported:
        return kFileTypeNotSupported;
    case ModelRead::ConversionFailed:
        return 7102;
    case ModelRead::Failed:
        break;
    }
    return failure;
}

void releaseTextures(Scene &s, FrameTree &tree) {
    for (MeshNode &mesh : tree.meshes)
        s.textures.release(mesh.texture);
}

// The scene of a load command (file, number) after its checks: the number in range (`badNumber`
// otherwise), then a model file type a reader takes (7101); nullptr after raising.
Scene *loadTarget(vm::Machine &m, const Operands &op, bool (*valid)(int), int badNumber) {
    Scene *s = sceneOf(m);
    if (!s)
        return nullptr;
    if (!valid(op.integer(1))) {
        vm::raise(m, badNumber);
        return nullptr;
    }
    if (!readable(*s, op.text(0))) {
        vm::raise(m, kFileTypeNotSupported);
        return nullptr;
    }
    return s;
}

// file, obj: replaces the object of that number with the file's model.
void loadObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = loadTarget(m, op, &Scene::validObject, kBadObject);
    if (!s)
        return;
    const std::string name = op.text(0);
    const int number = op.integer(1);
    s->deleteObject(s->objectSlot(number));
    auto tree = std::make_unique<FrameTree>();
    if (const int error = readModel(*s, name, *tree, kObjectLoadFailed)) {
        releaseTextures(*s, *tree);
        return vm::raise(m, error);
    }
    const int32_t slot = s->createObject(number, std::move(tree), kCollisionMeshBoxes, {});
    if (!slot)
        return vm::raise(m, kNoMemory);
    ObjectRecord &o = s->object(slot);
    int highest = 0;
    for (const FrameNode &node : o.tree->nodes)
        highest = std::max(highest, node.limb);
    s->makeRoomForLimb(o, highest);
    for (const FrameNode &node : o.tree->nodes) {
        if (node.limb < 0)
            continue;
        LimbRecord &l = o.limbs[size_t(node.limb)];
        l = LimbRecord{};
        l.exists = 1;
        l.offset = node.limb > 0 ? node.loaded.translationRow() : Vec3{};
        l.linked = node.limb == 0 ? 1 : 0;
    }
    o.animation.totalFrames = o.animation.endFrame = lastKeyTime(*o.tree);
    o.hasCollisionBox = 1;
    o.collisionBoxAxisAligned = 0;
}

// Puts a mesh in the table under a number, replacing the mesh it had.
bool storeMesh(Scene &s, int number, MeshRecord mesh) {
    const int32_t old = s.meshSlot(number);
    if (old > 0)
        s.meshes.free(old);
    s.meshMap.set(size_t(number), 0);
    const int32_t slot = s.meshes.allocate();
    if (slot <= 0)
        return false;
    const int32_t next = s.meshes[slot].next, prev = s.meshes[slot].prev;
    s.meshes[slot] = std::move(mesh);
    s.meshes[slot].next = next;
    s.meshes[slot].prev = prev;
    s.meshes[slot].inUse = 1;
    s.meshMap.set(size_t(number), slot);
    return true;
}

// file, mesh: the first mesh of the file's model.
void loadMesh(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = loadTarget(m, op, &Scene::validMesh, kBadMesh);
    if (!s)
        return;
    const std::string name = op.text(0);
    const int number = op.integer(1);
    FrameTree tree;
    const int error = readModel(*s, name, tree, kMeshLoadFailed);
    releaseTextures(*s, tree);
    if (error)
        return vm::raise(m, error == kFileMissing ? kFileMissing : kMeshLoadFailed);
    if (tree.meshes.empty())
        return vm::raise(m, kMeshLoadFailed);
    MeshRecord mesh;
    appendGeometry(mesh, *tree.meshes.front().geometry);
    if (!storeMesh(*s, number, std::move(mesh)))
        vm::raise(m, kNoMemory);
}

void deleteMesh(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (!s || !existingMesh(*s, op.integer(0)))
        return;
    s->meshes.free(s->meshSlot(op.integer(0)));
    s->meshMap.set(size_t(op.integer(0)), 0);
}

// mesh, obj: every mesh of the object in tree order, as one mesh.
void meshFromObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    const int number = op.integer(0);
    if (!s)
        return;
    if (!Scene::validMesh(number))
        return vm::raise(m, kBadMesh);
    ObjectRecord *o = existingObject(*s, op.integer(1));
    if (!o)
        return;
    MeshRecord mesh;
    for (int k : o->tree->meshesInTreeOrder())
        appendGeometry(mesh, *o->tree->meshes[size_t(k)].geometry);
    if (mesh.faceCount == 0)
        return vm::raise(m, kMeshConversionFailed);
    if (!storeMesh(*s, number, std::move(mesh)))
        vm::raise(m, kNoMemory);
}

constexpr vm::CommandEntry kMeshCommands[] = {
    {7000, &loadObject, "load a model file as an object"},
    {7001, &loadMesh, "load a model file's first mesh"},
    {7002, &deleteMesh, "delete a mesh"},
    {7004, &meshFromObject, "make a mesh from an object's geometry"},
};

} // namespace

void registerMeshCommands(vm::Machine &m) {
    vm::registerCommands(m, kMeshCommands);
}

} // namespace engine3d
