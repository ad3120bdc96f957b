// The static scenery file: what is written reads back the same, the layout of a small file byte by
// byte, and damaged files are refused whole without reading past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine3d/collision/static_file.h"

namespace engine3d::collision {
namespace {

// Both pieces share texture number 3 and owner 0, so the first call opens a group and the second
// joins it; the test below expects exactly one group. The second piece lists the same triangle
// with its winding reversed and mode 2.
void fillSmallWorld(StaticWorld &w) {
    bool newGroup = false;
    const std::vector<Vertex> triangle{{0, 0, 0, 0, 1, 0, 0, 0}, {4, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 4, 0, 1, 0, 0, 1}};
    w.addPiece(3, triangle, {0, 1, 2}, PieceFlags::ofMode(1), 0, newGroup);
    w.addPiece(3, triangle, {0, 2, 1}, PieceFlags::ofMode(2), 0, newGroup);
    w.addBox({1, 2, 3}, {4, 5, 6});
}

TEST(StaticFile, WhatIsWrittenReadsBackTheSame) {
    StaticWorld world;
    fillSmallWorld(world);
    const std::string bytes = encodeStaticFile(world);
    StaticFile file;
    std::string why;
    ASSERT_TRUE(decodeStaticFile(bytes, file, why)) << why;
    ASSERT_EQ(file.groups.size(), 1u);
    EXPECT_EQ(file.groups[0].textureNumber, 3);
    ASSERT_EQ(file.groups[0].pieces.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const StaticPiece &a = world.groups[0].pieces[k], &b = file.groups[0].pieces[k];
        // The vertices are compared byte for byte, so every float must come back with the same
        // bits, not merely a close value.
        EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vertex)), 0);
        EXPECT_EQ(a.indices, b.indices);
        EXPECT_EQ(a.radius, b.radius);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.collidable, b.collidable);
        EXPECT_EQ(a.flagTwo, b.flagTwo);
        EXPECT_EQ(a.corners, b.corners);
        EXPECT_EQ(a.boxTestRecord, b.boxTestRecord);
    }
    ASSERT_EQ(file.boxes.size(), 1u);
    EXPECT_EQ(file.boxes[0], (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
}

TEST(StaticFile, LayoutOfAFileWithOneBox) {
    StaticWorld w;
    w.addBox({1, 0, 0}, {2, 0, 0});
    const std::string bytes = encodeStaticFile(w);
    // No groups (0), one box (1, six floats), end of boxes (0).
    ASSERT_EQ(bytes.size(), 1u + 1 + 24 + 1);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes.substr(2, 4), std::string("\0\0\x80\x3f", 4)); // 1.0f, little-endian
    // The six floats fill bytes 2 to 25, so byte 26 is the closing marker and the last byte.
    EXPECT_EQ(bytes[26], 0);
}

TEST(StaticFile, DamagedFilesAreRefusedWhole) {
    StaticWorld world;
    fillSmallWorld(world);
    const std::string good = encodeStaticFile(world);
    StaticFile file;
    std::string why;
    // Cut short anywhere.
    for (size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(decodeStaticFile(good.substr(0, length), file, why)) << length;
        EXPECT_FALSE(why.empty());
    }
    struct Case {
        const char *name;
        size_t at;
        std::string bytes;
    } const cases[] = {
        {"a marker that is neither 0 nor 1", 0, "\x02"},
        {"a vertex count past the end", 6, "\xff\xff\xff\x7f"},
        {"an index past the piece's vertices", 6 + 4 + 96 + 4, std::string("\x07\x00", 2)},
        {"bytes after the end", good.size(), std::string(1, '\0')},
    };
    for (const Case &c : cases) {
        std::string bad = good;
        // The count is clamped to the bytes left after c.at, so a case reaching past the end
        // overwrites what remains. At good.size() nothing remains: min(1, 0) is 0, so the zero
        // byte is appended and the file grows by one.
        bad.replace(c.at, std::min(c.bytes.size(), bad.size() - c.at), c.bytes);
        EXPECT_FALSE(decodeStaticFile(bad, file, why)) << c.name;
        // A refused decode leaves no groups in file, so nothing read before the damage is kept.
        EXPECT_TRUE(file.groups.empty()) << c.name;
    }
}

} // namespace
} // namespace engine3d::collision
