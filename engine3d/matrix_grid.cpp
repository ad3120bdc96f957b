#include "engine3d/matrix_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine3d {
namespace {

// The texture coordinates of a tile before a texture is prepared: the whole picture less half a
// texel of a 256-texel texture, vertex 0 at the bottom left.
constexpr float kLow = 1.0f / 256.0f, kHigh = 255.0f / 256.0f;

// Rotates the lines 0..last by one: with `forward` line k takes line k + 1 and the last takes the
// first; otherwise the reverse. get(k) reads a whole line, set(k, line) writes it.
template <class Get, class Set> void rotateLines(int last, bool forward, Get get, Set set) {
    if (forward) {
        auto saved = get(0);
        for (int k = 0; k < last; ++k)
            set(k, get(k + 1));
        set(last, saved);
    } else {
        auto saved = get(last);
        for (int k = last; k > 0; --k)
            set(k, get(k - 1));
        set(0, saved);
    }
}

} // namespace

MatrixGrid::MatrixGrid(float width, float depth, int tilesX, int tilesZ)
    : width_(width), depth_(depth), tilesX_(tilesX), tilesZ_(tilesZ), vertices_(size_t(tilesX) * size_t(tilesZ) * 4) {
    const float tileWidth = width / float(tilesX), tileDepth = depth / float(tilesZ);
    for (int i = 0; i < tilesX; ++i)
        for (int j = 0; j < tilesZ; ++j) {
            const float x0 = float(i) * tileWidth, x1 = x0 + tileWidth;
            const float z0 = float(j) * tileDepth, z1 = z0 + tileDepth;
            const float xs[4] = {x0, x1, x1, x0}, zs[4] = {z0, z0, z1, z1};
            const float us[4] = {kLow, kHigh, kHigh, kLow}, vs[4] = {1.0f, 1.0f, kLow, kLow};
            for (int k = 0; k < 4; ++k) {
                Vertex &v = corner(i, j, k);
                v.x = xs[k];
                v.z = zs[k];
                v.ny = 1.0f;
                v.u = us[k];
                v.v = vs[k];
            }
        }
}

template <class Fn> void MatrixGrid::forPoint(int x, int z, Fn fn) {
    const int tiles[4][2] = {{x, z}, {x - 1, z}, {x - 1, z - 1}, {x, z - 1}};
    for (int k = 0; k < 4; ++k)
        if (validTile(tiles[k][0], tiles[k][1]))
            fn(corner(tiles[k][0], tiles[k][1], k));
}

const Vertex &MatrixGrid::sharedVertex(int x, int z) const {
    const int tiles[4][2] = {{x, z}, {x - 1, z}, {x - 1, z - 1}, {x, z - 1}};
    for (int k = 0; k < 3; ++k)
        if (validTile(tiles[k][0], tiles[k][1]))
            return corner(tiles[k][0], tiles[k][1], k);
    return corner(tiles[3][0], tiles[3][1], 3);
}

void MatrixGrid::setHeight(int x, int z, float height) {
    forPoint(x, z, [height](Vertex &v) { v.y = height; });
}

void MatrixGrid::setNormal(int x, int z, const Vec3 &n) {
    forPoint(x, z, [&n](Vertex &v) {
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
    });
}

void MatrixGrid::setAllHeights(float height) {
    for (Vertex &v : vertices_)
        v.y = height;
}

MatrixGrid::Point MatrixGrid::point(int x, int z) const {
    const Vertex &v = sharedVertex(x, z);
    return {v.y, {v.nx, v.ny, v.nz}};
}

void MatrixGrid::setPoint(int x, int z, const Point &p) {
    setHeight(x, z, p.height);
    setNormal(x, z, p.normal);
}

void MatrixGrid::prepareSections(int across, int down, int imageWidth, int imageHeight) {
    across_ = across;
    down_ = down;
    imageWidth_ = imageWidth;
    imageHeight_ = imageHeight;
}

void MatrixGrid::paintTile(int x, int z, int section, float insetU, float insetV) {
    const int column = (section - 1) % across_, row = (section - 1) / across_;
    const float left = float(column) / float(across_) + insetU, right = float(column + 1) / float(across_) - insetU;
    const float top = float(row) / float(down_) + insetV, bottom = float(row + 1) / float(down_) - insetV;
    setCoordinates(x, z, {{left, right, right, left}, {bottom, bottom, top, top}});
}

MatrixGrid::TileCoordinates MatrixGrid::coordinates(int x, int z) const {
    TileCoordinates c;
    for (int k = 0; k < 4; ++k) {
        c.u[k] = corner(x, z, k).u;
        c.v[k] = corner(x, z, k).v;
    }
    return c;
}

void MatrixGrid::setCoordinates(int x, int z, const TileCoordinates &c) {
    for (int k = 0; k < 4; ++k) {
        corner(x, z, k).u = c.u[k];
        corner(x, z, k).v = c.v[k];
    }
}

void MatrixGrid::shift(Shift direction) {
    const bool forward = direction == Shift::TowardsMinusX || direction == Shift::TowardsMinusZ;
    const bool alongX = direction == Shift::TowardsMinusX || direction == Shift::TowardsPlusX;
    // Lines run across the direction of the shift: columns for x, rows for z. Item k of a line is
    // grid point (or tile) (line, k) for x and (k, line) for z.
    const int lastLine = alongX ? tilesX_ : tilesZ_, lineLength = alongX ? tilesZ_ : tilesX_;
    const auto at = [alongX](int line, int k) { return alongX ? std::pair{line, k} : std::pair{k, line}; };
    rotateLines(
        lastLine, forward,
        [&](int line) {
            std::vector<Point> points;
            for (int k = 0; k <= lineLength; ++k)
                points.push_back(point(at(line, k).first, at(line, k).second));
            return points;
        },
        [&](int line, const std::vector<Point> &points) {
            for (int k = 0; k <= lineLength; ++k)
                setPoint(at(line, k).first, at(line, k).second, points[size_t(k)]);
        });
    rotateLines(
        lastLine - 1, forward,
        [&](int line) {
            std::vector<TileCoordinates> tiles;
            for (int k = 0; k < lineLength; ++k)
                tiles.push_back(coordinates(at(line, k).first, at(line, k).second));
            return tiles;
        },
        [&](int line, const std::vector<TileCoordinates> &tiles) {
            for (int k = 0; k < lineLength; ++k)
                setCoordinates(at(line, k).first, at(line, k).second, tiles[size_t(k)]);
        });
}

float MatrixGrid::groundHeight(float x, float z) const {
    if (!(x >= 0 && x <= width_ && z >= 0 && z <= depth_))
        return 0.0f;
    const float tileWidth = width_ / float(tilesX_), tileDepth = depth_ / float(tilesZ_);
    // The far edges belong to the last tile.
    const int i = std::min(int(x / tileWidth), tilesX_ - 1), j = std::min(int(z / tileDepth), tilesZ_ - 1);
    // Fractions across the tile: the diagonal from vertex 0 to vertex 2 is where they are equal,
    // whatever the tile's proportions.
    const float s = (x - float(i) * tileWidth) / tileWidth, t = (z - float(j) * tileDepth) / tileDepth;
    const float h0 = corner(i, j, 0).y, h1 = corner(i, j, 1).y, h2 = corner(i, j, 2).y, h3 = corner(i, j, 3).y;
    if (t >= s)
        return h0 + t * (h3 - h0) + s * (h2 - h3); // triangle 2, 3, 0
    return h0 + s * (h1 - h0) + t * (h2 - h1);     // triangle 0, 1, 2
}

void MatrixGrid::fillGeometry(Geometry &g) const {
    g.vertices = vertices_;
    g.indices.resize(size_t(tilesX_) * size_t(tilesZ_) * 6);
    // Clockwise seen from above, as the system's front faces are (matrices are drawn from both sides).
    constexpr uint32_t kCorners[6] = {0, 3, 2, 2, 1, 0};
    for (size_t tile = 0; tile < size_t(tilesX_) * size_t(tilesZ_); ++tile)
        for (size_t k = 0; k < 6; ++k)
            g.indices[tile * 6 + k] = uint32_t(tile * 4) + kCorners[k];
    ++g.version;
}

} // namespace engine3d
