// The back buffer as a 3D device sees it: 8-bit channels (0x00RRGGBB words) next to the back
// buffer's own packed pixels. The device starts each frame from the mirror, draws, and hands the
// result back; only pixels the 3D scene changed are packed into the back buffer again, so a
// 16-bit picture under the scene keeps its exact values however many frames are drawn over it.
//
// Correctness rules:
//  1. After finish(), `reference` is the device's picture and the back buffer equals what finish()
//     left in it; a row of the back buffer that differs from that snapshot is converted again.
//  2. Pixels whose rendered value equals the reference are never written.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/surface.h"

namespace engine3d {

class PictureMirror {
  public:
    // Rows [first, last) of the reference that changed since the last finish (converted from the
    // back buffer now); first == last when none did.
    struct Band {
        int first = 0, last = 0;
        bool blank = false; // the whole picture is black (0): clearing the device's picture is enough
    };
    Band prepare(const display::Surface &back);
    // Packs every rendered pixel (0x??RRGGBB, rows top to bottom, the back buffer's size) that
    // differs from the reference into the back buffer, and takes the rendering as the new reference.
    void finish(display::Surface &back, std::vector<uint32_t> &rendered);

    // The device's picture before the scene is drawn (rows given by the last prepare); after a blank
    // prepare it is all black whatever this holds.
    const std::vector<uint32_t> &reference() const { return reference_; }
    // Forget everything: the next prepare converts the whole picture.
    void invalidate() { valid_ = false; }

  private:
    void buildTables(const display::PixelLayout &layout, int bytesPerPixel);
    uint32_t unpack(uint32_t pixel) const;

    std::vector<uint32_t> reference_;
    display::PixelBytes snapshot_;
    int width_ = 0, height_ = 0, pitch_ = 0, bytesPerPixel_ = 0;
    display::PixelLayout layout_;
    bool valid_ = false;
    bool blankStart_ = false; // the last prepare found the picture black
    std::vector<uint32_t> zeroRow_;
    std::vector<uint8_t> zeroBytes_;
    std::vector<uint16_t> row16_;
    std::vector<uint32_t> row32_;
    std::vector<uint32_t> unpack16_; // every 16-bit pixel's 0x00RRGGBB
    std::array<uint32_t, 256> packRed_{}, packGreen_{}, packBlue_{};
};

} // namespace engine3d
