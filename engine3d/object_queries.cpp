// Object queries: whether meshes and objects exist, visibility, the bounds measured at creation,
// and the statistics of the last render pass.
#include <cmath>

#include "display/display_device.h"
#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"

namespace engine3d {
namespace {

// result, mesh: 1 when the mesh exists.
void meshExist(vm::Machine &m) {
    // Operands spans two cells: the result and, at index 1, the mesh number. The number is read
    // before the scene is checked.
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    const int number = op.integer(1);
    // With no scene, the result cell keeps whatever it held and no error is raised.
    if (!s)
        return;
    // A number that Scene::validMesh rejects raises kBadMesh rather than answering 0. A valid
    // number whose slot is empty answers 0.
    if (!Scene::validMesh(number))
        return vm::raise(m, kBadMesh);
    // Only a slot value above 0 counts as an existing mesh. A slot of 0 or below answers 0.
    op.result().i = s->meshSlot(number) > 0 ? 1 : 0;
}

// result, obj: 1 when the object exists.
void objectExist(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    const int number = op.integer(1);
    if (!s)
        return;
    // Same rule as for meshes: an out-of-range number raises kBadObject, and a valid but empty
    // number answers 0.
    if (!Scene::validObject(number))
        return vm::raise(m, kBadObject);
    op.result().i = s->objectSlot(number) > 0 ? 1 : 0;
}

// Each enumerator gives objectField its own instantiation, so every command in the table is a
// separate function with one fixed case.
enum class Field { Visible, Size, CentreX, CentreY, CentreZ, CullingRadius, Width, Height, Depth };

// result, obj: one measure of the object.
template <Field kField> void objectField(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    // When there is no scene, or existingObject finds no record for the number, the handler
    // returns with the result cell untouched.
    ObjectRecord *o = s ? existingObject(*s, op.integer(1)) : nullptr;
    if (!o)
        return;
    vm::Cell &result = op.result();
    switch (kField) {
    case Field::Visible:
        result.i = s->itemOf(*o).visible ? 1 : 0;
        break;
    case Field::Size:
        result.i = o->size;
        break;
    case Field::CentreX:
        // Centre coordinates are truncated toward zero: 2.7 gives 2 and -2.7 gives -2.
        result.i = int32_t(std::trunc(o->centre.x));
        break;
    case Field::CentreY:
        result.i = int32_t(std::trunc(o->centre.y));
        break;
    case Field::CentreZ:
        result.i = int32_t(std::trunc(o->centre.z));
        break;
    case Field::CullingRadius:
        result.i = o->cullingRadius;
        break;
    case Field::Width:
        // Width, height and depth go into the float part of the cell; every other measure goes
        // into the integer part.
        result.f = o->width;
        break;
    case Field::Height:
        result.f = o->height;
        break;
    case Field::Depth:
        result.f = o->depth;
        break;
    }
}

// result, n: 1 triangles drawn by the last pass, 2 mipmaps supported, 3 compressed textures.
void statistic(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    const display::DeviceCaps &caps = s->caps();
    switch (op.integer(1)) {
    case 1:
        // indexesDrawn counts indices, three per triangle, so 300 indices report 100 triangles.
        // The render pass resets it to 0 at its start.
        op.result().i = int32_t(s->indexesDrawn / 3);
        break;
    case 2:
        op.result().i = caps.mipmapping ? 1 : 0;
        break;
    case 3:
        op.result().i = caps.compressedTextures ? 1 : 0;
        break;
    default:
        // Any other code, including 0 and negatives, answers 0.
        op.result().i = 0;
    }
}

// Each entry pairs a command number with its handler and description. The table is not in number
// order: 7675 comes last.
constexpr vm::CommandEntry kObjectQueries[] = {
    {7501, &meshExist, "1 when the mesh exists"},
    {7511, &objectExist, "1 when the object exists"},
    {7518, &objectField<Field::Visible>, "1 when the object is shown"},
    {7661, &objectField<Field::Size>, "object size (bounding sphere radius)"},
    {7662, &objectField<Field::CentreX>, "object centre x"},
    {7663, &objectField<Field::CentreY>, "object centre y"},
    {7664, &objectField<Field::CentreZ>, "object centre z"},
    {7671, &objectField<Field::CullingRadius>, "object culling radius"},
    {7676, &objectField<Field::Width>, "object width"},
    {7677, &objectField<Field::Height>, "object height"},
    {7678, &objectField<Field::Depth>, "object depth"},
    {7675, &statistic, "3D statistic: triangles drawn, mipmaps, compressed textures"},
};

} // namespace

void registerObjectQueries(vm::Machine &m) {
    vm::registerCommands(m, kObjectQueries);
}

} // namespace engine3d
