// Matrix terrain commands: making and deleting matrices, heights, normals and painted tiles,
// shifting, updating the drawn geometry, their drawing settings and the matrix queries. A matrix
// is drawn as an object without an object number; its grid is edited here and copied into the
// object's geometry when the program asks (update matrix) or a command changes every tile.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"
#include "engine3d/matrix_grid.h"

namespace engine3d {
namespace {

enum MatrixError {
    kMatrixExists = 7009,
    kBadMatrix = 7010,
    kBadMatrixSize = 7011,
    kBadTileCount = 7012,
    kNoMatrix = 7013,
    kBadRandomHeight = 7014,
    kTooManyTiles = 7015,
    kBadSection = 7016,
    kOutsideMatrix = 7017,
};
constexpr int kMaxMatrixNumber = 65535;
// Texture addressing 2: mirror.
constexpr int kMirror = 2;

bool validMatrix(int number) {
    return number >= 1 && number <= kMaxMatrixNumber;
}

// The object of an existing matrix, after 7010 or 7013: nullptr.
ObjectRecord *existingMatrix(Scene &s, int number) {
    if (!validMatrix(number)) {
        vm::raise(s.machine, kBadMatrix);
        return nullptr;
    }
    const int32_t slot = s.matrixMap[size_t(number)];
    if (slot <= 0 || !s.objects.isUsed(slot) || !s.objects[slot].matrix) {
        vm::raise(s.machine, kNoMatrix);
        return nullptr;
    }
    return &s.object(slot);
}

// The matrix operand 0 of a command: its object, or nullptr after the error.
ObjectRecord *matrixOperand(vm::Machine &m, const Operands &op, Scene *&s) {
    s = sceneOf(m);
    return s ? existingMatrix(*s, op.integer(0)) : nullptr;
}

bool checkedTile(Scene &s, const MatrixGrid &g, int x, int z) {
    if (g.validTile(x, z))
        return true;
    vm::raise(s.machine, kOutsideMatrix);
    return false;
}

bool checkedPoint(Scene &s, const MatrixGrid &g, int x, int z) {
    if (g.validPoint(x, z))
        return true;
    vm::raise(s.machine, kOutsideMatrix);
    return false;
}

// A texture section (0 counts as 1) the matrix has; 7016 for any before a texture is prepared.
bool checkedSection(Scene &s, const MatrixGrid &g, int &section) {
    if (section == 0)
        section = 1;
    if (g.sectionCount() > 0 && section >= 1 && section <= g.sectionCount())
        return true;
    vm::raise(s.machine, kBadSection);
    return false;
}

// The drawn geometry made again from the grid. The culling radius reaches the farthest vertex from
// the matrix's origin (a corner of the grid, not its centre), heights included.
void updateGeometry(Scene &s, ObjectRecord &o) {
    o.matrix->fillGeometry(o.tree->geometryToChange(0));
    float farthest = 0;
    for (const Vertex &v : o.matrix->vertices())
        farthest = std::max(farthest, length({v.x, v.y, v.z}));
    o.cullingRadius = int32_t(std::min(farthest, 1e9f)) + 1;
    s.sceneDirty = true;
}

// matrix, width, depth, tiles x, tiles z.
void makeMatrix(vm::Machine &m) {
    Operands op(m, 5);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    const int number = op.integer(0);
    const float width = op.real(1), depth = op.real(2);
    const int tilesX = op.integer(3), tilesZ = op.integer(4);
    if (!validMatrix(number)) {
        vm::raise(m, kBadMatrix);
        return;
    }
    if (s->matrixMap[size_t(number)] > 0) {
        vm::raise(m, kMatrixExists);
        return;
    }
    if (!(width > 0) || !(depth > 0) || !std::isfinite(width) || !std::isfinite(depth)) {
        vm::raise(m, kBadMatrixSize);
        return;
    }
    if (tilesX < 1 || tilesZ < 1) {
        vm::raise(m, kBadTileCount);
        return;
    }
    if (MatrixGrid::tooManyTiles(tilesX, tilesZ)) {
        vm::raise(m, kTooManyTiles);
        return;
    }
    auto grid = std::make_shared<MatrixGrid>(width, depth, tilesX, tilesZ);
    auto geometry = std::make_shared<Geometry>();
    grid->fillGeometry(*geometry);
    const int32_t slot = s->createObject(0, s->treeFromGeometry(std::move(geometry), 0), 0, {});
    if (!slot) {
        vm::raise(m, kNoMemory);
        return;
    }
    ObjectRecord &o = s->object(slot);
    o.matrix = std::move(grid);
    o.collisionEnabled = 0;
    updateGeometry(*s, o);
    s->matrixMap.set(size_t(number), slot);
    display::RenderItem &r = s->itemOf(o);
    r.wireframe = 1;
    r.backFaceCulling = 0;
    r.textureAddressing = kMirror;
    Camera &c = s->camera;
    const float eyeHeight = float(o.size) / 100.0f + o.centre.y;
    c.position = {width / 2, eyeHeight, depth / 2};
    c.target = {width / 2, eyeHeight, depth / 2 + 100};
    c.mode = Camera::LookAt;
    c.freeOrientation = Matrix::identity();
    c.rebuildView();
}

void deleteMatrix(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = nullptr;
    if (!matrixOperand(m, op, s))
        return;
    s->deleteObject(s->matrixMap[size_t(op.integer(0))]);
    s->matrixMap.set(size_t(op.integer(0)), 0);
}

enum class Switch { WireframeOn, WireframeOff, GhostOn, GhostOff };

template <Switch kSwitch> void matrixSwitch(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = nullptr;
    ObjectRecord *o = matrixOperand(m, op, s);
    if (!o)
        return;
    display::RenderItem &r = s->itemOf(*o);
    if (kSwitch == Switch::WireframeOn || kSwitch == Switch::WireframeOff)
        r.wireframe = kSwitch == Switch::WireframeOn;
    else if (s->caps().ghostBlendMode != 0) {
        r.ghost = kSwitch == Switch::GhostOn;
        r.ghostMode = 0;
    }
    s->sceneDirty = true;
}

// matrix, x, y, z.
void positionMatrix(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = nullptr;
    ObjectRecord *o = matrixOperand(m, op, s);
    if (!o)
        return;
    display::RenderItem &r = s->itemOf(*o);
    r.positionX = op.real(1);
    r.positionY = op.real(2);
    r.positionZ = op.real(3);
    o->scale = {1, 1, 1};
    s->rebuildRoot(*o);
}

// matrix, image, across, down: the image cut into across x down sections, every tile showing the
// first.
void prepareMatrixTexture(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = nullptr;
    ObjectRecord *o = matrixOperand(m, op, s);
    const int across = op.integer(2), down = op.integer(3);
    if (!o || across <= 0 || down <= 0)
        return;
    int32_t imageSlot = 0;
    const int32_t texture = s->textureOfImage(op.integer(1), &imageSlot);
    if (texture < 0)
        return;
    const int imageWidth = texture > 0 ? s->textures[texture].width : 0;
    const int imageHeight = texture > 0 ? s->textures[texture].height : 0;
    s->setLimbTexture(*o, 0, texture);
    o->limbs[0].textureImage = op.integer(1);
    o->limbs[0].textureImageSlot = imageSlot;
    s->textures.release(texture);
    s->itemOf(*o).wireframe = 0;
    MatrixGrid &g = *o->matrix;
    g.prepareSections(across, down, imageWidth, imageHeight);
    const float insetU = imageWidth > 0 ? 1.0f / float(int64_t(imageWidth) * across) : 0.0f;
    const float insetV = imageHeight > 0 ? 1.0f / float(int64_t(imageHeight) * down) : 0.0f;
    for (int x = 0; x < g.tilesX(); ++x)
        for (int z = 0; z < g.tilesZ(); ++z)
            g.paintTile(x, z, 1, insetU, insetV);
    updateGeometry(*s, *o);
}

// matrix, x, z, section [, inset u, inset v in texels].
template <bool kInset> void setMatrixTile(vm::Machine &m) {
    Operands op(m, kInset ? 6 : 4);
    Scene *s = nullptr;
    ObjectRecord *o = matrixOperand(m, op, s);
    if (!o)
        return;
    MatrixGrid &g = *o->matrix;
    int section = op.integer(3);
    if (!checkedTile(*s, g, op.integer(1), op.integer(2)) || !checkedSection(*s, g, section))
        return;
    const float insetU = kInset ? op.real(4) * g.texelU() : g.texelU();
    const float insetV = kInset ? op.real(5) * g.texelV() : g.texelV();
    g.paintTile(op.integer(1), op.integer(2), section, insetU, insetV);
}

// matrix, height, section: every point at the height, every tile showing the section.
void fillMatrix(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = nullptr;
    ObjectRecord *o = matrixOperand(m, op, s);
    if (!o)
        return;
    MatrixGrid &g = *o->matrix;
    int section = op.integer(2);
    if (!checkedSection(*s, g, section))
        return;
    g.setAllHeights(op.real(1));
    for (int x = 0; x < g.tilesX(); ++x)
        for (int z = 0; z < g.tilesZ(); ++z)
            g.paintTile(x, z, section, g.texelU(), g.texelV());
    updateGeometry(*s, *o);
}

// The program's common random generator (the one the random number functions step).
int32_t nextProgramRandom(vm::Machine &m) {
    m.randomSeed = m.randomSeed * 214013u + 2531011u;
    return int32_t((m.randomSeed >> 16) & 32767u);
}

// matrix, maximum: every point at a random height in hundredths below the maximum.
void randomizeMatrix(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = nullptr;
    ObjectRecord *o = matrixOperand(m, op, s);
    if (!o)
        return;
    const float maximum = op.real(1);
    if (!(maximum > 0)) {
        vm::raise(m, kBadRandomHeight);
        return;
    }
    // Below a hundredth there is no height to choose (and the modulus would be 0).
    const int64_t hundredths = int64_t(std::min(double(maximum) * 100.0, double(INT32_MAX)));
    MatrixGrid &g = *o->matrix;
    for (int x = 0; x <= g.tilesX(); ++x)
        for (int z = 0; z <= g.tilesZ(); ++z) {
            const int32_t value = nextProgramRandom(m);
            g.setHeight(x, z, hundredths > 0 ? float(value % hundredths) / 100.0f : 0.0f);
        }
    updateGeometry(*s, *o);
}

// matrix, x, z, height.
void setMatrixHeight(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = nullptr;
    ObjectRecord *o = matrixOperand(m, op, s);
    if (o && checkedPoint(*s, *o->matrix, op.integer(1), op.integer(2)))
        o->matrix->setHeight(op.integer(1), op.integer(2), op.real(3));
}

// matrix, x, z, nx, ny, nz.
void setMatrixNormal(vm::Machine &m) {
    Operands op(m, 6);
    Scene *s = nullptr;
    ObjectRecord *o = matrixOperand(m, op, s);
    if (o && checkedPoint(*s, *o->matrix, op.integer(1), op.integer(2)))
        o->matrix->setNormal(op.integer(1), op.integer(2), {op.real(3), op.real(4), op.real(5)});
}

template <MatrixGrid::Shift kDirection> void shiftMatrix(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = nullptr;
    if (ObjectRecord *o = matrixOperand(m, op, s)) {
        o->matrix->shift(kDirection);
        updateGeometry(*s, *o);
    }
}

void updateMatrix(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = nullptr;
    if (ObjectRecord *o = matrixOperand(m, op, s))
        updateGeometry(*s, *o);
}

// matrix, fill, transparency, cull, filter, light, fog, ambient: as set object.
void setMatrix(vm::Machine &m) {
    Operands op(m, 8);
    Scene *s = nullptr;
    if (ObjectRecord *o = matrixOperand(m, op, s)) {
        applyDrawingSwitches(s->itemOf(*o), op, 7);
        s->sceneDirty = true;
    }
}

// matrix, addressing mode, mipmap: as set object texture.
void setMatrixTexture(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = nullptr;
    if (ObjectRecord *o = matrixOperand(m, op, s))
        applyTextureMode(*s, *o, op.integer(1), op.integer(2));
}

// ---- queries ------------------------------------------------------------------------------------

// result, matrix: 1 when it exists (7010 for numbers out of range).
void matrixExists(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    if (!validMatrix(op.integer(1))) {
        vm::raise(m, kBadMatrix);
        return;
    }
    const int32_t slot = s->matrixMap[size_t(op.integer(1))];
    op.result().i = slot > 0 && s->objects.isUsed(slot) && s->objects[slot].matrix ? 1 : 0;
}

enum class Query { Wireframe, X, Y, Z, Prepared, Sections };

// result, matrix.
template <Query kQuery> void matrixQuery(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    const ObjectRecord *o = s ? existingMatrix(*s, op.integer(1)) : nullptr;
    if (!o)
        return;
    const display::RenderItem &r = s->itemOf(*o);
    const MatrixGrid &g = *o->matrix;
    vm::Cell &out = op.result();
    switch (kQuery) {
    case Query::Wireframe:
        out.i = r.wireframe ? 1 : 0;
        break;
    case Query::X:
        out.f = r.positionX;
        break;
    case Query::Y:
        out.f = r.positionY;
        break;
    case Query::Z:
        out.f = r.positionZ;
        break;
    case Query::Prepared:
        out.i = g.sectionCount() > 0 ? 1 : 0;
        break;
    case Query::Sections:
        out.i = g.sectionCount();
        break;
    }
}

// result, matrix, x, z: the stored height of a grid point.
void getMatrixHeight(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    const ObjectRecord *o = s ? existingMatrix(*s, op.integer(1)) : nullptr;
    if (o && checkedPoint(*s, *o->matrix, op.integer(2), op.integer(3)))
        op.result().f = o->matrix->height(op.integer(2), op.integer(3));
}

// result, matrix, x, z: the height of the drawn surface at matrix-local (x, z).
void getGroundHeight(vm::Machine &m) {
    Operands op(m, 4);
    Scene *s = sceneOf(m);
    if (const ObjectRecord *o = s ? existingMatrix(*s, op.integer(1)) : nullptr)
        op.result().f = o->matrix->groundHeight(op.real(2), op.real(3));
}

using Shift = MatrixGrid::Shift;

constexpr vm::CommandEntry kMatrixCommands[] = {
    {7101, &makeMatrix, "make a matrix"},
    {7102, &deleteMatrix, "delete a matrix"},
    {7103, &matrixSwitch<Switch::WireframeOn>, "draw a matrix in wireframe"},
    {7104, &matrixSwitch<Switch::WireframeOff>, "draw a matrix solid"},
    {7108, &positionMatrix, "position a matrix"},
    {7131, &prepareMatrixTexture, "texture a matrix with an image cut into sections"},
    {7132, &setMatrixTile<false>, "show a texture section on a tile"},
    {7138, &setMatrixTile<true>, "show a texture section on a tile with an inset"},
    {7105, &fillMatrix, "set every point's height and every tile's section"},
    {7106, &randomizeMatrix, "give every point a random height"},
    {7107, &setMatrixHeight, "set a grid point's height"},
    {7133, &setMatrixNormal, "set a grid point's normal"},
    {7111, &shiftMatrix<Shift::TowardsMinusZ>, "shift a matrix towards -z"},
    {7112, &shiftMatrix<Shift::TowardsPlusZ>, "shift a matrix towards +z"},
    {7113, &shiftMatrix<Shift::TowardsMinusX>, "shift a matrix towards -x"},
    {7114, &shiftMatrix<Shift::TowardsPlusX>, "shift a matrix towards +x"},
    {7121, &updateMatrix, "draw a matrix's changes"},
    {7134, &setMatrix, "set a matrix's drawing switches"},
    {7135, &matrixSwitch<Switch::GhostOn>, "ghost a matrix"},
    {7136, &matrixSwitch<Switch::GhostOff>, "stop ghosting a matrix"},
    {7137, &setMatrixTexture, "set a matrix's texture addressing and mipmaps"},
    {7551, &matrixExists, "matrix exists"},
    {7552, &matrixQuery<Query::Wireframe>, "matrix drawn in wireframe"},
    {7553, &getMatrixHeight, "height of a grid point"},
    {7554, &matrixQuery<Query::X>, "matrix position x"},
    {7555, &matrixQuery<Query::Y>, "matrix position y"},
    {7556, &matrixQuery<Query::Z>, "matrix position z"},
    {7560, &matrixQuery<Query::Prepared>, "matrix has a texture"},
    {7561, &matrixQuery<Query::Sections>, "number of texture sections"},
    {7562, &getGroundHeight, "height of the surface under a point"},
};

} // namespace

void registerMatrixCommands(vm::Machine &m) {
    vm::registerCommands(m, kMatrixCommands);
}

} // namespace engine3d
