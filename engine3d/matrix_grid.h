// The grid of a matrix (terrain): tiles of four vertices each, stored x outer and z inner, the grid
// points the tiles share, painting tiles with sections of one texture, shifting the grid a row or
// column with its content wrapping round, and the height of the surface under a point.
//
// Correctness rules:
//  1. Tile (i, j) is record i x tilesZ + j; its vertices 0 to 3 sit at (x0, z0), (x1, z0), (x1, z1)
//     and (x0, z1). Grid point (a, b) is vertex 0 of tile (a, b), vertex 1 of tile (a - 1, b),
//     vertex 2 of tile (a - 1, b - 1) and vertex 3 of tile (a, b - 1), where those tiles exist; a
//     height or normal given to a point is written to all of them.
//  2. Callers check coordinates and sections first (the `valid...` helpers); the methods assume
//     them checked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/frame_tree.h"
#include "engine3d/math3d.h"
#include "engine3d/render_device.h"

namespace engine3d {

// 2 x tiles across x tiles along may not exceed this (16-bit indexes suffice then).
inline constexpr int64_t kMaxMatrixTriangles = 10000;

class MatrixGrid {
  public:
    // A flat grid of tilesX x tilesZ tiles over width x depth, normals up, every tile mapped to the
    // whole texture less half a texel of a 256-texel picture.
    MatrixGrid(float width, float depth, int tilesX, int tilesZ);

    static bool tooManyTiles(int64_t tilesX, int64_t tilesZ) { return 2 * tilesX * tilesZ > kMaxMatrixTriangles; }
    bool validTile(int x, int z) const { return x >= 0 && x < tilesX_ && z >= 0 && z < tilesZ_; }
    bool validPoint(int x, int z) const { return x >= 0 && x <= tilesX_ && z >= 0 && z <= tilesZ_; }

    float width() const { return width_; }
    float depth() const { return depth_; }
    int tilesX() const { return tilesX_; }
    int tilesZ() const { return tilesZ_; }
    const std::vector<Vertex> &vertices() const { return vertices_; }
    Vertex &corner(int tileX, int tileZ, int k) { return vertices_[size_t((tileX * tilesZ_ + tileZ) * 4 + k)]; }
    const Vertex &corner(int tileX, int tileZ, int k) const {
        return vertices_[size_t((tileX * tilesZ_ + tileZ) * 4 + k)];
    }

    // The stored height of a grid point (read from the first tile that shares it).
    float height(int x, int z) const { return sharedVertex(x, z).y; }
    void setHeight(int x, int z, float height);
    void setNormal(int x, int z, const Vec3 &normal);
    void setAllHeights(float height);

    // The texture is seen as `across` x `down` sections numbered from 1, row by row.
    void prepareSections(int across, int down, int imageWidth, int imageHeight);
    int sectionCount() const { return across_ * down_; }
    int imageWidth() const { return imageWidth_; }
    int imageHeight() const { return imageHeight_; }
    // Tile (x, z) shows a section (1 up to sectionCount()), its rectangle inset by (insetU, insetV)
    // in texture coordinates on every side.
    void paintTile(int x, int z, int section, float insetU, float insetV);
    // The inset of one texel of the image.
    float texelU() const { return imageWidth_ > 0 ? 1.0f / float(imageWidth_) : 0.0f; }
    float texelV() const { return imageHeight_ > 0 ? 1.0f / float(imageHeight_) : 0.0f; }

    enum class Shift { TowardsMinusZ, TowardsPlusZ, TowardsMinusX, TowardsPlusX };
    // Every grid point row (or column) takes the values of its neighbour on the far side, the one
    // at the edge wraps round to the other edge; texture coordinates move tile by tile the same way.
    void shift(Shift direction);

    // The height of the drawn surface at grid-local (x, z); 0 outside the grid.
    float groundHeight(float x, float z) const;

    // The vertices and triangles the grid draws as: its vertices, two triangles per tile sharing
    // the diagonal from vertex 0 to vertex 2.
    void fillGeometry(Geometry &g) const;

  private:
    const Vertex &sharedVertex(int x, int z) const;
    // Calls fn(vertex) for every tile corner that is grid point (x, z).
    template <class Fn> void forPoint(int x, int z, Fn fn);
    struct Point {
        float height;
        Vec3 normal;
    };
    Point point(int x, int z) const;
    void setPoint(int x, int z, const Point &p);
    struct TileCoordinates {
        float u[4], v[4];
    };
    TileCoordinates coordinates(int x, int z) const;
    void setCoordinates(int x, int z, const TileCoordinates &c);

    float width_, depth_;
    int tilesX_, tilesZ_;
    int across_ = 0, down_ = 0;
    int imageWidth_ = 0, imageHeight_ = 0;
    std::vector<Vertex> vertices_;
};

} // namespace engine3d
