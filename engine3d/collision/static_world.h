// The StaticWorld: static scenery pieces (geometry grouped by texture, some of it only for
// collision) and static collision boxes, with the box and line tests a moving camera or player
// makes against them. Pieces are kept in world space; collision data is built in 64-bit floats.
//
// Correctness rules:
//  1. Only collidable pieces and static boxes stop the box and line tests.
//  2. Every query on an empty world answers 0 and leaves its results at zero (the hit point at the
//     end of the segment).
//  3. The collision structures are rebuilt lazily after any change, so a query always sees the
//     pieces and boxes as they are.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/collision/geometry.h"
#include "engine3d/render_device.h"

namespace engine3d::collision {

struct StaticPiece {
    std::vector<Vertex> vertices; // world space
    std::vector<uint16_t> indices;
    float centre[3] = {0, 0, 0};
    float radius = 0;
    float height = 0;
    uint8_t inView = 0, collidable = 0, flagTwo = 0, hidden = 0, flagThree = 0;
    std::array<float, 24> corners{};
    std::array<uint8_t, 24> boxTestRecord{};
    std::shared_ptr<DeviceBuffer> buffer; // the device's copy, made when first drawn
    int32_t owner = 0;                    // object slot, 0 none
    int32_t enclosing = -1;               // for an owned piece: the index of the unowned piece around it
};

struct TextureGroup {
    int32_t texture = 0; // the texture slot the group holds a reference to (0 none)
    std::vector<StaticPiece> pieces;
};

// How a piece joins the world (from the mode of make static object).
struct PieceFlags {
    bool collidable = false, flagTwo = false, flagThree = false;
    static PieceFlags ofMode(int mode);
};

class StaticWorld {
  public:
    StaticWorld();
    ~StaticWorld();

    std::vector<TextureGroup> groups;
    std::vector<Aabb> boxes;

    bool empty() const;
    // Adds a piece made of `vertices` (world space) and a triangle list: the texture group of
    // `texture` is found or made (true in `newGroup` when the caller must add a texture reference).
    // False when the piece cannot be stored (no triangles, or too many vertices for 16-bit indexes).
    bool addPiece(int32_t texture, std::vector<Vertex> vertices, const std::vector<uint32_t> &indices, PieceFlags flags,
                  int32_t owner, bool &newGroup);
    // Adds a piece read from a static scenery file as it was stored (its measures are kept).
    void addStoredPiece(int32_t texture, StaticPiece piece, bool &newGroup);
    void addBox(const DVec3 &a, const DVec3 &b);
    // Removes the pieces owned by an object; the texture slots of groups left empty (to release).
    std::vector<int32_t> removeOwnedBy(int32_t owner);
    // Forgets an owner without removing its pieces.
    void disown(int32_t owner);
    // Everything gone; the texture slots the groups held (to release).
    std::vector<int32_t> clear();
    // Marks the collision data out of date (after pieces were changed from outside).
    void changed() { dirty_ = true; }

    // A box moving from `before` to `after`: 1 when it hits, with the correction that moves it
    // back out of everything it went into; 0 and a zero correction otherwise.
    int boxHit(const Aabb &before, const Aabb &after, DVec3 &correction);
    // 1 when the segment, thickened to `width`, hits a collidable piece or a box; the hit point is
    // where the segment's centre line stands at the first contact (the end when nothing is hit).
    int lineOfSight(const DVec3 &from, const DVec3 &to, double width, DVec3 &hit);

  private:
    TextureGroup &groupOf(int32_t texture, bool &newGroup);
    struct Collision;
    std::unique_ptr<Collision> collision_;
    bool dirty_ = true;
    void rebuild();
};

} // namespace engine3d::collision
