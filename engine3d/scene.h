// The 3D scene of one machine: the object, mesh, texture and light tables on the SlotPool, the
// object and mesh number maps, the camera, the list of animated objects and the device the render
// pass draws through. Objects share the render table with the sprites.
//
// Correctness rules:
//  1. An object number maps to a used ObjectRecord slot (never slot 0) or to 0; the record's
//     render item, FrameTree and limb array exist exactly as long as the record is used.
//  2. Every texture slot a MeshNode or a limb holds is one counted reference (TextureTable).
//  3. A handler checks every operand before it changes anything; these methods assume checked
//     numbers unless they say otherwise.
//  4. Nothing here makes a device: the render pass asks for one when it first has something to draw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/device_caps.h"
#include "display/number_map.h"
#include "display/render_items.h"
#include "display/slot_pool.h"
#include "engine3d/backdrop.h"
#include "engine3d/camera.h"
#include "engine3d/frame_tree.h"
#include "engine3d/mesh_record.h"
#include "engine3d/model_files.h"
#include "engine3d/render_device.h"
#include "engine3d/textures.h"

namespace vm {
struct Machine;
}
namespace display {
class DisplayDevice;
class ImageTable;
} // namespace display

namespace engine3d {

class MatrixGrid;

inline constexpr int kMaxObjectNumber = 65535;
inline constexpr int kMaxMeshNumber = 65534;
inline constexpr int kInitialLimbCapacity = 32;
inline constexpr int kLimbCapacityMargin = 4;

struct LimbRecord {
    int32_t exists = 0;
    int32_t visible = 1;
    int32_t textureImage = 0; // the image number the limb was textured from
    int32_t textureImageSlot = 0;
    Vec3 offset;
    Vec3 rotation; // degrees
    Vec3 scale{1, 1, 1};
    int32_t linked = 1;                 // still a free child of the root (link limb may move it)
    int32_t rawMeshTexture = 0;         // texture slot the limb owns
    int32_t colourTexture = 0;          // texture slot of a colour given to the limb, released when replaced
    Vec3 worldPosition, worldDirection; // filled on demand (radians for the direction)
};

struct AnimationState {
    float totalFrames = 0;
    bool playing = false, looping = false;
    float currentFrame = 0;
    float speed = 0.2f; // frames per update
    float startFrame = 0, endFrame = 0;
    bool transition = false;
    float interpolationStep = 1.0f;
    float transitionTarget = 0;
    float transitionProgress = 0;
    // One entry per track: the pose the transition blends from and to.
    struct Pose {
        Quaternion rotation;
        Vec3 scale{1, 1, 1};
        Vec3 position;
    };
    std::vector<Pose> source, target;
    bool listed = false; // in the scene's list of animated objects
};

struct ObjectRecord {
    int32_t next = -1, prev = -1;
    int32_t active = 0;
    int32_t isStatic = 0;
    int32_t reserved = 0;
    int32_t renderItem = 0;
    int32_t userNumber = 0;
    Vec3 angles; // degrees in [0, 360)
    Vec3 scale{1, 1, 1};
    int32_t rotationOrder = 0;
    int32_t freeOrientation = 0;
    Matrix orientation;
    int32_t glueTarget = 0; // object slot, 0 none (set through Scene::glue)
    int32_t glueLimb = 0;
    int32_t gluedToThis = 0; // how many objects are glued to this one
    int32_t collisionEnabled = 0;
    std::unique_ptr<FrameTree> tree;
    int32_t limbCount = 0;
    AnimationState animation;
    // Collision shape and the bounds measured at creation.
    int32_t collisionMode = 0;
    Vec3 collisionSize; // the mode's width, height and depth (or radius and height)
    int32_t size = 0;
    Vec3 centre;
    int32_t cullingRadius = 0;
    float width = 0, height = 0, depth = 0;
    int32_t rotatedBox = 0;
    Vec3 boxMin, boxMax, boxCentre;
    int32_t hasCollisionBox = 0;
    int32_t collisionBoxAxisAligned = 0;
    std::vector<LimbRecord> limbs;
    // Limb world positions are computed at most once per frame; cleared when the object is drawn.
    bool worldCacheValid = false;
    // The grid of a matrix (terrain), which draws as this object; empty for every other object.
    std::shared_ptr<MatrixGrid> matrix;
};

class Scene {
  public:
    explicit Scene(vm::Machine &m);
    ~Scene();

    vm::Machine &machine;
    display::DisplayDevice *display = nullptr;
    display::ImageTable *images = nullptr;
    // Makes the device the render pass draws through; unset or returning nullptr: 3D is not drawn.
    std::function<std::unique_ptr<RenderDevice>()> makeDevice;
    std::unique_ptr<RenderDevice> device;
    bool deviceTried = false;
    // The model file readers, and the media look-up of a standalone game (unset: names as given).
    ModelReaders models;
    std::function<std::string(const std::string &)> resolveMedia;

    display::SlotPool<ObjectRecord> objects;
    display::NumberMap objectMap;
    display::SlotPool<MeshRecord> meshes;
    display::NumberMap meshMap;
    TextureTable textures;
    display::SlotPool<LightRecord> lights;
    display::NumberMap lightMap;
    display::NumberMap matrixMap; // matrix numbers to object slots (matrices have no object number)
    // The render table shared with the sprites (or a table of its own without them).
    display::RenderTable *items;

    Camera camera;
    Materials materials;
    uint32_t ambientColour = 0xFFFFFF;
    FogParameters fog;
    Backdrop backdrop;
    bool normaliseNormals = false;
    bool globalWireframe = false;
    int mipmapMode = 0;
    bool sceneDirty = false;
    bool objectsMadeThisRun = false;
    // Runs when the first object of a run is made (the backdrop appears with it).
    std::function<void()> firstObjectMade;
    int64_t indexesDrawn = 0;      // by the last render pass
    std::vector<int32_t> animated; // object slots, each once

    // Program start and device creation: every table emptied, the camera and light 0 back to
    // their start-up state.
    void reset();

    // --- numbers -------------------------------------------------------------------------------
    static bool validObject(int number) { return number >= 1 && number <= kMaxObjectNumber; }
    static bool validMesh(int number) { return number >= 1 && number <= kMaxMeshNumber; }
    // The slot of an object number, 0 when none (the number must be valid).
    int32_t objectSlot(int number) const { return objectMap[size_t(number)]; }
    int32_t meshSlot(int number) const { return meshMap[size_t(number)]; }
    ObjectRecord &object(int32_t slot) { return objects[slot]; }
    display::RenderItem &itemOf(const ObjectRecord &o) { return items->pool[o.renderItem]; }

    // --- objects -------------------------------------------------------------------------------
    // A new object of that number drawing `tree` (the common creation steps); 0 when memory ran
    // out (nothing made then). The number must be free; 0 makes an object without a number (a matrix).
    int32_t createObject(int number, std::unique_ptr<FrameTree> tree, int collisionMode, const Vec3 &collisionSize);
    // Frees everything the object owns and clears its number.
    void deleteObject(int32_t slot);
    // A new object of that number with a copy of the source's settings drawing its geometry.
    int32_t cloneObject(int number, int32_t source);
    // A one-limb tree of a mesh, textured with the given texture slot (the reference is taken over).
    std::unique_ptr<FrameTree> treeFromMesh(const MeshRecord &mesh, int32_t texture);
    std::unique_ptr<FrameTree> treeFromGeometry(std::shared_ptr<Geometry> geometry, int32_t texture);
    // The geometry of a shape made before under the same key (a shape and its sizes), or made now:
    // objects of the same shape then draw from one vertex buffer.
    std::shared_ptr<Geometry> shapeGeometry(const std::string &key, const std::function<MeshRecord()> &make);
    // Measures size, centre, culling radius, extents and the collision box from the tree.
    void measure(ObjectRecord &o);

    // --- transforms ----------------------------------------------------------------------------
    // The rotation of the object's orientation: inverse(O) in free orientation, else from the angles.
    Matrix rotationOf(const ObjectRecord &o) const;
    // Root transform S x R x T from position, orientation and scale, into the root node.
    void rebuildRoot(ObjectRecord &o);
    // A limb's node matrix S x R x T from its record (limb 0: the transform before the root's).
    void rebuildLimb(ObjectRecord &o, int limb);
    Matrix limbZeroTransform(const ObjectRecord &o) const;
    // The object's world matrix: its root transform, after the glue limb of its target when glued.
    Matrix worldOf(int32_t slot);
    // Every node's world matrix.
    void nodeWorlds(int32_t slot, std::vector<Matrix> &out);
    // Refreshes the limbs' world positions and directions (once per frame).
    void refreshLimbWorld(int32_t slot);
    // Glues an object to a limb of another (target 0: unglued).
    void glue(int32_t slot, int32_t target, int limb);

    // --- limbs ---------------------------------------------------------------------------------
    // The limb array grows (doubling) so that `limb` is at least the margin below its end.
    void makeRoomForLimb(ObjectRecord &o, int limb);
    // Gives every mesh of a limb the texture (slot 0: none); the texture reference is taken over.
    void setLimbTexture(ObjectRecord &o, int limb, int32_t texture);

    // --- textures ------------------------------------------------------------------------------
    // The texture of an image number for a mesh (0: none); -1 after raising 501 or 502.
    int32_t textureOfImage(int imageNumber, int32_t *imageSlot = nullptr);

    // --- the animated list ---------------------------------------------------------------------
    void listAnimated(int32_t slot);
    void unlistAnimated(int32_t slot);

    // The device for drawing, made on first need; nullptr when there is none.
    RenderDevice *renderDevice();
    // What the 3D device can do: the display's capabilities, or `capsWithoutDisplay`.
    const display::DeviceCaps &caps() const;
    display::DeviceCaps capsWithoutDisplay;
    int screenWidth() const;
    int screenHeight() const;

  private:
    display::RenderTable ownItems_;
    std::unordered_map<std::string, std::weak_ptr<Geometry>> shapes_;
    void releaseTree(FrameTree &tree);
    void freeObjectRecord(int32_t slot);
};

// The machine's scene; nullptr when the 3D family is not installed.
Scene *sceneOf(const vm::Machine &m);

} // namespace engine3d
