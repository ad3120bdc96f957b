// The back buffer under the 3D scene: pixels the scene leaves alone keep their exact packed values
// in every depth, changed pixels are packed the display's way, and only rows the 2D drawing changed
// are converted again.
#include <gtest/gtest.h>

#include "display/surface.h"
#include "engine3d/picture_mirror.h"

namespace engine3d {
namespace {

TEST(PictureMirror, UntouchedPixelsKeepTheirExactValuesFrameAfterFrame) {
    for (int depth : {16, 24, 32}) {
        display::Surface back(7, 5, depth);
        for (int y = 0; y < back.height; ++y)
            for (int x = 0; x < back.width; ++x)
                back.setPixel(x, y, uint32_t(x * 977 + y * 131 + 1) & (depth == 16 ? 0xFFFF : 0xFFFFFF));
        const display::PixelBytes original = back.pixels;
        PictureMirror mirror;
        for (int frame = 0; frame < 3; ++frame) {
            mirror.prepare(back);
            std::vector<uint32_t> rendered = mirror.reference();
            mirror.finish(back, rendered);
        }
        EXPECT_EQ(back.pixels, original) << depth << "-bit picture changed under an empty scene";
    }
}

TEST(PictureMirror, ChangedPixelsArePackedAndKeptForTheNextFrame) {
    display::Surface back(4, 3, 16);
    PictureMirror mirror;
    const PictureMirror::Band all = mirror.prepare(back);
    EXPECT_TRUE(all.blank) << "a new surface is black";
    std::vector<uint32_t> rendered = mirror.reference();
    rendered[1 * 4 + 2] = 0xFF00FF00u;
    rendered[2 * 4 + 3] = 0xFF123456u;
    mirror.finish(back, rendered);
    EXPECT_EQ(back.pixel(2, 1), back.layout.pack(0x00FF00));
    EXPECT_EQ(back.pixel(3, 2), back.layout.pack(0x123456));
    EXPECT_EQ(back.pixel(0, 0), 0u);
    // Nothing drew in 2D since: no row needs converting again.
    const PictureMirror::Band none = mirror.prepare(back);
    EXPECT_FALSE(none.blank);
    EXPECT_EQ(none.first, none.last);
    // A 2D change on one row sends exactly that row.
    back.setColour(0, 2, 0xFFFFFF);
    const PictureMirror::Band one = mirror.prepare(back);
    EXPECT_EQ(one.first, 2);
    EXPECT_EQ(one.last, 3);
    EXPECT_EQ(mirror.reference()[2 * 4 + 0] & 0xFFFFFF, 0xFFFFFFu);
}

TEST(PictureMirror, EveryChannelLevelPacksAsTheDisplayPacksIt) {
    for (int depth : {16, 24, 32}) {
        display::Surface back(256, 3, depth);
        PictureMirror mirror;
        ASSERT_TRUE(mirror.prepare(back).blank);
        std::vector<uint32_t> rendered(256 * 3);
        for (uint32_t level = 0; level < 256; ++level)
            for (uint32_t channel = 0; channel < 3; ++channel)
                rendered[channel * 256 + level] = 0xFF000000u | (level << (16 - 8 * channel));
        const std::vector<uint32_t> colours = rendered;
        mirror.finish(back, rendered);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(back.pixel(x, y), back.layout.pack(colours[size_t(y) * 256 + size_t(x)] & 0xFFFFFF))
                    << depth << "-bit, channel " << y << ", level " << x;
    }
}

TEST(PictureMirror, AResizedPictureIsConvertedWhole) {
    display::Surface back(3, 3, 32);
    back.setColour(1, 1, 0x808080);
    PictureMirror mirror;
    mirror.prepare(back);
    std::vector<uint32_t> rendered = mirror.reference();
    mirror.finish(back, rendered);
    display::Surface bigger(5, 4, 32);
    bigger.setColour(4, 3, 0x0000FF);
    const PictureMirror::Band band = mirror.prepare(bigger);
    EXPECT_EQ(band.first, 0);
    EXPECT_EQ(band.last, 4);
    EXPECT_EQ(mirror.reference().size(), 20u);
    EXPECT_EQ(mirror.reference()[19] & 0xFFFFFF, 0x0000FFu);
    std::vector<uint32_t> wrongSize(3);
    mirror.finish(bigger, wrongSize); // a rendering of another size is not taken
    EXPECT_EQ(bigger.colour(4, 3), 0x0000FFu);
}

} // namespace
} // namespace engine3d
