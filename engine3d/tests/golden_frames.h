// Golden frames of the 3D tests: a presented frame against tests/golden/<name> (PNG). The software
// rasteriser gives the same pixels run to run, but another version of it may round a colour the
// other way, which the 16-bit screen turns into one step of a 5- or 6-bit channel; that much is
// allowed, nothing more. ZV_UPDATE_GOLDEN=1 writes the pictures anew (look at them before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/codecs/decoded_image.h"

namespace engine3d::testing {

// One step of a 5-bit channel, unpacked to 8 bits.
inline constexpr int kRasteriserTolerance = 9;

inline void expectGoldenFrame(const std::vector<uint32_t> &frame, int width, int height, const std::string &name) {
    display::codecs::DecodedImage picture(width, height);
    for (size_t i = 0; i < picture.pixels.size() && i < frame.size(); ++i)
        picture.pixels[i] = 0xFF000000u | frame[i];
    const std::string path = std::string(ZV_SOURCE_DIR) + "/tests/golden/" + name;
    if (std::getenv("ZV_UPDATE_GOLDEN")) {
        std::string png, error;
        ASSERT_TRUE(display::codecs::encodePng(picture, png, error)) << error;
        std::ofstream(path, std::ios::binary) << png;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(stored.empty()) << "no golden frame " << path << " (ZV_UPDATE_GOLDEN=1 writes it)";
    const auto golden = display::codecs::decodePng(
        display::codecs::Bytes(reinterpret_cast<const uint8_t *>(stored.data()), stored.size()));
    ASSERT_TRUE(golden.ok()) << golden.error;
    ASSERT_EQ(golden.image.pixels.size(), picture.pixels.size()) << path;
    size_t beyond = 0, within = 0;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t a = golden.image.pixels[i], b = picture.pixels[i];
        if (a == b)
            continue;
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        ++(worst <= kRasteriserTolerance ? within : beyond);
    }
    EXPECT_EQ(beyond, 0u) << name << ": pixels differ by more than the rasteriser's rounding (" << within
                          << " more within it)";
    if (beyond) {
        std::string png, error;
        const std::string actual = std::string(::testing::TempDir()) + "actual-" + name;
        if (display::codecs::encodePng(picture, png, error))
            std::ofstream(actual, std::ios::binary) << png;
        ADD_FAILURE() << "the frame drawn is in " << actual;
    }
}

} // namespace engine3d::testing
