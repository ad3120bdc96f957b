// The static scenery file: the StaticWorld's texture groups, pieces and boxes as a byte stream of
// little-endian values, each list a run of records each opened by a byte 1 and ended by a byte 0.
//
// Correctness rules:
//  1. The reader trusts no count: every list and array is checked against the bytes left before
//     anything is allocated, and triangle indexes must name vertices of their piece.
//  2. A damaged file gives nothing (false and a reason); a file is never half taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine3d/collision/static_world.h"

namespace engine3d::collision {

struct StaticFile {
    struct Group {
        int32_t textureNumber = 0;
        std::vector<StaticPiece> pieces;
    };
    std::vector<Group> groups;
    std::vector<std::array<float, 6>> boxes;
};

// The world as a file; each group's texture written as `textureNumber(group texture slot)`.
std::string encodeStaticFile(const StaticWorld &world);
bool decodeStaticFile(std::string_view bytes, StaticFile &out, std::string &why);

} // namespace engine3d::collision
