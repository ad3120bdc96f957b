// The matrix grid vertex by vertex: the tile layout, grid points shared by up to four tiles,
// painting texture sections, shifting with wrap-round, and the ground height against hand-computed
// values.
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/matrix_grid.h"

namespace engine3d {
namespace {

// Every tile corner as (x, y, z, u, v), in storage order.
struct Corner {
    float x, y, z, u, v;
    bool operator==(const Corner &) const = default;
};

std::vector<Corner> cornersOf(const MatrixGrid &g) {
    std::vector<Corner> out;
    for (const Vertex &v : g.vertices())
        out.push_back({v.x, v.y, v.z, v.u, v.v});
    return out;
}

TEST(MatrixGrid, TilesAreStoredXOuterWithTheirOwnFourCorners) {
    // 2 x 2 tiles over 4 x 2: tiles 2 wide and 1 deep.
    const MatrixGrid g(4, 2, 2, 2);
    ASSERT_EQ(g.vertices().size(), 16u);
    constexpr float lo = 1.0f / 256, hi = 255.0f / 256;
    // Tile (1, 0) is record 1 x 2 + 0 = 2.
    const std::vector<Corner> tile{{2, 0, 0, lo, 1}, {4, 0, 0, hi, 1}, {4, 0, 1, hi, lo}, {2, 0, 1, lo, lo}};
    const std::vector<Corner> all = cornersOf(g);
    EXPECT_EQ(std::vector<Corner>(all.begin() + 8, all.begin() + 12), tile);
    for (const Vertex &v : g.vertices())
        EXPECT_EQ(v.ny, 1.0f);
}

TEST(MatrixGrid, AGridPointIsEveryCornerThatSharesIt) {
    MatrixGrid g(4, 2, 2, 2);
    g.setHeight(1, 1, 5);         // the middle: one corner of each of the four tiles
    g.setHeight(2, 2, 7);         // the far corner: vertex 2 of tile (1, 1) alone
    g.setNormal(0, 2, {1, 0, 0}); // the near-left far edge: vertex 3 of tile (0, 1) alone
    struct Expect {
        int tileX, tileZ, corner;
        float height;
    } expected[] = {
        {1, 1, 0, 5}, {0, 1, 1, 5}, {0, 0, 2, 5}, {1, 0, 3, 5}, {1, 1, 2, 7},
        {0, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 3, 0}, {0, 1, 2, 0},
    };
    for (const Expect &e : expected)
        EXPECT_EQ(g.corner(e.tileX, e.tileZ, e.corner).y, e.height)
            << e.tileX << "," << e.tileZ << " corner " << e.corner;
    EXPECT_EQ(g.corner(0, 1, 3).nx, 1.0f);
    EXPECT_EQ(g.corner(0, 1, 0).nx, 0.0f);
    EXPECT_EQ(g.height(1, 1), 5);
    EXPECT_EQ(g.height(2, 2), 7);
    EXPECT_EQ(g.height(2, 0), 0);
}

TEST(MatrixGrid, PaintingInsetsTheSectionOnEverySide) {
    MatrixGrid g(4, 2, 2, 2);
    g.prepareSections(2, 2, 64, 32);
    EXPECT_EQ(g.sectionCount(), 4);
    // Section 4 is column 1, row 1: the lower right quarter less one texel.
    g.paintTile(1, 0, 4, g.texelU(), g.texelV());
    const float left = 0.5f + 1.0f / 64, right = 1.0f - 1.0f / 64, top = 0.5f + 1.0f / 32, bottom = 1.0f - 1.0f / 32;
    const float us[4] = {left, right, right, left}, vs[4] = {bottom, bottom, top, top};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(g.corner(1, 0, k).u, us[k]) << k;
        EXPECT_FLOAT_EQ(g.corner(1, 0, k).v, vs[k]) << k;
    }
    // Section 2: column 1, row 0, with an inset of its own.
    g.paintTile(0, 1, 2, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ(g.corner(0, 1, 0).u, 0.5f);
    EXPECT_FLOAT_EQ(g.corner(0, 1, 0).v, 0.25f);
    EXPECT_FLOAT_EQ(g.corner(0, 1, 2).u, 1.0f);
    EXPECT_FLOAT_EQ(g.corner(0, 1, 2).v, 0.25f);
}

// A 3 x 2 grid whose every point and tile differ from the others.
MatrixGrid distinctGrid() {
    MatrixGrid g(3, 2, 3, 2);
    g.prepareSections(6, 1, 60, 10);
    for (int x = 0; x <= 3; ++x)
        for (int z = 0; z <= 2; ++z) {
            g.setHeight(x, z, float(10 * x + z));
            g.setNormal(x, z, {float(10 * x + z), 1, 0}); // nx tells the point, as the height does
        }
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 2; ++z)
            g.paintTile(x, z, 1 + x * 2 + z, 0, 0);
    return g;
}

TEST(MatrixGrid, ShiftingMovesEveryPointAndTileOneStepWithTheEdgeWrappingRound) {
    struct Case {
        MatrixGrid::Shift direction;
        int dx, dz; // point (x, z) takes the old values of point (x + dx, z + dz), wrapped
    } cases[] = {
        {MatrixGrid::Shift::TowardsMinusX, 1, 0},
        {MatrixGrid::Shift::TowardsPlusX, -1, 0},
        {MatrixGrid::Shift::TowardsMinusZ, 0, 1},
        {MatrixGrid::Shift::TowardsPlusZ, 0, -1},
    };
    const MatrixGrid before = distinctGrid();
    for (const Case &c : cases) {
        MatrixGrid g = distinctGrid();
        g.shift(c.direction);
        // Points wrap over the 4 x 3 point lines, tiles over the 3 x 2 tiles.
        for (int x = 0; x <= 3; ++x)
            for (int z = 0; z <= 2; ++z) {
                const int fromX = (x + c.dx + 4) % 4, fromZ = (z + c.dz + 3) % 3;
                EXPECT_EQ(g.height(x, z), before.height(fromX, fromZ))
                    << int(c.direction) << " point " << x << "," << z;
            }
        for (int x = 0; x < 3; ++x)
            for (int z = 0; z < 2; ++z) {
                const int fromX = (x + c.dx + 3) % 3, fromZ = (z + c.dz + 2) % 2;
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(g.corner(x, z, k).u, before.corner(fromX, fromZ, k).u) << int(c.direction);
                    EXPECT_EQ(g.corner(x, z, k).v, before.corner(fromX, fromZ, k).v) << int(c.direction);
                    EXPECT_EQ(g.corner(x, z, k).nx, g.corner(x, z, k).y) << "normals travel with their heights";
                }
            }
    }
}

TEST(MatrixGrid, ShiftingForthAndBackRestoresTheGridExactly) {
    MatrixGrid g = distinctGrid();
    const std::vector<Corner> start = cornersOf(g);
    for (auto [there, back] : {std::pair{MatrixGrid::Shift::TowardsMinusX, MatrixGrid::Shift::TowardsPlusX},
                               std::pair{MatrixGrid::Shift::TowardsPlusZ, MatrixGrid::Shift::TowardsMinusZ}}) {
        for (int k = 0; k < 4; ++k)
            g.shift(there);
        EXPECT_NE(cornersOf(g), start);
        for (int k = 0; k < 4; ++k)
            g.shift(back);
        EXPECT_EQ(cornersOf(g), start);
    }
}

TEST(MatrixGrid, GroundHeightLiesOnTheDrawnTriangles) {
    // Tiles 2 wide and 1 deep. Tile (0, 0): corner heights 0, 2, 4, 1 (vertices 0 to 3).
    MatrixGrid g(4, 2, 2, 2);
    g.setHeight(1, 0, 2);
    g.setHeight(1, 1, 4);
    g.setHeight(0, 1, 1);
    g.setHeight(2, 0, 6);
    struct Case {
        float x, z, height;
        const char *why;
    } cases[] = {
        {1.0f, 0.25f, 1.5f, "below the diagonal: triangle 0, 1, 2"},
        {0.5f, 0.75f, 1.5f, "above the diagonal: triangle 2, 3, 0"},
        {1.0f, 0.5f, 2.0f, "on the diagonal: both triangles agree"},
        {0.8f, 0.5f, 1.7f, "above the diagonal of a tile twice as wide as deep"},
        {0.0f, 0.0f, 0.0f, "the first grid point"},
        {2.0f, 1.0f, 4.0f, "a grid point inside: vertex 0 of the next tile"},
        {4.0f, 0.0f, 6.0f, "the far edge belongs to the last tile"},
        {-0.1f, 0.5f, 0.0f, "outside before the grid"},
        {1.0f, 2.5f, 0.0f, "outside beyond the grid"},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(g.groundHeight(c.x, c.z), c.height, 1e-5f) << c.why;
}

TEST(MatrixGrid, TheDrawnTrianglesShareTheDiagonalOfEachTile) {
    const MatrixGrid g(4, 2, 2, 2);
    Geometry geometry;
    g.fillGeometry(geometry);
    ASSERT_EQ(geometry.vertices.size(), 16u);
    ASSERT_EQ(geometry.indices.size(), 24u);
    for (size_t tile = 0; tile < 4; ++tile) {
        const uint32_t base = uint32_t(tile * 4);
        const std::vector<uint32_t> triangles(geometry.indices.begin() + long(tile * 6),
                                              geometry.indices.begin() + long(tile * 6 + 6));
        EXPECT_EQ(triangles, (std::vector<uint32_t>{base, base + 3, base + 2, base + 2, base + 1, base}));
    }
}

TEST(MatrixGrid, TheTileLimitKeepsIndexesSixteenBit) {
    EXPECT_FALSE(MatrixGrid::tooManyTiles(100, 50));
    EXPECT_TRUE(MatrixGrid::tooManyTiles(101, 50));
    EXPECT_TRUE(MatrixGrid::tooManyTiles(100000, 100000));
}

} // namespace
} // namespace engine3d
